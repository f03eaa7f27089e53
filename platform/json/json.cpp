#include "platform/json/json.h"

#include <cmath>
#include <vector>

#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix::json {
namespace {

// The library would print a non-finite number as null; refuse it instead.
void requireFiniteNumbers(const Value& root) {
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    const Value* value = pending.back();
    pending.pop_back();
    if (value->is_number_float() && !std::isfinite(value->get<double>())) fail(JsonError::unencodable);
    if (value->is_structured()) {
      for (const Value& child : *value) pending.push_back(&child);
    }
  }
}

}  // namespace

std::string write(const Value& value) {
  requireFiniteNumbers(value);
  try {
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
  } catch (const Value::type_error&) {
    fail(JsonError::unencodable);
  }
}

Value parse(std::string_view text) {
  // The library takes a NUL byte for the end of the text and would accept
  // whatever follows it; JSON never holds one, not even inside a string.
  if (text.find('\0') != std::string_view::npos) fail(JsonError::malformed);
  Value value = Value::parse(text, nullptr, false);
  if (value.is_discarded()) fail(JsonError::malformed);
  return value;
}

}  // namespace quillix::json
