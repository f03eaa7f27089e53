#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/json_shapes.h"

namespace quillix::testing {

// What reading came to: the record read, as JSON, or the failure, named by
// its error type and case among `Errors`.
template <typename... Errors, typename Read>
std::string outcomeOf(Read read) {
  try {
    return "read " + json::write(read().toJson());
  } catch (const std::exception& failure) {
    std::string named = typeid(failure).name();
    (
        [&] {
          if (const auto* known = dynamic_cast<const Failure<Errors>*>(&failure)) {
            named += " " + std::to_string(static_cast<int>(known->error()));
          }
        }(),
        ...);
    return named;
  }
}

// A record's reader of part of a text, `decode`, against the same record's
// reader on the whole tree, `fromJson` of `parse`: on each text, on each
// text damaged, both read the same record or fail alike.
template <typename Record, typename... Errors>
void expectReadsAsTheTree(const std::vector<std::string>& texts, Record (*decode)(ByteView)) {
  const auto throughTree = [](const std::string& text) {
    return outcomeOf<json::JsonError, Errors...>([&] { return Record::fromJson(json::parse(text)); });
  };
  const auto throughDecode = [&](const std::string& text) {
    return outcomeOf<json::JsonError, Errors...>([&] { return decode(viewOf(text)); });
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(throughDecode(text), throughTree(text)) << text.substr(0, 200);
  }
  std::mt19937 random(11);
  for (const std::string& changed : damaged(texts.front(), random, "{}[],:\"0a")) {
    ASSERT_EQ(throughDecode(changed), throughTree(changed)) << changed;
  }
}

}  // namespace quillix::testing
