#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace quillix {

// The stamp that orders pin changes of learned words and changes of
// personal-lexicon records: by sequence, then by device text.
struct LogicalVersion {
  std::uint64_t sequence = 0;
  std::string device;

  friend std::strong_ordering operator<=>(const LogicalVersion& a, const LogicalVersion& b);
  friend bool operator==(const LogicalVersion& a, const LogicalVersion& b);
};

}  // namespace quillix
