#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding/uuid.h"

namespace quillix {

// Why the server refused an event for good, kept beside the held row.
struct UploadRejection {
  std::string reason;
  encoding::Uuid batchID;
  encoding::Uuid generation;  // of the lease it was rejected under

  static std::string key(const encoding::Uuid& event) { return "upload-rejection:" + event.text(); }

  std::string encoded() const;
  // Absent when the text is no rejection record.
  static std::optional<UploadRejection> decoded(std::string_view text);
};

}  // namespace quillix
