#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace quillix {

// Where the user's personal data lives.
struct PersonalLexiconLocation {
  // The storage folder (support folder + "Quillix"). Touches no file. On this
  // platform it is always found; callers still handle its absence.
  static std::optional<std::filesystem::path> directory();
  // The complete pinyin syllables of the bundle ("semantic" +
  // "pinyin-syllables.txt"), read afresh; empty when the bundle has no
  // readable list.
  static std::set<std::string> syllables();
  // The same from the resource folder `resources`.
  static std::set<std::string> syllables(const std::filesystem::path& resources);
};

}  // namespace quillix
