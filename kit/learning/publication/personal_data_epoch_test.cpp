#include "kit/learning/publication/personal_data_epoch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/learning/input_data_error.h"
#include "platform/files/file_io.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

struct EpochCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::optional<std::string> after;
  bool passes;
};

void PrintTo(const EpochCase& c, std::ostream* out) { *out << c.name; }

class PersonalDataEpochGuard : public ::testing::TestWithParam<EpochCase> {
 protected:
  void place(const std::optional<std::string>& content) {
    fs::remove_all(folder / PersonalDataEpoch::fileName);
    if (content) files::writeAtomically(folder / PersonalDataEpoch::fileName, viewOf(*content));
  }

  testing::TemporaryHome home;
  fs::path folder = home.root();
};

const std::string tooLarge(PersonalDataEpoch::byteLimit + 1, 'A');
const std::string largest(PersonalDataEpoch::byteLimit, 'A');

TEST_P(PersonalDataEpochGuard, ComparesTheFileByteForByte) {
  place(GetParam().before);
  PersonalDataEpoch epoch(folder);
  EXPECT_EQ(epoch.file(), folder / "privacy-reset-generation-v1.txt");
  place(GetParam().after);
  if (GetParam().passes) {
    epoch.requireCurrent();
  } else {
    EXPECT_FAILURE(epoch.requireCurrent(), InputDataError::invalidRecord);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonalDataEpochGuard,
    ::testing::Values(EpochCase{"NoFileBeforeOrAfter", std::nullopt, std::nullopt, true},
                      EpochCase{"CreatedLater", std::nullopt, "X", false},
                      EpochCase{"RemovedLater", "X", std::nullopt, false},
                      EpochCase{"SameBytes", "X", "X", true},
                      EpochCase{"TrailingLineFeedAdded", "X", "X\n", false},
                      EpochCase{"OtherEpoch", "A", "B", false},
                      EpochCase{"EmptyFileIsPresent", "", std::nullopt, false},
                      EpochCase{"LargestFileIsRead", largest, largest + "", true},
                      EpochCase{"LargestFileChanged", largest, std::string(largest.size(), 'B'), false},
                      // Too large to be an epoch: read as no file.
                      EpochCase{"OversizedCountsAsAbsent", std::nullopt, tooLarge, true},
                      EpochCase{"OversizedReplacedByEpoch", tooLarge, "X", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PersonalDataEpochRead, UnreadableFileCountsAsAbsent) {
  testing::TemporaryHome home;
  fs::create_directory(home.root() / PersonalDataEpoch::fileName);
  PersonalDataEpoch epoch(home.root());
  EXPECT_FALSE(epoch.captured());
  fs::remove(home.root() / PersonalDataEpoch::fileName);
  epoch.requireCurrent();
  EXPECT_FALSE(PersonalDataEpoch(home.root() / "missing-folder").captured());
}

}  // namespace
}  // namespace quillix
