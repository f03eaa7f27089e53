#include "app/services/desktop_candidate_layout.h"

#include "platform/json/json_read.h"

namespace quillix {

Bytes DesktopCandidateLayout::encoded() const { return bytesOf(json::write(json::Value(*this))); }

std::optional<DesktopCandidateLayout> DesktopCandidateLayout::decoded(ByteView bytes) {
  try {
    return json::parse(bytes).get<DesktopCandidateLayout>();
  } catch (...) {
    return std::nullopt;
  }
}

void to_json(json::Value& value, const DesktopCandidateLayout& layout) {
  value = json::Value{
      {"collapsedCount", layout.collapsedCount()},
      {"expandedColumns", layout.expandedColumns()},
      {"expandedRows", layout.expandedRows()},
  };
}

void from_json(const json::Value& value, DesktopCandidateLayout& layout) {
  const json::Value& object = json::asObject(value);
  auto count = [&](std::string_view key) {
    return json::readIfPresent<std::int64_t>(object, key).value_or(DesktopCandidateLayout::kDefaultCount);
  };
  layout = DesktopCandidateLayout(count("collapsedCount"), count("expandedColumns"), count("expandedRows"));
}

}  // namespace quillix
