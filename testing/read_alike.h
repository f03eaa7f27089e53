#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/bytes.h"
#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/json_shapes.h"

namespace quillix::testing {

// What reading came to: the record read, as `describe` writes it, or the
// failure, named by its error type and, for the types among `Errors`, its
// case.
template <typename... Errors, typename Read, typename Describe>
std::string outcomeOf(Read read, Describe describe) {
  try {
    return "read " + describe(read());
  } catch (const std::exception& failure) {
    std::string named = typeid(failure).name();
    const auto nameCase = [&]<typename Error>() {
      if (const auto* known = dynamic_cast<const Failure<Error>*>(&failure)) {
        named += " " + std::to_string(static_cast<int>(known->error()));
      }
    };
    (nameCase.template operator()<Errors>(), ...);
    return named;
  }
}

// The same, the record written as its JSON.
template <typename... Errors, typename Read>
std::string outcomeOf(Read read) {
  return outcomeOf<Errors...>(read, [](const auto& record) { return json::write(record.toJson()); });
}

// `record` changed one way at a time: unknown members added to every object,
// then each value in turn removed or put in place of one of another type.
inline std::vector<json::Value> recordVariants(const json::Value& record) {
  std::vector<json::Value::json_pointer> paths;
  const std::function<void(const json::Value&, const json::Value::json_pointer&)> walk =
      [&](const json::Value& value, const json::Value::json_pointer& at) {
        if (!at.empty()) paths.push_back(at);
        if (value.is_object()) {
          for (const auto& [key, member] : value.items()) walk(member, at / key);
        } else if (value.is_array()) {
          for (std::size_t n = 0; n < value.size(); ++n) walk(value[n], at / n);
        }
      };
  walk(record, json::Value::json_pointer());
  std::vector<json::Value> variants{record};
  json::Value unknown = record;
  const json::Value extra = {{"x", json::Value::array({1, {{"y", "z"}}})}};
  for (const auto& at : paths) {
    if (unknown[at].is_object()) unknown[at]["!unknown"] = extra;
  }
  unknown["!unknown"] = extra;
  unknown["~unknown"] = extra;
  variants.push_back(unknown);
  const json::Value others[] = {nullptr, 7, "x", json::Value::array(), json::Value::object(),
                                json::Value::array({json::Value::object()}), json::Value::array({1}), extra};
  for (const auto& at : paths) {
    json::Value removed = record;
    if (removed[at.parent_pointer()].is_object()) {
      removed[at.parent_pointer()].erase(at.back());
      variants.push_back(std::move(removed));
    }
    for (const json::Value& other : others) {
      json::Value changed = record;
      changed[at] = other;
      variants.push_back(std::move(changed));
    }
  }
  return variants;
}

// Two readers of the same texts, each giving what reading came to: on every
// variant of `record`, and on its text damaged and cut short, both come to
// the same.
inline void expectSameOutcomes(const json::Value& record,
                               const std::function<std::string(const std::string&)>& throughTree,
                               const std::function<std::string(const std::string&)>& throughPart) {
  for (const json::Value& variant : recordVariants(record)) {
    const std::string text = json::write(variant);
    EXPECT_EQ(throughPart(text), throughTree(text)) << text;
  }
  std::mt19937 random(11);
  for (const std::string& changed : damaged(json::write(recordVariants(record)[1]), random, "{}[],:\"0a")) {
    ASSERT_EQ(throughPart(changed), throughTree(changed)) << changed;
  }
}

// A record's reader of part of a text, `decode`, against the same record's
// reader of the whole tree, as `expectSameOutcomes` compares them. `check`,
// when given, stands for what the caller checks of the tree's record before
// using it (a bound the decoder may apply as it reads): a reader that
// refuses early must refuse exactly what the tree and the check refuse
// together.
template <typename Record, typename... Errors>
void expectReadsAsTheTree(const json::Value& record, const std::function<Record(ByteView)>& decode,
                          const std::function<void(const Record&)>& check = {}) {
  const auto throughTree = [&](const std::string& text) {
    return outcomeOf<json::JsonError, Errors...>([&] {
      Record read = Record::fromJson(json::parse(text));
      if (check) check(read);
      return read;
    });
  };
  const auto throughDecode = [&](const std::string& text) {
    return outcomeOf<json::JsonError, Errors...>([&] {
      Record read = decode(viewOf(text));
      if (check) check(read);
      return read;
    });
  };
  ASSERT_NO_THROW(Record::fromJson(json::parse(json::write(record)))) << "the record itself must read";
  expectSameOutcomes(record, throughTree, throughDecode);
}

}  // namespace quillix::testing
