#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"

namespace quillix::json {

// Typed values straight from a Reader, failing as `read<T>` does on the
// same text: `nullValue`, `wrongType`, `invalidValue`. A failure before the
// value is consumed leaves it for the caller to skip.
void requireKind(Reader& reader, Reader::Kind kind);
template <typename T>
T next(Reader& reader);
template <> bool next<bool>(Reader& reader);
template <> std::uint8_t next<std::uint8_t>(Reader& reader);
template <> std::uint64_t next<std::uint64_t>(Reader& reader);
template <> std::int64_t next<std::int64_t>(Reader& reader);
template <> std::string next<std::string>(Reader& reader);
template <> encoding::Uuid next<encoding::Uuid>(Reader& reader);
// Standard Base64.
template <> Bytes next<Bytes>(Reader& reader);

// One member a record reader wants: whether the object had it, and the
// failure that reading it met. Record readers read members in document
// order but report in their own fixed order, as readers of a whole parsed
// document do: `require` and `take` rethrow a member's failure when the
// record reaches that member.
struct Member {
  bool present = false;
  std::exception_ptr failure;

  // missingKey when absent, else the member's own failure.
  void require() const;
  // Whether an optional member is present; rethrows its failure.
  bool take() const;
};

// Runs `read`, which reads one value starting at the reader's current
// depth; a failure other than `malformed` is returned, after the rest of
// the value has been skipped. `malformed` passes: it decides the outcome.
template <typename Read>
std::exception_ptr readOrKeepFailure(Reader& reader, Read read) {
  const std::size_t depth = reader.depth();
  std::exception_ptr kept;
  try {
    read();
    return nullptr;
  } catch (const Failure<JsonError>& failure) {
    if (failure.error() == JsonError::malformed) throw;
    kept = std::current_exception();
  } catch (...) {
    kept = std::current_exception();
  }
  reader.unwindTo(depth);
  return kept;
}

// Reads the object at the reader's position (`nullValue`/`wrongType` when
// there is none, the value left in place): for each member `slotOf(key)`
// names the Member it fills, or nullptr to skip it, and `read(key)` reads
// its value.
template <typename SlotOf, typename Read>
void readObject(Reader& reader, SlotOf slotOf, Read read) {
  requireKind(reader, Reader::Kind::object);
  reader.beginObject();
  while (reader.nextMember()) {
    Member* member = slotOf(std::string_view(reader.key()));
    if (member == nullptr) {
      reader.skip();
      continue;
    }
    member->present = true;
    const std::string key = reader.key();
    member->failure = readOrKeepFailure(reader, [&] { read(std::string_view(key)); });
  }
}

// A member of a record: its key, how to read its value, and what reading met.
struct Field {
  std::string_view key;
  std::function<void()> read;
  Member member;
};

// Reads the object at the reader's position into the fields that name its
// keys; other members are skipped.
template <std::size_t N>
void readFields(Reader& reader, Field (&fields)[N]) {
  requireKind(reader, Reader::Kind::object);
  reader.beginObject();
  while (reader.nextMember()) {
    Field* found = nullptr;
    for (Field& field : fields) {
      if (field.key == reader.key()) found = &field;
    }
    if (found == nullptr) {
      reader.skip();
      continue;
    }
    found->member.present = true;
    found->member.failure = readOrKeepFailure(reader, found->read);
  }
}

// For an object read as a map, whose members a whole-document reader would
// take in byte order of their keys: the failure of the smallest key is the
// one it would have reported first.
class FirstFailureByKey {
 public:
  void offer(const std::string& key, std::exception_ptr failure);
  bool any() const { return failure_ != nullptr; }
  // Whether a key comes before the first failing one.
  bool precedes(std::string_view key) const { return !failure_ || key < key_; }
  void rethrow() const;

 private:
  std::string key_;
  std::exception_ptr failure_;
};

// Reads a map-like object: `each(key)` reads every member's value; its
// failures are kept by key and the first in key order is rethrown at the
// end, after the whole object was read.
template <typename Each>
void readMap(Reader& reader, Each each) {
  requireKind(reader, Reader::Kind::object);
  reader.beginObject();
  FirstFailureByKey first;
  while (reader.nextMember()) {
    const std::string key = reader.key();
    if (auto failure = readOrKeepFailure(reader, [&] { each(key); })) first.offer(key, failure);
  }
  first.rethrow();
}

// Reads the array at the reader's position, `each()` reading one element
// at a time. Elements count in document order: the first that fails is the
// failure, rethrown at the end, and what follows it is read for its syntax.
template <typename Each>
void readArray(Reader& reader, Each each) {
  requireKind(reader, Reader::Kind::array);
  reader.beginArray();
  std::exception_ptr failure;
  while (reader.nextElement()) {
    if (failure) {
      reader.skip();
    } else {
      failure = readOrKeepFailure(reader, each);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Decodes a whole text with `read`; whatever `read` refuses, a text that is
// malformed further on is refused as malformed. Reading the rest costs no
// more than reading it did: the depth limit bounds what the reader keeps.
template <typename Read>
auto decodeStrictly(std::string_view text, Read read) -> decltype(read(std::declval<Reader&>())) {
  Reader reader(text);
  try {
    auto result = read(reader);
    reader.end();
    return result;
  } catch (const Failure<JsonError>& failure) {
    if (failure.error() == JsonError::malformed) throw;
    std::exception_ptr kept = std::current_exception();
    reader.finishSyntax();
    std::rethrow_exception(kept);
  } catch (...) {
    std::exception_ptr kept = std::current_exception();
    reader.finishSyntax();
    std::rethrow_exception(kept);
  }
}

}  // namespace quillix::json
