#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quillix::testing {

// The librime shared data folder of the test fixture: the real schemas over a
// small deterministic dictionary, prebuilt into its "build" folder by the
// build. Tests set librime up on it and never change it.
std::filesystem::path rimeFixtureFolder();

// The application bundle's librime shared data folder made by the build from
// Debian's data (Quillix.app/Contents/Resources/Rime); tests that use it
// depend on the target quillix_bundle_data.
std::filesystem::path bundleRimeFolder();

// Telling entries of the fixture dictionary (testing/rime/quillix_pinyin.dict.yaml).
namespace rime_fixture {
// "gan" starts with a page of rows the mainland filter refuses.
inline constexpr std::size_t pageSize = 5;
inline constexpr std::size_t firstAllowedGanIndex = 5;
// A word librime lists deep in its candidate list.
inline constexpr std::string_view deepInput = "shi";
inline constexpr std::string_view deepText = "噬";
inline constexpr std::size_t deepIndex = 40;
}  // namespace rime_fixture

}  // namespace quillix::testing
