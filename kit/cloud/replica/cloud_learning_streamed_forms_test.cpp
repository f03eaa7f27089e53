#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <limits>
#include <optional>

#include "kit/cloud/rpc/cloud_learning_event.h"
#include "kit/cloud/replica/cloud_learning_term_text.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using quillix::testing::uuidOf;

template <typename Write>
std::string streamed(Write write) {
  json::TextSink out(std::numeric_limits<std::size_t>::max(), [] {});
  write(out);
  return std::move(out.text());
}

// The JSON error a reader meets, or nothing.
std::optional<json::JsonError> errorOf(const std::function<void()>& read) {
  try {
    read();
    return std::nullopt;
  } catch (const Failure<json::JsonError>& failure) {
    return failure.error();
  }
}

template <typename Record>
Record readStreamed(const std::string& text, Record (*read)(json::Reader&)) {
  return json::decodeStrictly(text, [&](json::Reader& reader) { return read(reader); });
}

// Texts that break a record in one place each, with the key that is broken.
std::vector<std::string> brokenForms(const json::Value& good) {
  std::vector<std::string> texts;
  for (const auto& item : good.items()) {
    for (const json::Value& bad : {json::Value(nullptr), json::Value(-1), json::Value("x"), json::Value::array(),
                                   json::Value(1.5), json::Value(std::numeric_limits<std::uint64_t>::max())}) {
      json::Value changed = good;
      changed[item.key()] = bad;
      texts.push_back(json::write(changed));
    }
    json::Value missing = good;
    missing.erase(item.key());
    texts.push_back(json::write(missing));
  }
  json::Value twoBroken = good;
  twoBroken["text"] = 1;
  twoBroken["reading"] = nullptr;
  texts.push_back(json::write(twoBroken));
  texts.push_back("[]");
  return texts;
}

TEST(CloudLearningStreamedForms, TermsAreWrittenAndReadAsTheirTrees) {
  for (const CloudLearningTerm& term :
       {CloudLearningTerm{"ni\"hao", "你/好\x1F\t", CloudLearningLayout::t9, 3, -9, true},
        CloudLearningTerm{"a", "啊", CloudLearningLayout::shared, std::numeric_limits<std::uint64_t>::max(),
                          std::numeric_limits<std::int64_t>::min(), false}}) {
    const std::string text = streamed([&](auto& out) { cloudwire::writeTerm(out, term); });
    EXPECT_EQ(text, json::write(toJson(term)));
    EXPECT_EQ(readStreamed(text, cloudwire::readTerm), term);
  }
  for (const std::string& text :
       brokenForms(toJson(CloudLearningTerm{"a", "啊", CloudLearningLayout::t9, 1, 1, true}))) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf([&] { readStreamed(text, cloudwire::readTerm); }),
              errorOf([&] { CloudLearningTerm::fromJson(json::parse(text)); }));
  }
}

TEST(CloudLearningStreamedForms, EventsAreWrittenAndReadAsTheirTrees) {
  const CloudLearningEvent counted(uuidOf(0xE1), 7, CloudLearningAction::confirm, "ni hao", "你好",
                                   CloudLearningLayout::pinyin26, 2, 1'800'000'000, 64);
  const CloudLearningEvent uncounted(uuidOf(0xE2), 8, CloudLearningAction::restore, "zai'jian", "再见/\"",
                                     CloudLearningLayout::shared, 0, 0, std::nullopt);
  for (const CloudLearningEvent& event : {counted, uncounted}) {
    const std::string text = streamed([&](auto& out) { event.writeJson(out); });
    EXPECT_EQ(text, json::write(event.toJson()));
    EXPECT_EQ(readStreamed(text, CloudLearningEvent::readJson), event);
  }
  json::Value nullCount = counted.toJson();
  nullCount["count"] = nullptr;
  EXPECT_EQ(readStreamed(json::write(nullCount), CloudLearningEvent::readJson).count(), std::nullopt);
  for (const std::string& text : brokenForms(counted.toJson())) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf([&] { readStreamed(text, CloudLearningEvent::readJson); }),
              errorOf([&] { CloudLearningEvent::fromJson(json::parse(text)); }));
  }
}

}  // namespace
}  // namespace quillix
