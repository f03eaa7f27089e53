#include "kit/lexicon/nine_key/nine_key_choice_memory.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using Entry = NineKeyChoiceMemory::Entry;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A distinct valid entry: the code of "ni hao" with one neighbouring digit
// varied, text numbered.
Entry entryNumbered(std::size_t n, std::int64_t count) {
  return {"64426", "nihao", "你好" + std::to_string(n), "", count};
}

TEST(NineKeyChoiceMemory, RecordStoresTheNormalisedChoice) {
  NineKeyChoiceMemory memory;
  EXPECT_EQ(memory.boost("64426", "ni hao", "你好", "我说"), 0);
  memory.record("64426", "Ni Hao", "你好", "我说", 1);
  ASSERT_EQ(memory.entries().size(), 1u);
  EXPECT_EQ(memory.entries()[0], (Entry{"64426", "nihao", "你好", "我说", 1}));
  EXPECT_NEAR(memory.boost("64426", "ni'hao", "你好", "我说"), 3 * std::log(2.0), 1e-9);
  memory.record("64426", "ni hao", "你好", "我说", 3);
  memory.record("64426", "ni hao", "你好", "他说。我说", 3);  // the same preference context 我说
  ASSERT_EQ(memory.entries().size(), 1u);
  EXPECT_EQ(memory.entries()[0].count, 7);
  EXPECT_NEAR(memory.boost("64426", "ni hao", "你好", "我说"), std::min(3 * std::log(8.0), 8.0), 1e-9);
  EXPECT_EQ(memory.version(), 4);
}

TEST(NineKeyChoiceMemory, RefusedRecordsLeaveTheMemoryAsItWas) {
  NineKeyChoiceMemory memory;
  memory.record("6263", "ma ma", "妈妈", "", 1);  // one neighbouring key from 6262
  const NineKeyChoiceMemory before = memory;
  struct Case {
    const char* name;
    std::string code, reading, text, context;
    int strength;
  };
  const Case cases[] = {
      {"strength 0", "64426", "nihao", "你好", "", 0},
      {"strength 4", "64426", "nihao", "你好", "", 4},
      {"three keys too short", "2", "mama", "妈妈", "", 1},
      {"code with 1", "1", "a", "啊", "", 1},
      {"code of 129 digits", repeated("2", 129), repeated("a", 129), "啊", "", 1},
      {"reading without code", "58", "lü", "绿", "", 1},
      {"reading of 513 bytes", repeated("2", 128), repeated("a", 513), "啊", "", 1},
      {"empty text", "64426", "nihao", "", "", 1},
      {"text of 257 bytes", "64426", "nihao", repeated("a", 257), "", 1},
      {"text with a line feed", "64426", "nihao", "你\n好", "", 1},
      {"text with a carriage return", "64426", "nihao", "你\r好", "", 1},
      {"text with U+001F", "64426", "nihao", "你\x1F好", "", 1},
      {"text with NUL", "64426", "nihao", std::string("你\0好", 7), "", 1},
  };
  for (const Case& c : cases) {
    EXPECT_FAILURE(memory.record(c.code, c.reading, c.text, c.context, c.strength), InputDataError::invalidRecord);
    EXPECT_EQ(memory, before) << c.name;
    if (c.strength < 1 || c.strength > 3) continue;
    EXPECT_FAILURE(memory.recordCorrection(c.code, c.reading, c.text, c.context), InputDataError::invalidRecord);
    EXPECT_EQ(memory, before) << c.name;
  }
  NineKeyChoiceMemory empty;
  EXPECT_FAILURE(empty.record("64426", "nihao", "你好", "", 0), InputDataError::invalidRecord);
  EXPECT_TRUE(empty.entries().empty());
  memory.record(repeated("2", 128), repeated("a", 128), repeated("a", 256), "", 1);
  EXPECT_EQ(memory.entries().size(), 2u);
}

TEST(NineKeyChoiceMemory, RecordingAgainMovesToTheEndAndCountsStopAtAThousand) {
  NineKeyChoiceMemory memory;
  memory.record("64426", "nihao", "你好", "", 1);
  memory.record("64426", "nihao", "拟好", "", 1);
  memory.record("64426", "nihao", "你好", "", 2);
  ASSERT_EQ(memory.entries().size(), 2u);
  EXPECT_EQ(memory.entries()[0].text, "拟好");
  EXPECT_EQ(memory.entries()[1], (Entry{"64426", "nihao", "你好", "", 3}));
  ASSERT_EQ(memory.byCode().at("64426").size(), 2u);
  EXPECT_EQ(memory.byCode().at("64426")[1].text, "你好");
  for (int i = 0; i < 400; ++i) memory.record("64426", "nihao", "你好", "", 3);
  EXPECT_EQ(memory.entries().back().count, 1000);
}

TEST(NineKeyChoiceMemory, AFullMemoryEvictsTheLeastCountedOfTheOlderEntries) {
  std::vector<Entry> entries;
  for (std::size_t n = 0; n < NineKeyChoiceMemory::capacity; ++n) entries.push_back(entryNumbered(n, 5));
  entries[100].count = 2;
  entries[200].count = 2;
  entries[3073].count = 1;  // stays among the latest 1024: never evicted
  NineKeyChoiceMemory memory(4, entries);
  memory.record("64426", "nihao", "新", "", 1);
  ASSERT_EQ(memory.entries().size(), NineKeyChoiceMemory::capacity);
  EXPECT_EQ(memory.entries()[100].text, entryNumbered(101, 5).text);  // 100 went, the oldest of the twos
  EXPECT_EQ(memory.entries()[199].text, entryNumbered(200, 2).text);
  EXPECT_EQ(memory.entries().back().text, "新");
  memory.record("64426", "nihao", "又一个", "", 1);
  EXPECT_EQ(memory.entries()[199].text, entryNumbered(201, 5).text);  // then 200
  EXPECT_EQ(memory.entries().size(), NineKeyChoiceMemory::capacity);
  const bool latestKept = std::any_of(memory.entries().begin(), memory.entries().end(),
                                      [](const Entry& e) { return e.text == entryNumbered(3073, 1).text; });
  EXPECT_TRUE(latestKept);
}

TEST(NineKeyChoiceMemory, CorrectionsLeadTheirRivalsByThree) {
  struct Case {
    std::int64_t rival;
    std::int64_t corrected;
  };
  for (const Case& c : {Case{10, 13}, Case{999, 1000}, Case{1000, 1000}, Case{0, 3}}) {
    std::vector<Entry> entries;
    if (c.rival > 0) entries.push_back({"64426", "nihao", "拟好", "我说", c.rival});
    entries.push_back({"64426", "nihao", "你好", "别处", 500});  // another context is no rival
    NineKeyChoiceMemory memory(4, entries);
    memory.recordCorrection("64426", "Ni Hao", "你好", "我说");
    const Entry& corrected = memory.entries().back();
    EXPECT_EQ(corrected, (Entry{"64426", "nihao", "你好", "我说", c.corrected})) << c.rival;
  }
  NineKeyChoiceMemory memory;
  memory.record("64426", "nihao", "你好", "", 3);
  memory.recordCorrection("64426", "nihao", "你好", "");  // its own entry counts: 3 + 3, then at least 3 + 3
  EXPECT_EQ(memory.entries().back().count, 6);
}

TEST(NineKeyChoiceMemory, BoostTakesTheBestOfFourRules) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string context;
    double boost;
  };
  const Case cases[] = {
      {"exact context", {{"64426", "nihao", "你好", "我说", 1}}, "我说", 3 * std::log(2.0)},
      {"last twelve characters",
       {{"64426", "nihao", "你好", "丙丁戊己庚辛壬癸，你好吗", 1}},
       "甲乙丙丁戊己庚辛壬癸，你好吗",
       3 * std::log(2.0)},
      {"short suffix", {{"64426", "nihao", "你好", "说", 9}}, "他说", 2.5 * std::log(10.0)},
      {"shared tail", {{"64426", "nihao", "你好", "今天的我说", 9}}, "昨天的我说", std::log(10.0) * 4 / 3},
      {"count sum beats a short shared tail", {{"64426", "nihao", "你好", "今天我说", 9}}, "昨天我说",
       1.2 * std::log(10.0)},
      {"shared tail capped at six", {{"64426", "nihao", "你好", "一二三四五六七八", 20}}, "〇二三四五六七八",
       std::min(std::log(21.0) * 6 / 3, 4.0)},
      {"count sum", {{"64426", "nihao", "你好", "甲", 1}, {"64426", "nihao", "你好", "乙", 1}}, "丙丁",
       std::min(1.2 * std::log(3.0), 4.0)},
      {"one count alone is no sum", {{"64426", "nihao", "你好", "甲", 1}}, "丙丁", 0},
      {"other text", {{"64426", "nihao", "拟好", "我说", 9}}, "我说", 0},
      {"other reading", {{"64426", "mihao", "你好", "我说", 9}}, "我说", 0},
      {"other code", {{"6442", "nihao", "你好", "我说", 9}}, "我说", 0},
      {"capped at eight", {{"64426", "nihao", "你好", "我说", 1000}}, "我说", 8},
  };
  for (const Case& c : cases) {
    NineKeyChoiceMemory memory(4, c.entries);
    EXPECT_NEAR(memory.boost("64426", "ni hao", "你好", c.context), c.boost, 1e-9) << c.name;
  }
}

TEST(NineKeyChoiceMemory, ResetForgetsTheTextUnderEveryCodeOfItsReading) {
  NineKeyChoiceMemory memory(4, {{"64426", "nihao", "你好", "我说", 3},
                                 {"64423", "nihao", "你好", "", 2},
                                 {"64426", "nihao", "拟好", "", 2},
                                 {"6442", "nihao", "你好", "", 2},
                                 {"64426", "mihao", "你好", "", 1}});
  memory.reset("你好", "ni'hao");  // "mihao" is 64426 as well
  ASSERT_EQ(memory.entries().size(), 1u);
  EXPECT_EQ(memory.entries()[0].text, "拟好");
  EXPECT_EQ(memory.byCode().size(), 1u);
  memory.reset("拟好", "lü");  // a reading without code forgets nothing
  EXPECT_EQ(memory.entries().size(), 1u);
}

TEST(NineKeyChoiceMemory, ValidationFollowsTheVersion) {
  struct Case {
    const char* name;
    int version;
    Entry entry;
    std::optional<InputDataError> error;
  };
  const Case cases[] = {
      {"version 0", 0, entryNumbered(0, 1), InputDataError::incompatibleSchema},
      {"version 5", 5, entryNumbered(0, 1), InputDataError::incompatibleSchema},
      {"count 0", 4, entryNumbered(0, 0), InputDataError::invalidRecord},
      {"count 1001", 4, entryNumbered(0, 1001), InputDataError::invalidRecord},
      {"version 1 code of 24", 1, {repeated("2", 24), repeated("a", 24), "啊", "", 1}, std::nullopt},
      {"version 1 code of 25", 1, {repeated("2", 25), repeated("a", 25), "啊", "", 1}, InputDataError::invalidRecord},
      {"version 2 code of 128", 2, {repeated("2", 128), repeated("a", 128), "啊", "", 1}, std::nullopt},
      {"version 1 context of 5", 1, {"64426", "nihao", "你好", "一二三四五", 1}, InputDataError::invalidRecord},
      {"version 2 context of 12", 2, {"64426", "nihao", "你好", repeated("字", 12), 1}, std::nullopt},
      {"version 4 context of 13", 4, {"64426", "nihao", "你好", repeated("字", 13), 1}, InputDataError::invalidRecord},
      {"version 2 two edits", 2, {"6442", "nihao", "你好", "", 1}, std::nullopt},    // one deletion
      {"version 2 swap and replace", 2, {"46423", "nihao", "你好", "", 1}, InputDataError::invalidRecord},
      {"version 3 two edits", 3, {"46423", "nihao", "你好", "", 1}, std::nullopt},
      {"version 4 three edits", 4, {"46433", "nihao", "你好", "", 1}, InputDataError::invalidRecord},
      {"reading in capitals", 4, {"64426", "NIHAO", "你好", "", 1}, std::nullopt},
      {"context is not checked further", 4, {"64426", "nihao", "你好", "。！", 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NineKeyChoiceMemory memory(c.version, {c.entry});
    if (c.error) {
      InputDataError expected = *c.error;
      EXPECT_FAILURE(memory.validate(), expected);
    } else {
      EXPECT_NO_THROW(memory.validate());
    }
  }
  const Entry same = entryNumbered(0, 1);
  EXPECT_FAILURE(NineKeyChoiceMemory(4, {same, {same.code, same.reading, same.text, same.context, 7}}).validate(),
                 InputDataError::invalidRecord);
  std::vector<Entry> many;
  for (std::size_t n = 0; n < 513; ++n) many.push_back(entryNumbered(n, 1));
  EXPECT_FAILURE(NineKeyChoiceMemory(1, many).validate(), InputDataError::incompatibleSchema);
  many.pop_back();
  EXPECT_NO_THROW(NineKeyChoiceMemory(1, many).validate());
}

TEST(NineKeyChoiceMemory, MigrationValidatesUnderBothVersions) {
  const Entry oneEdit{"64423", "nihao", "你好", "", 2};
  const NineKeyChoiceMemory migrated = NineKeyChoiceMemory(1, {oneEdit}).migrated();
  EXPECT_EQ(migrated, NineKeyChoiceMemory(4, {oneEdit}));
  EXPECT_EQ(migrated.byCode().at("64423").size(), 1u);
  // A version-3 entry two keypad edits away stays valid under 4.
  EXPECT_NO_THROW(NineKeyChoiceMemory(3, {{"46423", "nihao", "你好", "", 1}}).migrated());
  EXPECT_FAILURE(NineKeyChoiceMemory(1, {{"64426", "nihao", "你好", "一二三四五", 1}}).migrated(),
                 InputDataError::invalidRecord);
}

TEST(NineKeyChoiceMemory, JsonRecordRoundTrips) {
  NineKeyChoiceMemory memory;
  memory.record("64426", "ni hao", "你好", "我说", 2);
  memory.record("94", "wo", "我", "", 1);
  const std::string text = memory.encoded();
  EXPECT_EQ(NineKeyChoiceMemory::decoded(text), memory);
  EXPECT_EQ(NineKeyChoiceMemory::decoded(
                R"({"entries":[{"count":2,"text":"你好","extra":1,"reading":"nihao","context":"","code":"64426"}],)"
                R"("version":4,"note":"x"})"),
            NineKeyChoiceMemory(4, {{"64426", "nihao", "你好", "", 2}}));
}

TEST(NineKeyChoiceMemory, DecodingIsStrict) {
  const std::string entry = R"({"code":"64426","reading":"nihao","text":"你好","context":"","count":0})";
  const NineKeyChoiceMemory zero = NineKeyChoiceMemory::decoded(R"({"version":4,"entries":[)" + entry + "]}");
  EXPECT_FAILURE(zero.validate(), InputDataError::invalidRecord);

  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(R"({"version":5,"entries":[]})"), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(R"({"version":0,"entries":[]})"), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(R"({"version":-1,"entries":[]})"), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(R"({"version":4294967300,"entries":[]})"),
                 InputDataError::incompatibleSchema);  // no 32-bit wrap to 4
  // The version is read first: an unknown one fails before a broken list is looked at.
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(R"({"version":5,"entries":7})"), InputDataError::incompatibleSchema);
  std::string many = R"({"version":1,"entries":[)";
  for (int i = 0; i < 513; ++i) many += (i ? "," : "") + entry;
  many += "]}";
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(many), InputDataError::incompatibleSchema);

  struct Case {
    const char* text;
    json::JsonError error;
  };
  for (const Case& c : {
           Case{R"({"entries":[]})", json::JsonError::missingKey},
           Case{R"({"version":4})", json::JsonError::missingKey},
           Case{R"({"version":"4","entries":[]})", json::JsonError::wrongType},
           Case{R"({"version":4.5,"entries":[]})", json::JsonError::invalidValue},
           Case{R"({"version":4,"entries":{}})", json::JsonError::wrongType},
           Case{R"({"version":4,"entries":[{"code":"64426","reading":"nihao","text":"你好","count":1}]})",
                json::JsonError::missingKey},
           Case{R"({"version":4,"entries":[{"code":"64426","reading":"nihao","text":"你好","context":"","count":1.5}]})",
                json::JsonError::invalidValue},
           Case{R"({"version":4,"entries":[{"code":64426,"reading":"nihao","text":"你好","context":"","count":1}]})",
                json::JsonError::wrongType},
           Case{R"({"version":4,"entries":[7]})", json::JsonError::wrongType},
           Case{R"([])", json::JsonError::wrongType},
           Case{R"({"version":4,"entries":[]} x)", json::JsonError::malformed},
       }) {
    EXPECT_FAILURE(NineKeyChoiceMemory::decoded(c.text), c.error);
  }
  EXPECT_FAILURE(NineKeyChoiceMemory::decoded(std::string(NineKeyChoiceMemory::maximumBytes + 1, ' ')),
                 InputDataError::oversized);
}

}  // namespace
}  // namespace quillix
