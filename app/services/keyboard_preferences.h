#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/services/desktop_candidate_layout.h"

namespace quillix {

// The user's input preferences in the standard defaults, each with its
// default. Every accessor reads the defaults afresh; a stored value of
// another kind than the key's counts as absent. Every setter stores its
// value and then posts `updated` on the default notification centre.
struct KeyboardPreferences {
  static constexpr std::string_view updated = "QuillixKeyboardSettingsUpdated";

  // The keys, for the settings window, which writes some of them directly.
  struct Key {
    static constexpr std::string_view chineseLayout = "chinese-layout";
    static constexpr std::string_view legacyKeyboardLayout = "keyboard-layout";
    static constexpr std::string_view startInEnglish = "start-in-english";
    static constexpr std::string_view rememberWords = "remember-words";
    static constexpr std::string_view mixedEnglish = "mixed-english";
    static constexpr std::string_view systemLexicon = "system-lexicon";
    static constexpr std::string_view commonSymbols = "common-symbols";
    static constexpr std::string_view compositionPosition = "composition-position";
    static constexpr std::string_view autoPairSymbols = "symbol-auto-pair";
    static constexpr std::string_view caretInsidePairs = "symbol-caret-inside";
    static constexpr std::string_view macSemanticEnabled = "mac-semantic-enabled";
    static constexpr std::string_view macCapsLockSwitchEnabled = "mac-caps-lock-language-switch";
    static constexpr std::string_view desktopCandidateLayout = "desktop-candidate-layout-v1";
  };

  static constexpr std::array<std::string_view, 4> defaultCommonSymbols = {"，", "。", "！", "？"};
  // A stored layout longer than this reads as the default layout.
  static constexpr std::size_t kLayoutByteLimit = 1024;

  // "pinyin26" when "chinese-layout" (or, when that is absent, the older
  // "keyboard-layout") holds exactly that text; "nine" otherwise.
  static std::string chineseLayout();
  // "start-in-english" when it is a truth value; otherwise whether
  // "keyboard-layout" holds "english".
  static bool startInEnglish();
  static bool rememberWords();
  static bool mixedEnglish();
  static bool systemLexicon();
  // Four symbols: a stored list of exactly four texts keeps each text that is
  // not empty and shorter than 5 characters, the default taking the place of
  // the others; anything else gives the default list.
  static std::array<std::string, 4> commonSymbols();
  // "inline" when stored exactly so, else "keyboard".
  static std::string compositionPosition();

  static bool autoPairSymbols();
  static void setAutoPairSymbols(bool enabled);
  static bool caretInsidePairs();
  static void setCaretInsidePairs(bool enabled);
  static bool macSemanticEnabled();
  static void setMacSemanticEnabled(bool enabled);
  static bool macCapsLockSwitchEnabled();
  static void setMacCapsLockSwitchEnabled(bool enabled);
  // 6 / 6 / 6 when missing, longer than 1024 bytes or undecodable.
  static DesktopCandidateLayout desktopCandidateLayout();
  static void setDesktopCandidateLayout(const DesktopCandidateLayout& layout);
};

}  // namespace quillix
