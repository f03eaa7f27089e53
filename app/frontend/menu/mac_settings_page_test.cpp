#include "app/frontend/menu/mac_settings_page.h"

#include <gtest/gtest.h>

#include "app/settings/symbol_icons.h"
#include "testing/app/offscreen_application.h"

namespace quillix {
namespace {

namespace pages = mac_settings_page;

TEST(MacSettingsPage, EveryPageHasItsRawValueLabelIdentifierAndADrawnIcon) {
  testing::offscreenApplication();
  const struct {
    MacSettingsPage page;
    const char* raw;
    const char* label;
  } cases[] = {
      {MacSettingsPage::input, "input", "输入设置"},        {MacSettingsPage::appearance, "appearance", "外观"},
      {MacSettingsPage::lexicon, "lexicon", "词库与学习"},  {MacSettingsPage::sharedText, "sharedText", "设备与同步"},
      {MacSettingsPage::devices, "devices", "设备与同步"},  {MacSettingsPage::archive, "archive", "隐私与归档"},
      {MacSettingsPage::help, "help", "帮助与关于"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(pages::rawValue(c.page), c.raw);
    EXPECT_EQ(pages::fromRaw(c.raw), c.page);
    EXPECT_EQ(pages::label(c.page), c.label);
    EXPECT_EQ(pages::identifier(c.page), std::string("mac-settings-") + c.raw);
    EXPECT_FALSE(symbolIcon(pages::symbol(c.page), QPalette()).isNull()) << pages::symbol(c.page);
  }
  EXPECT_NE(pages::symbol(MacSettingsPage::sharedText), pages::symbol(MacSettingsPage::devices));
  EXPECT_FALSE(symbolIcon("sidebar.left", QPalette()).isNull());
  EXPECT_TRUE(symbolIcon("no.such.symbol", QPalette()).isNull());
}

TEST(MacSettingsPage, OnlyExactRawValuesNameAPage) {
  for (const char* raw : {"", "Input", "shared-text", "sharedtext", "devices ", "mac-settings-input", "keyboard"}) {
    EXPECT_EQ(pages::fromRaw(raw), std::nullopt) << raw;
  }
}

TEST(MacSettingsPage, TheSidebarListsSixPagesWithoutTheSharedTextRequest) {
  EXPECT_EQ(pages::allCases,
            (std::array{MacSettingsPage::input, MacSettingsPage::appearance, MacSettingsPage::lexicon,
                        MacSettingsPage::devices, MacSettingsPage::archive, MacSettingsPage::help}));
}

}  // namespace
}  // namespace quillix
