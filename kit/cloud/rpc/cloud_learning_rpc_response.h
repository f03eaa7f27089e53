#pragma once

#include <cstdint>
#include <string_view>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {

// The envelope of every successful answer, for the client alone.
template <typename Result>
struct CloudLearningRPCResponse {
  std::uint8_t version = 0;
  std::uint8_t operation = 0;
  Result result;

  // The JSON layer's errors for a missing key or a value out of range; the
  // result's reader fails the whole envelope.
  template <typename ResultReader>
  static CloudLearningRPCResponse fromJson(const json::Value& value, ResultReader reader) {
    const auto version = json::read<std::uint8_t>(value, "version");
    const auto operation = json::read<std::uint8_t>(value, "operation");
    return CloudLearningRPCResponse{version, operation, reader(json::member(value, "result"))};
  }

  // Version 1 and the operation sent, else `invalid`.
  void requireAnswerTo(std::uint8_t sent) const {
    if (version != 1 || operation != sent) fail(CloudLearningError::invalid);
  }
};

}  // namespace quillix
