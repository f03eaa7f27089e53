#include "kit/archive/records/activity_json_value.h"

#include <limits>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

json::Value ActivityJSONValue::toJson() const {
  switch (kind()) {
    case Kind::string:
      return *string();
    case Kind::integer:
      return *integer();
    case Kind::boolean:
      return *boolean();
    case Kind::array: {
      json::Value elements = json::Value::array();
      for (const auto& element : *array()) elements.push_back(element.toJson());
      return elements;
    }
    case Kind::object:
      return quillix::toJson(*object());
    case Kind::null:
      break;
  }
  return nullptr;
}

json::Value toJson(const ActivityJSONValue::Object& members) {
  json::Value object = json::Value::object();
  for (const auto& [key, value] : members) object[key] = value.toJson();
  return object;
}

ActivityJSONValue ActivityJSONValue::read(json::Reader& reader) {
  switch (reader.peek()) {
    case json::Reader::Kind::null:
      reader.null();
      return nullptr;
    case json::Reader::Kind::boolean:
      return reader.boolean();
    case json::Reader::Kind::number: {
      const auto number = reader.number();
      using Type = json::Reader::Number::Type;
      if (number.type == Type::signedInteger) return number.signedValue;
      if (number.type == Type::unsignedInteger &&
          number.unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(number.unsignedValue);
      }
      // Every reading failed; the last one tried was an array.
      fail(json::JsonError::wrongType);
    }
    case json::Reader::Kind::string:
      return reader.string();
    case json::Reader::Kind::object:
      return readObject(reader);
    case json::Reader::Kind::array:
      break;
  }
  Array elements;
  json::readArray(reader, [&] { elements.push_back(read(reader)); });
  return elements;
}

ActivityJSONValue::Object ActivityJSONValue::readObject(json::Reader& reader) {
  Object members;
  json::readMap(reader, [&](const std::string& key) { members[key] = read(reader); });
  return members;
}

ActivityJSONValue ActivityJSONValue::decoded(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) { return read(reader); });
}

}  // namespace quillix
