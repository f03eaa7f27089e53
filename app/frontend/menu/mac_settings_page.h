#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// The pages of the settings window, in declaration order. `sharedText` is
// what the clipboard item of the input menu asks for; it shows the devices
// page and has no sidebar row of its own.
enum class MacSettingsPage { input, appearance, lexicon, sharedText, devices, archive, help };

namespace mac_settings_page {

// The sidebar's pages, in sidebar order.
inline constexpr std::array<MacSettingsPage, 6> allCases{MacSettingsPage::input,   MacSettingsPage::appearance,
                                                         MacSettingsPage::lexicon, MacSettingsPage::devices,
                                                         MacSettingsPage::archive, MacSettingsPage::help};

std::string_view rawValue(MacSettingsPage page);
// Nothing for any text that is not a page's raw value.
std::optional<MacSettingsPage> fromRaw(std::string_view raw);
std::string_view label(MacSettingsPage page);
// The name of the page's icon among the window's own icons.
std::string_view symbol(MacSettingsPage page);
// "mac-settings-" and the raw value: the sidebar row's identifier.
std::string identifier(MacSettingsPage page);

}  // namespace mac_settings_page
}  // namespace quillix
