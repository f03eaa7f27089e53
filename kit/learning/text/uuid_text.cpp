#include "kit/learning/text/uuid_text.h"

#include "platform/encoding/encoding_error.h"
#include "platform/encoding/uuid.h"
#include "platform/failure.h"

namespace quillix {

bool isUuidText(std::string_view text) {
  try {
    encoding::Uuid::parse(text);
    return true;
  } catch (const Failure<encoding::EncodingError>&) {
    return false;
  }
}

}  // namespace quillix
