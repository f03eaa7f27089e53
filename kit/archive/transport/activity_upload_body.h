#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillix {

// The HTTP body of one archive request, gzip-compressed where that pays.
struct ActivityUploadBody {
  static constexpr std::size_t maxBodyBytes = 1'048'576;
  static constexpr std::size_t minCompressedBytes = 4'096;
  static constexpr std::size_t minSaving = 32;

  Bytes data;
  std::optional<std::string> contentEncoding;  // "gzip" when `data` is compressed

  // Over maxBodyBytes `eventTooLarge`. Plain when not negotiated, below
  // minCompressedBytes, or when gzip saves no more than minSaving bytes; a
  // failing compressor is `storageFailure`.
  static ActivityUploadBody prepare(ByteView body, bool negotiated);
};

}  // namespace quillix
