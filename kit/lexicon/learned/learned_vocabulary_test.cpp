#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/lexicon/learned/learned_vocabulary_projection.h"
#include "kit/lexicon/learned/learned_vocabulary_reader.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

const LearningCapacityProfile& profile() { return LearningCapacityProfiles::expanded10000(); }

struct Listed {
  std::string reading;
  std::string text;
  std::uint64_t frequency;
  friend bool operator==(const Listed&, const Listed&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Listed& row) {
    return out << row.reading << "/" << row.text << "/" << row.frequency;
  }
};

std::vector<Listed> listed(const std::vector<LearningEntry>& rows) {
  std::vector<Listed> result;
  for (const auto& row : rows) result.push_back({row.reading, row.text, row.frequency()});
  return result;
}

// The words every case starts from: used ones, a pinned one without use, a
// deleted pinned one and a live one that was never used.
LearningModel everyKindOfWord() {
  LearningModel model(profile());
  model.setDeviceCount("ni hao", "你好", "a", 2);
  model.setDeviceCount("ni hao", "你好", "b", 3);
  model.setDeviceCount("ni", "泥", "a", 5);
  model.setDeviceCount("ai", "爱", "a", 5);
  model.setDeviceCount("xin", "HAO的", "a", 1);
  model.setDeviceCount("hen", "很", "a", 600'000'000);
  model.setDeviceCount("hen", "很", "b", 600'000'000);
  model.setDeviceCount("da", "大", "a", 1'000'000'000);
  model.setPinned("ding", "钉", true, "a");
  model.setPinned("shan", "删", true, "a");
  model.remove(LearningEntry::idOf("shan", "删"));
  model.setDeviceCount("kong", "空", "a", 0);
  return model;
}

Bytes archiveOf(const LearningModel& model) { return model.exported(); }

Bytes otherSchema(const Bytes& archive) {
  auto value = json::parse(archive);
  value["schemaID"] = "another_schema";
  const auto text = json::write(value);
  return Bytes(text.begin(), text.end());
}

TEST(LearnedVocabularyProjection, ListsLiveUsedOrPinnedWordsByFrequencyThenId) {
  const auto rows = LearnedVocabularyProjection::rows(archiveOf(everyKindOfWord()), std::nullopt, "", profile());
  // Above the ceiling the frequency is the ceiling, so "da" sorts before
  // "hen"; "ai" sorts before "ni" on equal use.
  const std::vector<Listed> expected = {
      {"da", "大", 1'000'000'000}, {"hen", "很", 1'000'000'000}, {"ai", "爱", 5}, {"ni", "泥", 5},
      {"ni hao", "你好", 5},       {"xin", "HAO的", 1},          {"ding", "钉", 0},
  };
  EXPECT_EQ(listed(rows), expected);
  EXPECT_TRUE(LearnedVocabularyProjection::rows(std::nullopt, std::nullopt, "", profile()).empty());
}

TEST(LearnedVocabularyProjection, AQueryIsTrimmedAndMatchesTextOrReadingIgnoringCase) {
  const auto archive = archiveOf(everyKindOfWord());
  struct Case {
    const char* query;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {" hao\n", {"你好", "HAO的"}},
      {"\u3000Hao\t", {"你好", "HAO的"}},
      {"hao的", {"HAO的"}},
      {"i ha", {"你好"}},
      {"钉", {"钉"}},
      {"删", {}},
      {"zzz", {}},
      {"", {"大", "很", "爱", "泥", "你好", "HAO的", "钉"}},
      {"   ", {"大", "很", "爱", "泥", "你好", "HAO的", "钉"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const auto& row : LearnedVocabularyProjection::rows(archive, std::nullopt, c.query, profile())) {
      texts.push_back(row.text);
    }
    EXPECT_EQ(texts, c.texts) << "query \"" << c.query << "\"";
  }
}

TEST(LearnedVocabularyProjection, TheCheckpointMergesAfterTheSharedData) {
  LearningModel shared(profile());
  shared.setDeviceCount("ni hao", "你好", "a", 2);
  shared.setDeviceCount("ta", "他", "a", 1);
  LearningModel checkpoint(profile());
  checkpoint.setDeviceCount("ni hao", "你好", "b", 4);
  checkpoint.forget("ta", "他", 0, "b");
  const auto rows = LearnedVocabularyProjection::rows(archiveOf(shared), archiveOf(checkpoint), "", profile());
  EXPECT_EQ(listed(rows), (std::vector<Listed>{{"ni hao", "你好", 6}}));

  EXPECT_FAILURE(LearnedVocabularyProjection::rows(archiveOf(shared), otherSchema(archiveOf(checkpoint)), "", profile()),
                 InputDataError::incompatibleSchema);
}

class LearnedVocabularyReading : public ::testing::Test {
 protected:
  void writeEpoch(const std::string& text) {
    std::filesystem::create_directories(shared);
    std::ofstream(shared / PersonalDataEpoch::fileName, std::ios::binary | std::ios::trunc) << text;
  }
  void writeSnapshot(const Bytes& bytes) {
    std::filesystem::create_directories(shared);
    std::ofstream out(shared / SharedLearningSnapshot::fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  testing::TemporaryHome home;
  std::filesystem::path shared = home.root() / "Shared";
};

TEST_F(LearnedVocabularyReading, AnEmptyFolderGivesNoRowsUntilAnEpochAppears) {
  const auto result = LearnedVocabularyReader::read(shared);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_FALSE(result.published);
  EXPECT_NO_THROW(result.requireCurrent());
  writeEpoch("0F0E0D0C-0B0A-4908-8706-050403020100");
  EXPECT_FAILURE(result.requireCurrent(), InputDataError::invalidRecord);
}

TEST_F(LearnedVocabularyReading, APublishedSnapshotIsListedUnderItsEpoch) {
  writeEpoch("00000000-0000-4000-8000-000000000001");
  writeSnapshot(archiveOf(everyKindOfWord()));
  const auto result = LearnedVocabularyReader::read(shared);
  EXPECT_TRUE(result.published);
  EXPECT_EQ(result.rows.size(), 7u);
  EXPECT_NO_THROW(result.requireCurrent());
  writeEpoch("00000000-0000-4000-8000-000000000002");
  EXPECT_FAILURE(result.requireCurrent(), InputDataError::invalidRecord);
}

TEST_F(LearnedVocabularyReading, AResetDuringTheReadFailsItWithoutRows) {
  writeEpoch("00000000-0000-4000-8000-000000000001");
  writeSnapshot(archiveOf(everyKindOfWord()));
  EXPECT_FAILURE(LearnedVocabularyReader::read(shared, [&] { writeEpoch("00000000-0000-4000-8000-000000000002"); }),
                 InputDataError::invalidRecord);
  // The first epoch file appearing mid-read is a reset too.
  std::filesystem::remove(shared / PersonalDataEpoch::fileName);
  EXPECT_FAILURE(LearnedVocabularyReader::read(shared, [&] { writeEpoch("00000000-0000-4000-8000-000000000003"); }),
                 InputDataError::invalidRecord);
}

TEST_F(LearnedVocabularyReading, ADamagedOrOversizedSnapshotFailsTheReadAndStaysAsItWas) {
  writeSnapshot(otherSchema(archiveOf(everyKindOfWord())));
  EXPECT_FAILURE(LearnedVocabularyReader::read(shared), InputDataError::incompatibleSchema);
  writeSnapshot(Bytes(SharedLearningSnapshot::byteLimit + 1, ' '));
  EXPECT_FAILURE(LearnedVocabularyReader::read(shared), InputDataError::oversized);
  EXPECT_EQ(std::filesystem::file_size(shared / SharedLearningSnapshot::fileName), SharedLearningSnapshot::byteLimit + 1);
}

}  // namespace
}  // namespace quillix
