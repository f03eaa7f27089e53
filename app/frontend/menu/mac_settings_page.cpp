#include "app/frontend/menu/mac_settings_page.h"

namespace quillix::mac_settings_page {
namespace {

struct Row {
  MacSettingsPage page;
  std::string_view raw;
  std::string_view label;
  std::string_view symbol;
};

constexpr std::array<Row, 7> rows{{
    {MacSettingsPage::input, "input", "输入设置", "keyboard"},
    {MacSettingsPage::appearance, "appearance", "外观", "paintpalette"},
    {MacSettingsPage::lexicon, "lexicon", "词库与学习", "character.book.closed"},
    {MacSettingsPage::sharedText, "sharedText", "设备与同步", "doc.on.clipboard"},
    {MacSettingsPage::devices, "devices", "设备与同步", "arrow.triangle.2.circlepath"},
    {MacSettingsPage::archive, "archive", "隐私与归档", "archivebox"},
    {MacSettingsPage::help, "help", "帮助与关于", "questionmark.circle"},
}};

const Row& rowOf(MacSettingsPage page) { return rows[static_cast<std::size_t>(page)]; }

}  // namespace

std::string_view rawValue(MacSettingsPage page) { return rowOf(page).raw; }

std::optional<MacSettingsPage> fromRaw(std::string_view raw) {
  for (const Row& row : rows) {
    if (row.raw == raw) return row.page;
  }
  return std::nullopt;
}

std::string_view label(MacSettingsPage page) { return rowOf(page).label; }

std::string_view symbol(MacSettingsPage page) { return rowOf(page).symbol; }

std::string identifier(MacSettingsPage page) { return "mac-settings-" + std::string(rawValue(page)); }

}  // namespace quillix::mac_settings_page
