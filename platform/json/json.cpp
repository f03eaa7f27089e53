#include "platform/json/json.h"

#include <cmath>
#include <vector>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_tree.h"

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

// Builds the value as the library's own builder does, but refuses an object
// that names one key twice: two readers of one text must never see two
// different documents, as they would if one took the first and one the
// last of the two. It also refuses a text nested deeper than any record of
// ours, or whose tree would outgrow its bound, as it meets either.
class StrictBuilder {
 public:
  StrictBuilder(Value& root, detail::TreeCharge& charge) : root_(root), charge_(charge) {}

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool value) { return put(Value(value)); }
  bool number_integer(Value::number_integer_t value) { return put(Value(value)); }
  bool number_unsigned(Value::number_unsigned_t value) { return put(Value(value)); }
  bool number_float(Value::number_float_t value, const Value::string_t&) { return put(Value(value)); }
  bool string(Value::string_t& value) { return charge_.string(value.size()) && put(Value(std::move(value))); }
  bool binary(Value::binary_t&) { return false; }
  bool start_object(std::size_t) { return charge_.object() && open(Value::object()); }
  bool key(Value::string_t& key) {
    if (!charge_.member(key.size())) return false;
    key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return charge_.array() && open(Value::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Where the next value goes, or nullptr when its key is taken already.
  Value* place(Value&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Value& container = *open_.back();
    if (container.is_array()) {
      if (!charge_.element()) return nullptr;
      container.get_ref<Value::array_t&>().push_back(std::move(value));
      return &container.get_ref<Value::array_t&>().back();
    }
    auto [slot, added] = container.get_ref<Value::object_t&>().emplace(std::move(key_), std::move(value));
    return added ? &slot->second : nullptr;
  }

  bool put(Value&& value) { return place(std::move(value)) != nullptr; }

  bool open(Value&& container) {
    if (open_.size() == kMaxDepth) return false;
    Value* placed = place(std::move(container));
    if (placed == nullptr) return false;
    open_.push_back(placed);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Value& root_;
  detail::TreeCharge& charge_;
  std::vector<Value*> open_;
  Value::string_t key_;
};

}  // namespace

std::string write(const Value& value) {
  requireFiniteNumbers(value);
  try {
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
  } catch (const Value::type_error&) {
    fail(JsonError::unencodable);
  }
}

std::string write(const Value& value, const WriteOptions& options) {
  std::string text = write(value);
  if (!options.escapeSlashes) return text;
  // Compact text holds "/" only inside strings, where "\/" reads back the same.
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

namespace detail {

Value build(std::string_view text, TreeCharge& charge) {
  Value value;
  StrictBuilder builder(value, charge);
  if (!Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true)) {
    fail(JsonError::malformed);
  }
  return value;
}

}  // namespace detail

Value parse(std::string_view text) {
  // The library takes a NUL byte for the end of the text and would accept
  // whatever follows it; JSON never holds one, not even inside a string.
  if (text.find('\0') != std::string_view::npos) fail(JsonError::malformed);
  // The library would skip a byte-order mark; no writer of ours puts one.
  if (text.starts_with("\xEF\xBB\xBF")) fail(JsonError::malformed);
  detail::TreeCharge charge(text.size());
  return detail::build(text, charge);
}

}  // namespace quillix::json
