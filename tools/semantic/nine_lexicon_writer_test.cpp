#include "nine_lexicon_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nine_lexicon_source.h"
#include "semantic_build_error.h"
#include "testing/expect_failure.h"

namespace quillix::semantic {
namespace {

std::vector<std::pair<std::string, std::uint32_t>> pairsOf(const std::vector<NineLexiconRecord>& records) {
  std::vector<std::pair<std::string, std::uint32_t>> pairs;
  for (const NineLexiconRecord& record : records) pairs.emplace_back(record.code, record.frequency);
  return pairs;
}

std::vector<NineLexiconRecord> recordsOf(const std::string& rows, std::size_t most = 300000) {
  std::istringstream dictionary("# a comment\n---\nname: test\n...\n\n" + rows);
  return nineLexiconRecords(dictionary, most);
}

TEST(NineLexiconWriter, WritesLittleEndianRecordsInKeyOrder) {
  const Bytes bytes = nineLexiconBytes({{"64426", 5}, {"2", 0x01020304}});
  const Bytes expected = {
      'Q', 'X', '9', 'L', 'E', 'X', '0', '1', 2, 0, 0, 0, 12, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0x40, 0x00, 0x04, 0x03, 0x02, 0x01,     // "2": 1 << 54
      0x84, 0x44, 0, 0, 0, 0, 0x40, 0x01, 0x05, 0, 0, 0,        // "64426": 0x140000000004484
  };
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(nineLexiconBytes({}).size(), 16u);
}

TEST(NineLexiconWriter, RefusesWhatTheFormatCannotHold) {
  for (const char* code : {"", "1", "2a", "2222222222222222222"}) {
    EXPECT_FAILURE(nineLexiconBytes({{code, 1}}), SemanticBuildError::invalidCode);
  }
  EXPECT_FAILURE(nineLexiconBytes(std::vector<NineLexiconRecord>(300001, {"2", 1})),
                 SemanticBuildError::tooManyRecords);
}

TEST(NineLexiconSource, SumsTheWeightsOfEachCode) {
  const std::string rows =
      "你好\tni hao\t100\n"
      "拟好\tni hao\t20\n"
      "蜜蜂\tmi feng\t7\n"
      "略\tlve\t3\n"
      "绿\tlü\t9\n"         // no keypad code
      "零\tling\t0\n"       // no weight: left out
      "长\tzhang\n"         // a row without weight weighs 0
      "长长长长长长长长长长\tchangchangchangchang\t5\n"  // 20 digits: no key
      "# 注释\tignored\t1\n";
  EXPECT_EQ(pairsOf(recordsOf(rows)),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"583", 3}, {"643364", 7}, {"64426", 120}}));
}

TEST(NineLexiconSource, SaturatesAndKeepsTheHeaviestCodes) {
  // ni and mi share the code 64.
  EXPECT_EQ(pairsOf(recordsOf("甲\tni\t4294967290\n乙\tni\t10\n丙\tmi\t99999999999\n")),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"64", 4294967295u}}));
  // The two heaviest stay, a tie going to the smaller code.
  EXPECT_EQ(pairsOf(recordsOf("甲\tde\t5\n乙\tle\t9\n丙\tba\t5\n丁\two\t1\n", 2)),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"53", 9}, {"22", 5}}));
}

TEST(NineLexiconSource, RefusesBrokenRows) {
  for (const char* rows : {"你好\n", "你好\t\t3\n", "你好\tni hao\t-3\n", "你好\tni hao\t3x\n", "你好\tni hao\t\n"}) {
    EXPECT_FAILURE(recordsOf(rows), SemanticBuildError::malformedSource);
  }
}

}  // namespace
}  // namespace quillix::semantic
