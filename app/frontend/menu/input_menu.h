#pragma once

#include <string_view>
#include <vector>

#include "platform/imk/menu_item.h"

namespace quillix::input_menu {

// The identifiers the hosts hand back, one per action of the menu.
inline constexpr std::string_view toggleEnglish = "toggle-english";
inline constexpr std::string_view refreshLearning = "refresh-learning";
inline constexpr std::string_view openSharedText = "open-shared-text";
inline constexpr std::string_view openLexicon = "open-lexicon";
inline constexpr std::string_view openSettings = "open-settings";
inline constexpr std::string_view frequencyHelp = "frequency-help";

// The six items in their order, with the check mark of English input and
// whether the lexicon may be updated now.
std::vector<imk::MenuItem> items(bool english, bool refreshEnabled);

}  // namespace quillix::input_menu
