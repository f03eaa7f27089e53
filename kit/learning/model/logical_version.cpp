#include "kit/learning/model/logical_version.h"

#include "kit/learning/text/canonical_text.h"

namespace quillix {

std::strong_ordering operator<=>(const LogicalVersion& a, const LogicalVersion& b) {
  if (auto order = a.sequence <=> b.sequence; order != 0) return order;
  return canonicalCompare(a.device, b.device);
}

bool operator==(const LogicalVersion& a, const LogicalVersion& b) { return (a <=> b) == 0; }

}  // namespace quillix
