#include "app/frontend/themes/mac_theme_preferences.h"

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/notify/notification_center.h"

namespace quillix {
namespace {

template <typename Choice, std::size_t count>
std::optional<Choice> choice(const json::Value& object, const char* member, const std::array<Choice, count>& all) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const std::string& raw = found->get_ref<const std::string&>();
  for (Choice value : all) {
    if (MacTheme::rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

std::optional<MacTheme> decoded(ByteView bytes) {
  try {
    const json::Value object = json::parse(bytes);
    if (!object.is_object()) return std::nullopt;
    const std::optional<MacTheme::Mode> mode = choice(object, "mode", MacTheme::allModes);
    const std::optional<MacTheme::Accent> accent = choice(object, "accent", MacTheme::allAccents);
    if (!mode || !accent) return std::nullopt;
    return MacTheme{*mode, *accent};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

MacTheme MacThemePreferences::read(const defaults::Defaults& store) {
  const std::optional<Bytes> stored = store.bytes(key);
  if (!stored || stored->size() > kLargestStoredValue) return MacTheme();
  return decoded(*stored).value_or(MacTheme());
}

void MacThemePreferences::write(const MacTheme& theme, defaults::Defaults& store) {
  json::Value object = json::Value::object();
  object["mode"] = std::string(MacTheme::rawValue(theme.mode));
  object["accent"] = std::string(MacTheme::rawValue(theme.accent));
  store.set(key, bytesOf(json::write(object)));
  notify::NotificationCenter::defaultCenter().post(updated);
}

}  // namespace quillix
