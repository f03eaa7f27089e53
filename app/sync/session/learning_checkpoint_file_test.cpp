#include "app/sync/session/learning_checkpoint_file.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/learning/input_data_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;

// A checkpoint of `count` entries, each about 95 bytes of JSON.
LearningDeltaCheckpoint checkpointOf(std::size_t count) {
  LearningDeltaCheckpoint checkpoint;
  checkpoint.group = encoding::Uuid::random();
  checkpoint.epoch = 3;
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes digest = crypto::sha256(bytesOf(std::to_string(i)));
    checkpoint.entries.emplace(encoding::base64(digest), digest);
  }
  return checkpoint;
}

class LearningCheckpointFileTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  LearningCheckpointFile file{home.root() / "learning-delta-checkpoint-v2.json"};
};

TEST_F(LearningCheckpointFileTest, WrittenPrivatelyAndReadBack) {
  const auto checkpoint = checkpointOf(3);
  file.write(checkpoint);
  EXPECT_EQ(fs::status(file.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::optional<LearningDeltaCheckpoint> held;
  file.load(held);
  EXPECT_EQ(held, checkpoint);
}

TEST_F(LearningCheckpointFileTest, OneOverTheLimitIsNeverWritten) {
  const auto kept = checkpointOf(1);
  file.write(kept);
  const auto oversized = checkpointOf(23'000);
  ASSERT_GT(json::write(oversized.toJson()).size(), LearningCheckpointFile::kLimit);
  EXPECT_FAILURE(file.write(oversized), InputDataError::oversized);
  std::optional<LearningDeltaCheckpoint> held;
  file.load(held);
  EXPECT_EQ(held, kept);
}

// What a load leaves of the checkpoint held before it.
TEST_F(LearningCheckpointFileTest, LoadKeepsOrReplacesWhatIsHeld) {
  const auto before = checkpointOf(2);
  const auto stored = checkpointOf(4);
  struct Case {
    const char* name;
    std::optional<Bytes> content;  // none: no file
    std::optional<LearningDeltaCheckpoint> expected;
  };
  const Case cases[] = {
      {"NoFile", std::nullopt, before},
      {"OneByteOverTheLimit", Bytes(LearningCheckpointFile::kLimit + 1, ' '), before},
      {"UndecodableAtTheLimit", Bytes(LearningCheckpointFile::kLimit, ' '), std::nullopt},
      {"Undecodable", bytesOf("{\"version\":"), std::nullopt},
      {"AnotherRecord", bytesOf("[]"), std::nullopt},
      {"Decodable", bytesOf(json::write(stored.toJson())), stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file.path);
    if (c.content) files::writeAtomically(file.path, *c.content);
    std::optional<LearningDeltaCheckpoint> held = before;
    file.load(held);
    EXPECT_EQ(held, c.expected);
  }
}

// A link in place of the file is never read through: the load sets the
// link itself aside and holds no checkpoint, so the next publication is whole.
TEST_F(LearningCheckpointFileTest, ALinkInPlaceOfTheFileIsSetAsideAndHoldsNothing) {
  const fs::path elsewhere = home.root() / "elsewhere.json";
  LearningCheckpointFile(elsewhere).write(checkpointOf(2));
  fs::create_symlink(elsewhere, file.path);
  std::optional<LearningDeltaCheckpoint> held = checkpointOf(1);
  file.load(held);
  EXPECT_EQ(held, std::nullopt);
  EXPECT_EQ(fs::read_symlink(file.path.string() + ".link"), elsewhere);
  const auto written = checkpointOf(3);
  file.write(written);
  file.load(held);
  EXPECT_EQ(held, written);
}

}  // namespace
}  // namespace quillix::sync
