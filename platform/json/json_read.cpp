#include "platform/json/json_read.h"

#include <cstdint>
#include <limits>

#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix::json {
namespace {

void requireType(const Value& value, bool matches) {
  if (value.is_null()) fail(JsonError::nullValue);
  if (!matches) fail(JsonError::wrongType);
}

// Integers only: a parsed float (1.5, 1e3, 1.0) never reads as an integer.
template <typename T>
T readIntegral(const Value& value) {
  requireType(value, value.is_number());
  if (value.is_number_unsigned()) {
    auto raw = value.get<std::uint64_t>();
    if (raw > std::uint64_t(std::numeric_limits<T>::max())) fail(JsonError::invalidValue);
    return T(raw);
  }
  if (value.is_number_integer()) {
    auto raw = value.get<std::int64_t>();
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (raw < std::int64_t(std::numeric_limits<T>::min()) ||
          raw > std::int64_t(std::numeric_limits<T>::max())) {
        fail(JsonError::invalidValue);
      }
    } else {
      if (raw < 0 || std::uint64_t(raw) > std::uint64_t(std::numeric_limits<T>::max())) {
        fail(JsonError::invalidValue);
      }
    }
    return T(raw);
  }
  fail(JsonError::invalidValue);
}

const std::string& readText(const Value& value) {
  requireType(value, value.is_string());
  return value.get_ref<const std::string&>();
}

}  // namespace

const Value& asArray(const Value& value) {
  requireType(value, value.is_array());
  return value;
}

const Value& asObject(const Value& value) {
  requireType(value, value.is_object());
  return value;
}

const Value* findMember(const Value& object, std::string_view key) {
  auto found = asObject(object).find(key);
  return found == object.end() ? nullptr : &*found;
}

const Value& member(const Value& object, std::string_view key) {
  const Value* value = findMember(object, key);
  if (value == nullptr) fail(JsonError::missingKey);
  return *value;
}

template <>
bool read<bool>(const Value& value) {
  requireType(value, value.is_boolean());
  return value.get<bool>();
}

template <>
std::uint8_t read<std::uint8_t>(const Value& value) { return readIntegral<std::uint8_t>(value); }
template <>
std::uint16_t read<std::uint16_t>(const Value& value) { return readIntegral<std::uint16_t>(value); }
template <>
std::uint32_t read<std::uint32_t>(const Value& value) { return readIntegral<std::uint32_t>(value); }
template <>
std::uint64_t read<std::uint64_t>(const Value& value) { return readIntegral<std::uint64_t>(value); }
template <>
std::int32_t read<std::int32_t>(const Value& value) { return readIntegral<std::int32_t>(value); }
template <>
std::int64_t read<std::int64_t>(const Value& value) { return readIntegral<std::int64_t>(value); }

template <>
double read<double>(const Value& value) {
  requireType(value, value.is_number());
  return value.get<double>();
}

template <>
std::string read<std::string>(const Value& value) { return readText(value); }

template <>
Bytes read<Bytes>(const Value& value) {
  try {
    return encoding::fromBase64(readText(value));
  } catch (const Failure<encoding::EncodingError>&) {
    fail(JsonError::invalidValue);
  }
}

template <>
encoding::Uuid read<encoding::Uuid>(const Value& value) {
  try {
    return encoding::Uuid::parse(readText(value));
  } catch (const Failure<encoding::EncodingError>&) {
    fail(JsonError::invalidValue);
  }
}

}  // namespace quillix::json
