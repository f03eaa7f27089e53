#include "kit/learning/model/learning_entry.h"

#include <gtest/gtest.h>

#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

LearningEntry word(std::string reading = "ni hao", std::string text = "你好") {
  LearningEntry entry;
  entry.reading = std::move(reading);
  entry.text = std::move(text);
  return entry;
}

std::map<std::string, std::uint64_t> devices(std::size_t count) {
  std::map<std::string, std::uint64_t> counts;
  for (std::size_t i = 0; i < count; ++i) counts["device-" + std::to_string(i)] = 1;
  return counts;
}

TEST(LogicalVersion, OrdersBySequenceThenDevice) {
  EXPECT_LT((LogicalVersion{6, "z"}), (LogicalVersion{7, "a"}));
  EXPECT_LT((LogicalVersion{7, "a"}), (LogicalVersion{7, "b"}));
  EXPECT_LT((LogicalVersion{7, ""}), (LogicalVersion{7, "a"}));
  EXPECT_EQ((LogicalVersion{7, "a"}), (LogicalVersion{7, "a"}));
  EXPECT_GE((LogicalVersion{7, "a"}), (LogicalVersion{7, "a"}));
  // Canonically equivalent device texts are one device.
  EXPECT_EQ((LogicalVersion{1, "e\xCC\x81"}), (LogicalVersion{1, "\xC3\xA9"}));
}

TEST(LearningEntry, IdIsReadingSeparatorText) {
  EXPECT_EQ(word().id(), "ni hao\x1F你好");
  // Naming a word lower-cases the reading and composes the text.
  auto fresh = LearningEntry::fresh("Ni Hao", "Cafe\xCC\x81");
  EXPECT_EQ(fresh.id(), "ni hao\x1F" "Caf\xC3\xA9");
  EXPECT_EQ(fresh.generation, 0u);
  EXPECT_FALSE(fresh.deleted);
  EXPECT_TRUE(fresh.counts.empty());
  EXPECT_EQ(fresh.pinVersion, (LogicalVersion{0, ""}));
}

TEST(LearningEntry, ValidationRules) {
  struct Case {
    const char* name;
    LearningEntry entry;
    bool valid;
  };
  auto with = [](auto change) {
    LearningEntry entry = word();
    change(entry);
    return entry;
  };
  const Case cases[] = {
      {"plain", word(), true},
      {"reading of 128 bytes", word(std::string(128, 'a')), true},
      {"reading of 129 bytes", word(std::string(129, 'a')), false},
      {"empty reading", word(""), false},
      {"apostrophe", word("ni'hao"), true},
      {"upper case", word("NiHao"), true},
      {"digit", word("ni3"), false},
      {"tone mark", word("n\xC7\x90"), false},
      {"hyphen", word("ni-hao"), false},
      {"CR LF", word("ni\r\nhao"), false},
      {"text of 1024 bytes", word("a", std::string(1024, 'x')), true},
      {"text of 1025 bytes", word("a", std::string(1025, 'x')), false},
      {"text that composes to 3,072 bytes", word("a", testing::textGrowingUnderComposition()), false},
      {"decomposed text of 1,023 bytes", word("a", testing::repeated("e\xCC\x81", 341)), true},
      {"decomposed text of 1,026 bytes composing to 684", word("a", testing::repeated("e\xCC\x81", 342)), false},
      {"empty text", word("a", ""), false},
      {"tab in text", word("a", "x\ty"), false},
      {"separator in text", word("a", "x\x1Fy"), false},
      {"line feed in text", word("a", "x\ny"), false},
      {"NUL in text", word("a", std::string("x\0y", 3)), false},
      {"count at the cap", with([](auto& e) { e.counts["a"] = 1'000'000'000; }), true},
      {"count above the cap", with([](auto& e) { e.counts["a"] = 1'000'000'001; }), false},
      {"64 devices", with([](auto& e) { e.counts = devices(64); }), true},
      {"65 devices", with([](auto& e) { e.counts = devices(65); }), false},
      {"empty device", with([](auto& e) { e.counts[""] = 1; }), false},
      {"device of 129 bytes", with([](auto& e) { e.counts[std::string(129, 'd')] = 1; }), false},
      {"empty pin device", with([](auto& e) { e.pinVersion = {3, ""}; }), true},
      {"text that is no UTF-8", word("a", "\xFF"), false},
      {"device that is no UTF-8", with([](auto& e) { e.counts["\xC3"] = 1; }), false},
      {"pin device of 129 bytes", with([](auto& e) { e.pinVersion = {3, std::string(129, 'd')}; }), false},
      {"pin device not UTF-8", with([](auto& e) { e.pinVersion = {3, "\xC0\xAF"}; }), false},
  };
  for (const auto& c : cases) {
    if (c.valid) {
      EXPECT_NO_THROW(c.entry.validate()) << c.name;
    } else {
      EXPECT_FAILURE(c.entry.validate(), InputDataError::invalidRecord);
    }
  }
}

TEST(LearningEntry, HigherGenerationWinsWhole) {
  LearningEntry old = word();
  old.generation = 3;
  old.counts = {{"a", 900}, {"b", 5}};
  LearningEntry newer = word();
  newer.generation = 5;
  newer.deleted = true;
  newer.counts = {{"a", 1}};
  for (const auto& merged : {old.merging(newer), newer.merging(old)}) {
    EXPECT_EQ(merged.generation, 5u);
    EXPECT_TRUE(merged.deleted);
    EXPECT_EQ(merged.counts, (std::map<std::string, std::uint64_t>{{"a", 1}}));
  }
}

TEST(LearningEntry, EqualGenerationsUniteCountsAndDeletion) {
  LearningEntry held = word();
  held.counts = {{"a", 4}, {"b", 1}};
  LearningEntry incoming = word();
  incoming.deleted = true;
  incoming.counts = {{"a", 2}, {"c", 7}};
  auto merged = held.merging(incoming);
  EXPECT_TRUE(merged.deleted);
  EXPECT_EQ(merged.counts, (std::map<std::string, std::uint64_t>{{"a", 4}, {"b", 1}, {"c", 7}}));

  held.counts = devices(40);
  incoming.counts.clear();
  for (int i = 0; i < 25; ++i) incoming.counts["other-" + std::to_string(i)] = 1;
  EXPECT_FAILURE(held.merging(incoming), InputDataError::invalidRecord);
}

TEST(LearningEntry, PinFollowsTheGreaterPinVersion) {
  LearningEntry a = word();
  a.pinned = true;
  a.pinVersion = {7, "device a"};
  LearningEntry b = word();
  b.pinned = false;
  b.pinVersion = {7, "device b"};
  EXPECT_FALSE(a.merging(b).pinned);
  EXPECT_EQ(a.merging(b).pinVersion, b.pinVersion);
  EXPECT_FALSE(b.merging(a).pinned);

  // On a tie the receiver's pin stays, whatever the other copy says.
  LearningEntry c = word();
  c.pinVersion = {7, "device a"};
  EXPECT_TRUE(a.merging(c).pinned);
  EXPECT_FALSE(c.merging(a).pinned);

  // The pin is decided apart from the generation.
  c.generation = 9;
  c.pinVersion = {6, "z"};
  EXPECT_TRUE(a.merging(c).pinned);
  EXPECT_EQ(a.merging(c).generation, 9u);
}

TEST(LearningEntry, MergeRefusesInvalidOrDifferentWords) {
  EXPECT_FAILURE(word().merging(word("ni hao", "拟好")), InputDataError::invalidRecord);
  EXPECT_FAILURE(word().merging(word("ni3")), InputDataError::invalidRecord);
  EXPECT_FAILURE(word("").merging(word()), InputDataError::invalidRecord);
  // Canonically equal ids are the same word.
  EXPECT_NO_THROW(word("a", "Caf\xC3\xA9").merging(word("a", "Cafe\xCC\x81")));
}

TEST(LearningEntry, FrequencySaturates) {
  LearningEntry entry = word();
  EXPECT_EQ(entry.frequency(), 0u);
  entry.counts = {{"a", 2}, {"b", 3}};
  EXPECT_EQ(entry.frequency(), 5u);
  entry.counts = {{"a", 600'000'000}, {"b", 600'000'000}};
  EXPECT_EQ(entry.frequency(), 1'000'000'000u);
  entry.counts = {{"a", UINT64_MAX}, {"b", UINT64_MAX}};
  EXPECT_EQ(entry.frequency(), 1'000'000'000u);
}

TEST(LearningEntry, ValidIds) {
  EXPECT_TRUE(LearningEntry::isValidId("ni hao\x1F你好"));
  EXPECT_FALSE(LearningEntry::isValidId("ni hao你好"));
  EXPECT_FALSE(LearningEntry::isValidId("\x1F你好"));
  EXPECT_FALSE(LearningEntry::isValidId("ni\x1F"));
  EXPECT_FALSE(LearningEntry::isValidId("ni\x1F你\x1F好"));
}

}  // namespace
}  // namespace quillix
