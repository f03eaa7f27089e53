#pragma once

#include <filesystem>
#include <memory>

#include "testing/child_process.h"

namespace quillix::testing {

// Another process holding the exclusive lock of `lockFile` from the moment
// this returns until the test closes the child's input (or destroys it).
std::unique_ptr<ChildProcess> holdLockInAnotherProcess(const std::filesystem::path& lockFile);

}  // namespace quillix::testing
