#pragma once

#include <filesystem>
#include <optional>

namespace quillix {

// Where the user's personal data lives.
struct PersonalLexiconLocation {
  // The storage folder (support folder + "Quillix"). Touches no file. On this
  // platform it is always found; callers still handle its absence.
  static std::optional<std::filesystem::path> directory();
};

}  // namespace quillix
