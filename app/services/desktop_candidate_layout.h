#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// The candidate panel's shape: how many candidates the collapsed row shows
// and the columns and rows of the expanded grid. Every way of making one
// keeps each count within `allowed`.
class DesktopCandidateLayout {
 public:
  struct Range {
    std::int64_t lower;
    std::int64_t upper;
    std::int64_t clamp(std::int64_t value) const { return std::clamp(value, lower, upper); }
  };
  static constexpr Range allowed{3, 9};
  // What a missing count is.
  static constexpr std::int64_t kDefaultCount = 6;

  // 6 / 6 / 6.
  DesktopCandidateLayout() = default;
  // Clamps each count to `allowed`.
  DesktopCandidateLayout(std::int64_t collapsedCount, std::int64_t expandedColumns, std::int64_t expandedRows)
      : collapsedCount_(allowed.clamp(collapsedCount)),
        expandedColumns_(allowed.clamp(expandedColumns)),
        expandedRows_(allowed.clamp(expandedRows)) {}

  std::int64_t collapsedCount() const { return collapsedCount_; }
  std::int64_t expandedColumns() const { return expandedColumns_; }
  std::int64_t expandedRows() const { return expandedRows_; }

  std::int64_t pageSize() const { return expandedColumns_ * expandedRows_; }
  std::int64_t columns(bool expanded) const { return expanded ? expandedColumns_ : collapsedCount_; }

  // The stored form: a JSON object with the integer members
  // "collapsedCount", "expandedColumns" and "expandedRows".
  Bytes encoded() const;
  // Each member optional (6 when missing) and clamped when present; nothing
  // for a body that is not a JSON object or a member that is not an integer.
  static std::optional<DesktopCandidateLayout> decoded(ByteView bytes);

  friend bool operator==(const DesktopCandidateLayout&, const DesktopCandidateLayout&) = default;

 private:
  std::int64_t collapsedCount_ = kDefaultCount;
  std::int64_t expandedColumns_ = kDefaultCount;
  std::int64_t expandedRows_ = kDefaultCount;
};

// JSON coding under the rules of `encoded` and `decoded`; decoding fails
// with the reader errors of the JSON layer.
void to_json(json::Value& value, const DesktopCandidateLayout& layout);
void from_json(const json::Value& value, DesktopCandidateLayout& layout);

}  // namespace quillix
