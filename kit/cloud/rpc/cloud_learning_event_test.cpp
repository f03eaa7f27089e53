#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_event.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/required_keys.h"

namespace quillix {
namespace {

using quillix::testing::uuidOf;

constexpr std::uint64_t kTop = 9223372036854775807ull;  // 2^63 - 1

struct Fields {
  std::uint64_t deviceSeq = 1;
  CloudLearningAction kind = CloudLearningAction::confirm;
  std::string reading = "ni hao";
  std::string text = "你好";
  std::uint64_t termGeneration = 0;
  std::uint64_t observedAt = 1'800'000'000;
  std::optional<std::int64_t> count;
};

CloudLearningEvent make(const Fields& f) {
  return CloudLearningEvent(uuidOf(0xE1), f.deviceSeq, f.kind, f.reading, f.text, CloudLearningLayout::pinyin26,
                            f.termGeneration, f.observedAt, f.count);
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(CloudLearningAction, SixRawTextsBothWays) {
  const std::pair<CloudLearningAction, const char*> texts[] = {
      {CloudLearningAction::confirm, "confirm"}, {CloudLearningAction::reset, "reset"},
      {CloudLearningAction::remove, "remove"},   {CloudLearningAction::restore, "restore"},
      {CloudLearningAction::pin, "pin"},         {CloudLearningAction::unpin, "unpin"}};
  for (const auto& [action, text] : texts) {
    EXPECT_EQ(rawValue(action), text);
    EXPECT_EQ(cloudLearningActionFromRaw(text), action);
  }
  EXPECT_EQ(cloudLearningActionFromRaw("Confirm"), std::nullopt);
  EXPECT_EQ(cloudLearningActionFromRaw(""), std::nullopt);
}

TEST(CloudLearningEvent, RulesTable) {
  struct Case {
    const char* what;
    std::function<void(Fields&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"plain", [](Fields&) {}, true},
      {"reading with apostrophe", [](Fields& f) { f.reading = "xi'an"; }, true},
      {"one syllable", [](Fields& f) { f.reading = "ni"; }, true},
      {"reading of 96 bytes", [](Fields& f) { f.reading = std::string(96, 'a'); }, true},
      {"upper-case letter", [](Fields& f) { f.reading = "Ni"; }, false},
      {"two spaces", [](Fields& f) { f.reading = "ni  hao"; }, false},
      {"trailing apostrophe", [](Fields& f) { f.reading = "xi'"; }, false},
      {"leading space", [](Fields& f) { f.reading = " ni"; }, false},
      {"hyphen", [](Fields& f) { f.reading = "ni-hao"; }, false},
      {"space then apostrophe", [](Fields& f) { f.reading = "ni 'hao"; }, false},
      {"empty reading", [](Fields& f) { f.reading = ""; }, false},
      {"reading of 97 letters", [](Fields& f) { f.reading = std::string(97, 'a'); }, false},
      {"reading with a digit", [](Fields& f) { f.reading = "ni3"; }, false},
      {"text of 32 scalars", [](Fields& f) { f.text = repeated("中", 32); }, true},
      {"text of 33 scalars", [](Fields& f) { f.text = repeated("中", 33); }, false},
      {"empty text", [](Fields& f) { f.text = ""; }, false},
      {"tab", [](Fields& f) { f.text = "你\t好"; }, false},
      {"line feed", [](Fields& f) { f.text = "你好\n"; }, false},
      {"zero-width joiner", [](Fields& f) { f.text = "你\u200D好"; }, false},
      {"text not UTF-8", [](Fields& f) { f.text = "\xE4\xBD"; }, false},
      {"count 1 with confirm", [](Fields& f) { f.count = 1; }, true},
      {"count 64 with confirm", [](Fields& f) { f.count = 64; }, true},
      {"count 0", [](Fields& f) { f.count = 0; }, false},
      {"count 65", [](Fields& f) { f.count = 65; }, false},
      {"count -1", [](Fields& f) { f.count = -1; }, false},
      {"count with pin", [](Fields& f) { f.kind = CloudLearningAction::pin;
         f.count = 1; }, false},
      {"count with reset", [](Fields& f) { f.kind = CloudLearningAction::reset;
         f.count = 2; }, false},
      {"device sequence 0", [](Fields& f) { f.deviceSeq = 0; }, false},
      {"device sequence 2^63 - 1", [](Fields& f) { f.deviceSeq = kTop; }, true},
      {"device sequence 2^63", [](Fields& f) { f.deviceSeq = kTop + 1; }, false},
      {"term generation 2^63 - 1", [](Fields& f) { f.termGeneration = kTop; }, true},
      {"term generation 2^63", [](Fields& f) { f.termGeneration = kTop + 1; }, false},
      {"observed at 2^63", [](Fields& f) { f.observedAt = kTop + 1; }, false},
      {"observed at 0", [](Fields& f) { f.observedAt = 0; }, true},
  };
  for (const Case& c : cases) {
    Fields fields;
    c.change(fields);
    if (c.valid) {
      EXPECT_NO_THROW(make(fields)) << c.what;
    } else {
      SCOPED_TRACE(c.what);
      EXPECT_FAILURE(make(fields), CloudLearningError::invalid);
    }
  }
  for (auto kind : {CloudLearningAction::confirm, CloudLearningAction::reset, CloudLearningAction::remove,
                    CloudLearningAction::restore, CloudLearningAction::pin, CloudLearningAction::unpin}) {
    Fields fields;
    fields.kind = kind;
    EXPECT_NO_THROW(make(fields)) << rawValue(kind);
  }
}

TEST(CloudLearningEvent, JsonFormLeavesOutAnAbsentCount) {
  const auto event = CloudLearningEvent(encoding::Uuid::parse("abcdef01-2345-4678-89ab-cdef01234567"), 3,
                                        CloudLearningAction::remove, "ni", "你", CloudLearningLayout::t9, 4, 5,
                                        std::nullopt);
  EXPECT_EQ(json::write(event.toJson()),
            R"({"device_seq":3,"event_id":"ABCDEF01-2345-4678-89AB-CDEF01234567","kind":"remove","layout":"t9",)"
            R"("observed_at":5,"reading":"ni","term_generation":4,"text":"你"})");
  EXPECT_EQ(CloudLearningEvent::fromJson(event.toJson()), event);

  Fields counted;
  counted.count = 7;
  const auto withCount = make(counted);
  EXPECT_EQ(withCount.toJson().at("count"), 7);
  EXPECT_EQ(CloudLearningEvent::fromJson(withCount.toJson()), withCount);
  EXPECT_NE(withCount, make(Fields{}));  // an absent count equals only an absent count

  json::Value nullCount = event.toJson();
  nullCount["count"] = nullptr;
  EXPECT_EQ(CloudLearningEvent::fromJson(nullCount), event);
  quillix::testing::expectEveryKeyRequired(event.toJson(), CloudLearningEvent::fromJson);
  json::Value badKind = event.toJson();
  badKind["kind"] = "Remove";
  EXPECT_FAILURE(CloudLearningEvent::fromJson(badKind), json::JsonError::invalidValue);
}

TEST(CloudLearningEvent, DecodingValidatesNothingButValidateDoes) {
  json::Value value = make(Fields{}).toJson();
  value["reading"] = "NI HAO";
  value["count"] = 500;
  const auto decoded = CloudLearningEvent::fromJson(value);
  EXPECT_EQ(decoded.reading(), "NI HAO");
  EXPECT_FAILURE(decoded.validate(), CloudLearningError::invalid);
}

}  // namespace
}  // namespace quillix
