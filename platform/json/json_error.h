#pragma once

namespace quillix::json {

enum class JsonError {
  malformed,     // the text is not one JSON value in UTF-8
  missingKey,    // a required member is absent
  nullValue,     // a member or element is null where a value is required
  wrongType,     // the value is of another JSON type
  invalidValue,  // right type, but the value does not fit (range, fraction, Base64, UUID)
  unencodable,   // the writer met text that is not UTF-8 or a number that is not finite
};

}  // namespace quillix::json
