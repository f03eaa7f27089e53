#include "platform/json/json_stream_read.h"

#include <limits>

#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"

namespace quillix::json {

void requireKind(Reader& reader, Reader::Kind kind) {
  const Reader::Kind found = reader.peek();
  if (found == Reader::Kind::null) fail(JsonError::nullValue);
  if (found != kind) fail(JsonError::wrongType);
}

template <>
bool next<bool>(Reader& reader) {
  requireKind(reader, Reader::Kind::boolean);
  return reader.boolean();
}

template <>
std::uint64_t next<std::uint64_t>(Reader& reader) {
  requireKind(reader, Reader::Kind::number);
  const auto number = reader.number();
  switch (number.type) {
    case Reader::Number::Type::unsignedInteger: return number.unsignedValue;
    case Reader::Number::Type::signedInteger:
      if (number.signedValue < 0) fail(JsonError::invalidValue);
      return static_cast<std::uint64_t>(number.signedValue);
    case Reader::Number::Type::floating: break;
  }
  fail(JsonError::invalidValue);
}

template <>
std::int64_t next<std::int64_t>(Reader& reader) {
  requireKind(reader, Reader::Kind::number);
  const auto number = reader.number();
  switch (number.type) {
    case Reader::Number::Type::unsignedInteger:
      if (number.unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max())) fail(JsonError::invalidValue);
      return static_cast<std::int64_t>(number.unsignedValue);
    case Reader::Number::Type::signedInteger: return number.signedValue;
    case Reader::Number::Type::floating: break;
  }
  fail(JsonError::invalidValue);
}

template <>
std::string next<std::string>(Reader& reader) {
  requireKind(reader, Reader::Kind::string);
  return reader.string();
}

template <>
std::uint8_t next<std::uint8_t>(Reader& reader) {
  const std::uint64_t value = next<std::uint64_t>(reader);
  if (value > std::numeric_limits<std::uint8_t>::max()) fail(JsonError::invalidValue);
  return static_cast<std::uint8_t>(value);
}

template <>
Bytes next<Bytes>(Reader& reader) {
  const std::string text = next<std::string>(reader);
  try {
    return encoding::fromBase64(text);
  } catch (const Failure<encoding::EncodingError>&) {
    fail(JsonError::invalidValue);
  }
}

template <>
encoding::Uuid next<encoding::Uuid>(Reader& reader) {
  const std::string text = next<std::string>(reader);
  try {
    return encoding::Uuid::parse(text);
  } catch (const Failure<encoding::EncodingError>&) {
    fail(JsonError::invalidValue);
  }
}

void Member::require() const {
  if (!present) fail(JsonError::missingKey);
  if (failure) std::rethrow_exception(failure);
}

bool Member::take() const {
  if (failure) std::rethrow_exception(failure);
  return present;
}

void FirstFailureByKey::offer(const std::string& key, std::exception_ptr failure) {
  if (failure_ && key_ <= key) return;
  key_ = key;
  failure_ = std::move(failure);
}

void FirstFailureByKey::rethrow() const {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace quillix::json
