#pragma once

namespace quillix::encoding {

enum class EncodingError {
  invalidBase64,
  invalidHex,
  invalidUuid,
  truncated,
};

}  // namespace quillix::encoding
