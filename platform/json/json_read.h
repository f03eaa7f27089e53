#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix::json {

// Strict typed readers. A null value fails with `nullValue`, a value of
// another JSON type with `wrongType`; a number that does not fit the asked
// type exactly (negative or fractional for an unsigned one, out of range)
// fails with `invalidValue`. Defined for bool, the fixed-width integers,
// double, std::string, Bytes (standard Base64) and encoding::Uuid.
template <typename T>
T read(const Value& value);
template <> bool read<bool>(const Value& value);
template <> std::uint8_t read<std::uint8_t>(const Value& value);
template <> std::uint16_t read<std::uint16_t>(const Value& value);
template <> std::uint32_t read<std::uint32_t>(const Value& value);
template <> std::uint64_t read<std::uint64_t>(const Value& value);
template <> std::int32_t read<std::int32_t>(const Value& value);
template <> std::int64_t read<std::int64_t>(const Value& value);
template <> double read<double>(const Value& value);
template <> std::string read<std::string>(const Value& value);
template <> Bytes read<Bytes>(const Value& value);
template <> encoding::Uuid read<encoding::Uuid>(const Value& value);

// The value itself when it is an array (an object); `nullValue` or
// `wrongType` otherwise.
const Value& asArray(const Value& value);
const Value& asObject(const Value& value);

// The member `key` of an object: `wrongType` when `object` is no object,
// `missingKey` when the member is absent.
const Value& member(const Value& object, std::string_view key);

// The member, or nullptr when the object has none (a null member is present).
const Value* findMember(const Value& object, std::string_view key);

template <typename T>
T read(const Value& object, std::string_view key) {
  return read<T>(member(object, key));
}

// Nothing when the member is absent; a null member still fails with `nullValue`.
template <typename T>
std::optional<T> readIfPresent(const Value& object, std::string_view key) {
  const Value* value = findMember(object, key);
  if (value == nullptr) return std::nullopt;
  return read<T>(*value);
}

}  // namespace quillix::json
