#include "text/reading_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace quillix::bridge {
namespace {

struct ReadingCase {
  std::string input;
  std::string key;
};

class NormalizedReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(NormalizedReading, GivesTheLearnedPreferenceKey) { EXPECT_EQ(normalized_reading(GetParam().input), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizedReading,
    ::testing::Values(ReadingCase{"ni'hao", "nihao"}, ReadingCase{"ni hao", "nihao"}, ReadingCase{"ni  ''hao ", "nihao"},
                      ReadingCase{"lue", "lve"}, ReadingCase{"nue", "nve"}, ReadingCase{"lue nue", "lvenve"},
                      ReadingCase{"nuelue", "nuelue"}, ReadingCase{"blue", "blue"}, ReadingCase{"", ""},
                      ReadingCase{"Ni", ""}, ReadingCase{"ni3", ""}, ReadingCase{"ni\thao", ""},
                      ReadingCase{"n\xC3\xBC", ""}));

class SyllableReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(SyllableReading, GivesLibrimesKeyOrNothing) { EXPECT_EQ(syllable_reading(GetParam().input), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SyllableReading,
    ::testing::Values(ReadingCase{"ni hao", "ni hao"}, ReadingCase{"ni'hao", "ni hao"}, ReadingCase{" ni  ''hao ", "ni hao"},
                      ReadingCase{"lue nue", "lve nve"}, ReadingCase{"n", "n"}, ReadingCase{"ng", "ng"},
                      ReadingCase{"hm", "hm"}, ReadingCase{"m'sha", "m sha"}, ReadingCase{"msha", ""},
                      ReadingCase{"nihao", ""}, ReadingCase{"ni hoa", ""},
                      ReadingCase{"", ""}, ReadingCase{"Ni hao", ""}, ReadingCase{"ni\thao", ""}));

}  // namespace
}  // namespace quillix::bridge
