#include "app/services/keyboard_preferences.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/defaults/defaults.h"
#include "platform/notify/notification_center.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using defaults::Defaults;
using defaults::DefaultsValue;
using Key = KeyboardPreferences::Key;
using Symbols = std::array<std::string, 4>;

class Preferences : public ::testing::Test {
 protected:
  void store(std::string_view key, const DefaultsValue& value) { Defaults::standard().set(key, value); }

  testing::TemporaryHome home;
};

TEST_F(Preferences, TheLayoutAndEnglishStartFollowTheNewKeysBeforeTheOldOne) {
  struct Case {
    std::optional<DefaultsValue> chineseLayout;
    std::optional<DefaultsValue> keyboardLayout;
    std::optional<DefaultsValue> startInEnglish;
    std::string layout;
    bool english;
  };
  const Case cases[] = {
      {{}, {}, {}, "nine", false},
      {{}, "english", {}, "nine", true},
      {"pinyin26", "english", {}, "pinyin26", true},
      {{}, "pinyin26", {}, "pinyin26", false},
      {"nine", "pinyin26", {}, "nine", false},
      {"Pinyin26", {}, {}, "nine", false},
      {true, "pinyin26", {}, "pinyin26", false},  // not a text: absent
      {{}, "english", false, "nine", false},
      {{}, "english", "no", "nine", true},  // not a truth value: the old key decides
      {{}, {}, true, "nine", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    Defaults standard = Defaults::standard();
    for (auto [key, value] : {std::pair{Key::chineseLayout, c.chineseLayout},
                              std::pair{Key::legacyKeyboardLayout, c.keyboardLayout},
                              std::pair{Key::startInEnglish, c.startInEnglish}}) {
      if (value) {
        standard.set(key, *value);
      } else {
        standard.remove(key);
      }
    }
    EXPECT_EQ(KeyboardPreferences::chineseLayout(), c.layout);
    EXPECT_EQ(KeyboardPreferences::startInEnglish(), c.english);
  }
}

TEST_F(Preferences, TruthValuesTakeTheirDefaultUnlessATruthValueIsStored) {
  struct Case {
    std::string_view key;
    std::function<bool()> read;
    bool fallback;
  };
  const Case cases[] = {
      {Key::rememberWords, KeyboardPreferences::rememberWords, true},
      {Key::mixedEnglish, KeyboardPreferences::mixedEnglish, true},
      {Key::systemLexicon, KeyboardPreferences::systemLexicon, true},
      {Key::autoPairSymbols, KeyboardPreferences::autoPairSymbols, true},
      {Key::caretInsidePairs, KeyboardPreferences::caretInsidePairs, true},
      {Key::macSemanticEnabled, KeyboardPreferences::macSemanticEnabled, true},
      {Key::macCapsLockSwitchEnabled, KeyboardPreferences::macCapsLockSwitchEnabled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.read(), c.fallback);
    store(c.key, "true");
    EXPECT_EQ(c.read(), c.fallback);
    store(c.key, 1);
    EXPECT_EQ(c.read(), c.fallback);
    store(c.key, !c.fallback);
    EXPECT_EQ(c.read(), !c.fallback);
  }
}

TEST_F(Preferences, CommonSymbolsKeepShortTextsAndFallBackPositionByPosition) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  ASSERT_EQ(family.size(), 25u);
  const Symbols defaults = {"，", "。", "！", "？"};
  struct Case {
    std::optional<DefaultsValue> stored;
    Symbols expected;
  };
  const Case cases[] = {
      {{}, defaults},
      {DefaultsValue::List{"a", "", "abcde", "wxyz"}, {"a", "。", "！", "wxyz"}},
      {DefaultsValue::List{family, "《》", "……", "e\u0301e\u0301e\u0301e\u0301"},
       {family, "《》", "……", "e\u0301e\u0301e\u0301e\u0301"}},
      {DefaultsValue::List{"a", "b", "c"}, defaults},
      {DefaultsValue::List{"a", "b", "c", "d", "e"}, defaults},
      {DefaultsValue::List{"a", "b", "c", 4}, defaults},
      {"abcd", defaults},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      store(Key::commonSymbols, *c.stored);
    } else {
      Defaults::standard().remove(Key::commonSymbols);
    }
    EXPECT_EQ(KeyboardPreferences::commonSymbols(), c.expected);
  }
}

TEST_F(Preferences, CompositionPositionIsInlineOnlyWhenStoredExactlySo) {
  EXPECT_EQ(KeyboardPreferences::compositionPosition(), "keyboard");
  store(Key::compositionPosition, "inline");
  EXPECT_EQ(KeyboardPreferences::compositionPosition(), "inline");
  store(Key::compositionPosition, "Inline");
  EXPECT_EQ(KeyboardPreferences::compositionPosition(), "keyboard");
  store(Key::compositionPosition, true);
  EXPECT_EQ(KeyboardPreferences::compositionPosition(), "keyboard");
}

TEST_F(Preferences, TheStoredLayoutIsReadWithinItsByteLimit) {
  EXPECT_EQ(KeyboardPreferences::desktopCandidateLayout(), DesktopCandidateLayout());
  // Padding inside the object keeps it valid JSON at any length.
  auto padded = [](std::size_t length) {
    std::string body = R"({"collapsedCount":4})";
    body.insert(1, length - body.size(), ' ');
    return bytesOf(body);
  };
  struct Case {
    DefaultsValue stored;
    DesktopCandidateLayout expected;
  };
  const Case cases[] = {
      {bytesOf(R"({"expandedRows":2})"), DesktopCandidateLayout(6, 6, 3)},
      {bytesOf(R"({"collapsedCount":"4"})"), DesktopCandidateLayout()},
      {padded(1024), DesktopCandidateLayout(4, 6, 6)},
      {padded(1025), DesktopCandidateLayout()},
      {R"({"collapsedCount":4})", DesktopCandidateLayout()},  // a text, not bytes
  };
  for (const Case& c : cases) {
    store(Key::desktopCandidateLayout, c.stored);
    EXPECT_EQ(KeyboardPreferences::desktopCandidateLayout(), c.expected);
  }
}

TEST_F(Preferences, EverySetterStoresItsValueThenPostsTheUpdateOnce) {
  struct Case {
    std::string name;
    std::function<void()> set;
    std::function<bool()> stored;
  };
  const Case cases[] = {
      {"auto pair", [] { KeyboardPreferences::setAutoPairSymbols(false); },
       [] { return !KeyboardPreferences::autoPairSymbols(); }},
      {"caret inside", [] { KeyboardPreferences::setCaretInsidePairs(false); },
       [] { return !KeyboardPreferences::caretInsidePairs(); }},
      {"semantic", [] { KeyboardPreferences::setMacSemanticEnabled(false); },
       [] { return !KeyboardPreferences::macSemanticEnabled(); }},
      {"caps lock", [] { KeyboardPreferences::setMacCapsLockSwitchEnabled(true); },
       [] { return KeyboardPreferences::macCapsLockSwitchEnabled(); }},
      {"layout", [] { KeyboardPreferences::setDesktopCandidateLayout(DesktopCandidateLayout(4, 5, 7)); },
       [] { return KeyboardPreferences::desktopCandidateLayout() == DesktopCandidateLayout(4, 5, 7); }},
  };
  notify::NotificationCenter& center = notify::NotificationCenter::defaultCenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int posts = 0;
    bool storedBeforePost = false;
    notify::ObserverToken token = center.addObserver(std::string(KeyboardPreferences::updated), [&] {
      posts++;
      storedBeforePost = c.stored();
    });
    EXPECT_FALSE(c.stored());
    c.set();
    center.removeObserver(token);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(storedBeforePost);
  }
  EXPECT_EQ(Defaults::standard().bytes(Key::desktopCandidateLayout),
            bytesOf(R"({"collapsedCount":4,"expandedColumns":5,"expandedRows":7})"));
  EXPECT_EQ(KeyboardPreferences::updated, "QuillixKeyboardSettingsUpdated");
}

}  // namespace
}  // namespace quillix
