#include "platform/defaults/suite_coding.h"

#include <cmath>
#include <limits>

#include "platform/defaults/defaults_error.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"

namespace quillix::defaults {
namespace {

using List = DefaultsValue::List;
using Dictionary = DefaultsValue::Dictionary;

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

void requireStorableValue(const DefaultsValue& value, int depth) {
  std::visit(Overloaded{
                 [](bool) {},
                 [](std::int64_t) {},
                 [](double number) {
                   if (!std::isfinite(number)) fail(DefaultsError::invalidValue);
                 },
                 [](const std::string& text) {
                   if (!text::isValidUtf8(text)) fail(DefaultsError::invalidValue);
                 },
                 [](const Bytes&) {},
                 [depth](const List& list) {
                   if (depth >= kMaxNesting) fail(DefaultsError::invalidValue);
                   for (const DefaultsValue& element : list) requireStorableValue(element, depth + 1);
                 },
                 [depth](const Dictionary& dictionary) {
                   if (depth >= kMaxNesting) fail(DefaultsError::invalidValue);
                   for (const auto& [key, element] : dictionary) {
                     if (!text::isValidUtf8(key)) fail(DefaultsError::invalidValue);
                     requireStorableValue(element, depth + 1);
                   }
                 },
             },
             value.storage());
}

json::Value encodeValue(const DefaultsValue& value) {
  return std::visit(Overloaded{
                        [](bool truth) { return json::Value{{"bool", truth}}; },
                        [](std::int64_t integer) { return json::Value{{"int", integer}}; },
                        [](double number) { return json::Value{{"double", number}}; },
                        [](const std::string& text) { return json::Value{{"text", text}}; },
                        [](const Bytes& bytes) { return json::Value{{"bytes", encoding::base64(bytes)}}; },
                        [](const List& list) {
                          json::Value elements = json::Value::array();
                          for (const DefaultsValue& element : list) elements.push_back(encodeValue(element));
                          return json::Value{{"list", std::move(elements)}};
                        },
                        [](const Dictionary& dictionary) {
                          json::Value members = json::Value::object();
                          for (const auto& [key, element] : dictionary) members[key] = encodeValue(element);
                          return json::Value{{"dict", std::move(members)}};
                        },
                    },
                    value.storage());
}

std::optional<Dictionary> decodeMembers(const json::Value& object, int depth);

std::optional<DefaultsValue> decodeValue(const json::Value& tagged, int depth) {
  if (!tagged.is_object() || tagged.size() != 1) return std::nullopt;
  const std::string& kind = tagged.begin().key();
  const json::Value& body = tagged.begin().value();
  if (kind == "bool" && body.is_boolean()) return DefaultsValue(body.get<bool>());
  if (kind == "int" && body.is_number_integer()) {
    if (body.is_number_unsigned() && body.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    return DefaultsValue(body.get<std::int64_t>());
  }
  if (kind == "double" && body.is_number()) return DefaultsValue(body.get<double>());
  if (kind == "text" && body.is_string()) return DefaultsValue(body.get<std::string>());
  if (kind == "bytes" && body.is_string()) {
    try {
      return DefaultsValue(encoding::fromBase64(body.get<std::string>()));
    } catch (...) {
      return std::nullopt;
    }
  }
  if (depth >= kMaxNesting) return std::nullopt;
  if (kind == "list" && body.is_array()) {
    List list;
    for (const json::Value& element : body) {
      std::optional<DefaultsValue> decoded = decodeValue(element, depth + 1);
      if (!decoded) return std::nullopt;
      list.push_back(std::move(*decoded));
    }
    return DefaultsValue(std::move(list));
  }
  if (kind == "dict" && body.is_object()) {
    std::optional<Dictionary> members = decodeMembers(body, depth + 1);
    if (!members) return std::nullopt;
    return DefaultsValue(std::move(*members));
  }
  return std::nullopt;
}

std::optional<Dictionary> decodeMembers(const json::Value& object, int depth) {
  Dictionary members;
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::optional<DefaultsValue> decoded = decodeValue(it.value(), depth);
    if (!decoded) return std::nullopt;
    members.emplace(it.key(), std::move(*decoded));
  }
  return members;
}

}  // namespace

void requireStorable(std::string_view key, const DefaultsValue& value) {
  if (!text::isValidUtf8(key)) fail(DefaultsError::invalidKey);
  requireStorableValue(value, 0);
}

std::string encodeSuite(const Dictionary& suite) {
  json::Value root = json::Value::object();
  for (const auto& [key, value] : suite) root[key] = encodeValue(value);
  return json::write(root);
}

std::optional<Dictionary> decodeSuite(ByteView bytes) {
  json::Value root;
  try {
    root = json::parse(bytes);
  } catch (...) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  return decodeMembers(root, 0);
}

}  // namespace quillix::defaults
