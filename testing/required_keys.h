#pragma once

#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix::testing {

// Decoding `value` with any one of its members removed fails with `missingKey`.
template <typename Decode>
void expectEveryKeyRequired(const json::Value& value, Decode decode) {
  for (const auto& item : value.items()) {
    json::Value missing = value;
    missing.erase(item.key());
    EXPECT_FAILURE(decode(missing), json::JsonError::missingKey);
  }
}

}  // namespace quillix::testing
