#include "app/services/keyboard_preferences.h"

#include "platform/defaults/defaults.h"
#include "platform/notify/notification_center.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

using defaults::Defaults;
using defaults::DefaultsValue;
using Key = KeyboardPreferences::Key;

bool truthValue(std::string_view key, bool fallback) { return Defaults::standard().boolean(key).value_or(fallback); }

void store(std::string_view key, const DefaultsValue& value) {
  Defaults::standard().set(key, value);
  notify::NotificationCenter::defaultCenter().post(KeyboardPreferences::updated);
}

bool keptSymbol(const std::string& symbol) {
  try {
    return !symbol.empty() && text::graphemeCount(symbol) < 5;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string KeyboardPreferences::chineseLayout() {
  Defaults standard = Defaults::standard();
  std::optional<std::string> layout = standard.text(Key::chineseLayout);
  if (!layout) layout = standard.text(Key::legacyKeyboardLayout);
  return layout == "pinyin26" ? "pinyin26" : "nine";
}

bool KeyboardPreferences::startInEnglish() {
  Defaults standard = Defaults::standard();
  if (std::optional<bool> stored = standard.boolean(Key::startInEnglish)) return *stored;
  return standard.text(Key::legacyKeyboardLayout) == "english";
}

bool KeyboardPreferences::rememberWords() { return truthValue(Key::rememberWords, true); }
bool KeyboardPreferences::mixedEnglish() { return truthValue(Key::mixedEnglish, true); }
bool KeyboardPreferences::systemLexicon() { return truthValue(Key::systemLexicon, true); }

std::array<std::string, 4> KeyboardPreferences::commonSymbols() {
  std::array<std::string, 4> symbols;
  for (std::size_t i = 0; i < symbols.size(); ++i) symbols[i] = std::string(defaultCommonSymbols[i]);
  std::optional<DefaultsValue::List> stored = Defaults::standard().list(Key::commonSymbols);
  if (!stored || stored->size() != symbols.size()) return symbols;
  for (const DefaultsValue& element : *stored) {
    if (element.as<std::string>() == nullptr) return symbols;
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::string& symbol = *(*stored)[i].as<std::string>();
    if (keptSymbol(symbol)) symbols[i] = symbol;
  }
  return symbols;
}

std::string KeyboardPreferences::compositionPosition() {
  return Defaults::standard().text(Key::compositionPosition) == "inline" ? "inline" : "keyboard";
}

bool KeyboardPreferences::autoPairSymbols() { return truthValue(Key::autoPairSymbols, true); }
void KeyboardPreferences::setAutoPairSymbols(bool enabled) { store(Key::autoPairSymbols, enabled); }

bool KeyboardPreferences::caretInsidePairs() { return truthValue(Key::caretInsidePairs, true); }
void KeyboardPreferences::setCaretInsidePairs(bool enabled) { store(Key::caretInsidePairs, enabled); }

bool KeyboardPreferences::macSemanticEnabled() { return truthValue(Key::macSemanticEnabled, true); }
void KeyboardPreferences::setMacSemanticEnabled(bool enabled) { store(Key::macSemanticEnabled, enabled); }

bool KeyboardPreferences::macCapsLockSwitchEnabled() { return truthValue(Key::macCapsLockSwitchEnabled, false); }
void KeyboardPreferences::setMacCapsLockSwitchEnabled(bool enabled) { store(Key::macCapsLockSwitchEnabled, enabled); }

DesktopCandidateLayout KeyboardPreferences::desktopCandidateLayout() {
  std::optional<Bytes> stored = Defaults::standard().bytes(Key::desktopCandidateLayout);
  if (!stored || stored->size() > kLayoutByteLimit) return DesktopCandidateLayout();
  return DesktopCandidateLayout::decoded(*stored).value_or(DesktopCandidateLayout());
}

void KeyboardPreferences::setDesktopCandidateLayout(const DesktopCandidateLayout& layout) {
  store(Key::desktopCandidateLayout, layout.encoded());
}

}  // namespace quillix
