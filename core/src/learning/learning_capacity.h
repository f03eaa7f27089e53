#pragma once

#include <cstdint>

namespace quillix::learning_capacity {

// The bridge's own copy of the learning capacity profiles, generated from the
// same table as the kit's.
struct Definition {
  const char* name;
  std::uint64_t name_length;
  std::int32_t version;
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) std::int32_t field;
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
};

struct Definitions {
  static constexpr Definition legacy_5000{
      "legacy-5000", 11, 1,
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) legacy,
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
  };
  static constexpr Definition expanded_10000{
      "expanded-10000", 14, 2,
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) expanded,
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
  };
};

}  // namespace quillix::learning_capacity
