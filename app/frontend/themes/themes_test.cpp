#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>

#include "app/frontend/themes/input_theme.h"
#include "app/frontend/themes/mac_appearance_settings.h"
#include "app/frontend/themes/mac_theme_palette.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_center.h"
#include "testing/app/offscreen_application.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using defaults::Defaults;
using Mode = MacTheme::Mode;
using Accent = MacTheme::Accent;

class Themes : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  Defaults standard = Defaults::standard();

  void store(const std::string& text) { standard.set(MacThemePreferences::key, bytesOf(text)); }
  MacTheme stored() const { return MacThemePreferences::read(standard); }
};

// A stored object padded with an extra member to exactly `size` bytes.
std::string darkAmberOf(std::size_t size) {
  const std::string head = R"({"mode":"dark","accent":"amber","pad":")";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

TEST_F(Themes, AStoredThemeReadsOnlyWhenWhole) {
  const MacTheme darkAmber{Mode::dark, Accent::amber};
  const struct {
    std::string name;
    std::string stored;
    MacTheme theme;
  } cases[] = {
      {"both members", R"({"accent":"violet","mode":"light"})", {Mode::light, Accent::violet}},
      {"exactly 512 bytes", darkAmberOf(512), darkAmber},
      {"513 bytes", darkAmberOf(513), {}},
      {"no accent", R"({"mode":"dark"})", {}},
      {"wrong case", R"({"mode":"Dark","accent":"amber"})", {}},
      {"unknown accent", R"({"mode":"dark","accent":"teal"})", {}},
      {"not a string", R"({"mode":"dark","accent":3})", {}},
      {"not an object", R"(["dark","amber"])", {}},
      {"not JSON", R"({"mode":"dark")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.stored);
    EXPECT_EQ(stored(), c.theme);
  }
  standard.remove(MacThemePreferences::key);
  EXPECT_EQ(stored(), (MacTheme{Mode::system, Accent::rose}));
  // A text is not the stored form.
  standard.set(MacThemePreferences::key, R"({"mode":"dark","accent":"amber"})");
  EXPECT_EQ(stored(), MacTheme());
}

TEST_F(Themes, AWritePostsOnceAfterTheThemeIsStored) {
  std::vector<MacTheme> seen;
  notify::NotificationCenter& centre = notify::NotificationCenter::defaultCenter();
  const notify::ObserverToken token =
      centre.addObserver(std::string(MacThemePreferences::updated), [&] { seen.push_back(stored()); });
  MacThemePreferences::write({Mode::dark, Accent::graphite}, standard);
  centre.removeObserver(token);
  EXPECT_EQ(seen, (std::vector<MacTheme>{{Mode::dark, Accent::graphite}}));
  EXPECT_EQ(textOf(*standard.bytes(MacThemePreferences::key)), R"({"accent":"graphite","mode":"dark"})");
}

TEST(InputTheme, PalettesFollowTheAccentInEitherAppearance) {
  const auto expectColor = [](const InputTheme::Color& color, double r, double g, double b) {
    EXPECT_NEAR(color.red, r, 1e-9);
    EXPECT_NEAR(color.green, g, 1e-9);
    EXPECT_NEAR(color.blue, b, 1e-9);
  };
  InputTheme graphite{InputTheme::Mode::dark, InputTheme::Accent::graphite};
  expectColor(graphite.palette(true).selectionFill, 0.192, 0.21, 0.234);
  expectColor(graphite.palette(false).selectionFill, 0.9048, 0.909, 0.9146);
  InputTheme rose{InputTheme::Mode::light, InputTheme::Accent::rose};
  expectColor(rose.palette(true).selectionFill, 0.372, 0.108, 0.204);
  expectColor(rose.palette(false).selectionFill, 0.9468, 0.8852, 0.9076);
  expectColor(rose.palette(true).accent, 0.829, 0.631, 0.703);
  expectColor(rose.palette(false).accent, 0.62, 0.18, 0.34);
  expectColor(InputTheme::darkAccent(InputTheme::Accent::amber), 0.7885, 0.694, 0.577);
  expectColor(InputTheme::darkAccent(InputTheme::Accent::violet), 0.7435, 0.6715, 0.8425);
  // The mode plays no part.
  EXPECT_EQ(rose.palette(true).background, (InputTheme{InputTheme::Mode::dark, InputTheme::Accent::rose}.palette(true).background));
  expectColor(rose.palette(true).background, 0.1, 0.1, 0.11);
  EXPECT_EQ(rose.palette(true).selectionText, rose.palette(true).primaryText);
}

TEST_F(Themes, ApplyingTheSystemModeRemovesAnEarlierAppearance) {
  testing::offscreenApplication();
  QWidget window;
  const QColor system = window.palette().color(QPalette::Window);
  MacThemePreferences::write({Mode::dark, Accent::rose}, standard);
  MacThemePreferences::apply(window);
  EXPECT_TRUE(MacThemePreferences::drawsDark(window));
  MacThemePreferences::write({Mode::light, Accent::rose}, standard);
  MacThemePreferences::apply(window);
  EXPECT_FALSE(MacThemePreferences::drawsDark(window));
  MacThemePreferences::write({Mode::system, Accent::rose}, standard);
  MacThemePreferences::apply(window);
  EXPECT_EQ(window.palette().color(QPalette::Window), system);
  EXPECT_EQ(window.palette().resolveMask(), 0u);
}

TEST_F(Themes, TheAppearanceSectionWritesChoicesAndShowsChangesMadeElsewhere) {
  testing::offscreenApplication();
  MacThemePreferences::write({Mode::light, Accent::amber}, standard);
  MacAppearanceSettings section;
  EXPECT_EQ(section.title(), QString::fromUtf8("外观"));
  auto* mode = section.findChild<QComboBox*>("mac-theme-mode");
  auto* accent = section.findChild<QComboBox*>("mac-theme-accent");
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(accent, nullptr);
  const QStringList modes{"跟随系统", "浅色", "深色"};
  const QStringList accents{"胭脂", "琥珀", "紫藤", "石墨"};
  ASSERT_EQ(mode->count(), modes.size());
  ASSERT_EQ(accent->count(), accents.size());
  for (int i = 0; i < modes.size(); ++i) EXPECT_EQ(mode->itemText(i), modes[i]);
  for (int i = 0; i < accents.size(); ++i) {
    EXPECT_EQ(accent->itemText(i), accents[i]);
    EXPECT_FALSE(accent->itemIcon(i).isNull());
  }
  EXPECT_EQ(mode->currentIndex(), 1);
  EXPECT_EQ(accent->currentIndex(), 1);

  mode->setCurrentIndex(2);
  EXPECT_EQ(stored(), (MacTheme{Mode::dark, Accent::amber}));
  accent->setCurrentIndex(3);
  EXPECT_EQ(stored(), (MacTheme{Mode::dark, Accent::graphite}));

  MacThemePreferences::write({Mode::system, Accent::violet}, standard);
  dispatch::MainQueue::shared().drain();
  EXPECT_EQ(mode->currentIndex(), 0);
  EXPECT_EQ(accent->currentIndex(), 2);
  EXPECT_EQ(section.theme(), (MacTheme{Mode::system, Accent::violet}));
}

}  // namespace
}  // namespace quillix
