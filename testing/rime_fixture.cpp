#include "testing/rime_fixture.h"

namespace quillix::testing {

std::filesystem::path rimeFixtureFolder() { return QUILLIX_TEST_RIME_DIR; }

std::filesystem::path bundleRimeFolder() { return std::filesystem::path(QUILLIX_BUNDLE_RESOURCES_DIR) / "Rime"; }

}  // namespace quillix::testing
