#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "repair/spelling_corrector.h"

namespace quillix::bridge {

// What the repair front reads from a shared data folder, immutable once
// published and shared by every session.
struct RepairResources {
  std::string directory;
  pinyin::Corrector corrector;
  std::unordered_map<std::string, std::uint64_t> frequencies;
};

// The published resources, or null; readers never wait for a builder.
std::shared_ptr<const RepairResources> currentRepairResources();

// Drops the published resources (the bridge's shutdown).
void releaseRepairResources();

}  // namespace quillix::bridge
