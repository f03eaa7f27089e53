#include "kit/lexicon/nine_key/nine_key_lexicon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/learning/input_data_error.h"
#include "nine_lexicon_writer.h"
#include "platform/files/file_error.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using semantic::NineLexiconRecord;
using Completions = std::vector<NineKeyLexicon::Completion>;
using Alternatives = std::vector<NineKeyLexicon::Alternative>;

class NineKeyLexiconTest : public ::testing::Test {
 protected:
  fs::path place(ByteView bytes) {
    fs::path path = home.root() / ("lexicon-" + std::to_string(++files) + ".bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  NineKeyLexicon lexiconOf(std::vector<NineLexiconRecord> records) {
    return NineKeyLexicon(place(semantic::nineLexiconBytes(std::move(records))));
  }
  // The header of a file with `count` records and the given record size.
  static Bytes header(std::uint32_t count, std::uint32_t recordSize) {
    Bytes bytes = bytesOf("QX9LEX01");
    for (std::uint32_t value : {count, recordSize}) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
  }

  testing::TemporaryHome home;
  int files = 0;
};

TEST_F(NineKeyLexiconTest, CodeKeysSortByLengthThenDigits) {
  EXPECT_EQ(NineKeyLexicon::key("2"), std::uint64_t{1} << 54);
  EXPECT_EQ(NineKeyLexicon::key("9"), (std::uint64_t{1} << 54) + 7);
  EXPECT_EQ(NineKeyLexicon::key("22"), std::uint64_t{2} << 54);
  EXPECT_EQ(NineKeyLexicon::key("64426"), 0x140000000004484u);
  EXPECT_EQ(NineKeyLexicon::key(std::string(18, '9')), (std::uint64_t{18} << 54) | ((std::uint64_t{1} << 54) - 1));
  for (const char* none : {"", "1", "2a", "0"}) EXPECT_EQ(NineKeyLexicon::key(none), std::nullopt) << none;
  EXPECT_EQ(NineKeyLexicon::key(std::string(19, '2')), std::nullopt);
  for (const std::string& code : std::vector<std::string>{"2", "9", "64426", "23456789", std::string(18, '9'), std::string(18, '2')}) {
    EXPECT_EQ(NineKeyLexicon::code(*NineKeyLexicon::key(code)), code);
  }
  EXPECT_LT(*NineKeyLexicon::key("99"), *NineKeyLexicon::key("222"));
}

TEST_F(NineKeyLexiconTest, HeadersOutOfRuleAreRefused) {
  Bytes valid = header(1, 12);
  valid.resize(28, 0);
  EXPECT_NO_THROW(NineKeyLexicon{place(valid)});

  Bytes fifteen = header(0, 12);
  fifteen.pop_back();
  EXPECT_FAILURE(NineKeyLexicon{place(fifteen)}, InputDataError::invalidRecord);
  EXPECT_FAILURE(NineKeyLexicon{place(Bytes{})}, InputDataError::invalidRecord);
  for (std::size_t at = 0; at < 8; ++at) {
    Bytes changed = valid;
    changed[at] ^= 0x01;
    EXPECT_FAILURE(NineKeyLexicon{place(changed)}, InputDataError::invalidRecord);
  }

  Bytes tooMany = header(300001, 12);
  tooMany.resize(16 + 12 * 300001, 0);
  EXPECT_FAILURE(NineKeyLexicon{place(tooMany)}, InputDataError::oversized);
  Bytes sixteen = header(1, 16);
  sixteen.resize(32, 0);
  EXPECT_FAILURE(NineKeyLexicon{place(sixteen)}, InputDataError::oversized);
  Bytes longer = valid;
  longer.push_back(0);
  EXPECT_FAILURE(NineKeyLexicon{place(longer)}, InputDataError::oversized);
  Bytes shorter = valid;
  shorter.pop_back();
  EXPECT_FAILURE(NineKeyLexicon{place(shorter)}, InputDataError::oversized);
  // 16 + 12 × 0x15555556 wraps to 24 in 32 bits; the count is refused first.
  Bytes wrapping = header(0x15555556, 12);
  wrapping.resize(24, 0);
  EXPECT_FAILURE(NineKeyLexicon{place(wrapping)}, InputDataError::oversized);

  EXPECT_FAILURE(NineKeyLexicon{home.root() / "missing.bin"}, files::FileError::notFound);
}

TEST_F(NineKeyLexiconTest, AnEmptyLexiconAnswersNothing) {
  NineKeyLexicon lexicon(place(header(0, 12)));
  EXPECT_EQ(lexicon.count(), 0u);
  EXPECT_EQ(lexicon.frequency("64426"), 0u);
  EXPECT_TRUE(lexicon.completions("226", 10, 2).empty());
  EXPECT_TRUE(lexicon.alternatives("226", 12).empty());
}

TEST_F(NineKeyLexiconTest, FrequencyFindsExactCodesOnly) {
  // Odd records start on 4-byte, not 8-byte, boundaries: read unaligned.
  NineKeyLexicon lexicon = lexiconOf({{"64426", 120}, {"2", 7}, {"9", 8}, {"22", 9}, {"64", 3},
                                      {std::string(18, '9'), 4}, {"944", 5}, {"944", 6}});
  EXPECT_EQ(lexicon.count(), 8u);
  struct Case {
    std::string code;
    std::uint32_t frequency;
  };
  for (const Case& c : {Case{"64426", 120}, Case{"2", 7}, Case{"9", 8}, Case{"22", 9}, Case{"64", 3},
                        Case{std::string(18, '9'), 4}, Case{"944", 5}, Case{"6442", 0}, Case{"644266", 0},
                        Case{"3", 0}, Case{"", 0}, Case{"1", 0}, Case{"2a", 0}, Case{std::string(19, '9'), 0}}) {
    EXPECT_EQ(lexicon.frequency(c.code), c.frequency) << c.code;
  }
}

TEST_F(NineKeyLexiconTest, ASpellingCountsWithTheFrequencyOfItsKeypadCode) {
  NineKeyLexicon lexicon = lexiconOf({{"64426", 120}, {std::string(18, '9'), 4}});
  for (const auto& [letters, frequency] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"nihao", 120}, {"ni hao", 120}, {"NiHao", 120}, {"nihaa", 0}, {std::string(18, 'w'), 4},
           {std::string(19, 'w'), 0}, {"ni3", 0}, {"", 0}})
    EXPECT_EQ(lexicon.spellingFrequency(letters), frequency) << letters;
}

TEST_F(NineKeyLexiconTest, CompletionsAreTheMostFrequentLongerCodes) {
  // Equal frequencies put the shorter code first.
  EXPECT_EQ(lexiconOf({{"2263", 5}, {"2264", 9}, {"22633", 5}}).completions("226", 10, 2),
            (Completions{{"2264", 9}, {"2263", 5}, {"22633", 5}}));
  NineKeyLexicon lexicon = lexiconOf({{"2263", 5}, {"2264", 9}, {"22633", 5}, {"226", 50}, {"227", 40}, {"2263", 4},
                                      {"2262", 1}, {"226222", 8}, {"2263333", 7}, {"2269999", 2},
                                      {"22699999", 99}, {"2272", 30}});
  // A repeated key comes twice; the code itself and its neighbours' runs never.
  EXPECT_EQ(lexicon.completions("226", 10, 2),
            (Completions{{"2264", 9}, {"2263", 5}, {"22633", 5}, {"2263", 4}, {"2262", 1}}));
  // maxAdditionalKeys above 4 is 4: eight-digit codes never come.
  EXPECT_EQ(lexicon.completions("226", 10, 10),
            (Completions{{"2264", 9}, {"226222", 8}, {"2263333", 7}, {"2263", 5}, {"22633", 5}, {"2263", 4},
                         {"2269999", 2}, {"2262", 1}}));
  EXPECT_EQ(lexicon.completions("226", 2, 4), (Completions{{"2264", 9}, {"226222", 8}}));
  for (const char* refused : {"22", "2a6", ""}) EXPECT_TRUE(lexicon.completions(refused, 10, 4).empty()) << refused;
  EXPECT_TRUE(lexicon.completions("226", 0, 4).empty());
  EXPECT_TRUE(lexicon.completions("226", 10, 0).empty());
  EXPECT_TRUE(lexicon.completions(std::string(13, '2'), 10, 4).empty());
}

TEST_F(NineKeyLexiconTest, CompletionsStopAtSixteenAndAtEighteenDigits) {
  std::vector<NineLexiconRecord> records;
  for (char a = '2'; a <= '9'; ++a) {
    for (char b = '2'; b <= '9'; ++b) records.push_back({std::string("2345") + a + b, 10});
  }
  records.push_back({std::string(17, '2') + "3", 1});
  NineKeyLexicon lexicon = lexiconOf(records);
  const Completions many = lexicon.completions("2345", 100, 2);
  ASSERT_EQ(many.size(), 16u);
  EXPECT_EQ(many.front().input, "234522");  // equal frequencies: string order
  EXPECT_EQ(many.back().input, "234539");
  EXPECT_EQ(lexicon.completions(std::string(12, '2'), 10, 4), Completions{});
  NineKeyLexicon longCodes = lexiconOf({{std::string(17, '2') + "3", 1}, {std::string(16, '2'), 2}});
  EXPECT_EQ(longCodes.completions(std::string(12, '2'), 10, 4), (Completions{{std::string(16, '2'), 2}}));
}

TEST_F(NineKeyLexiconTest, AlternativesRankKnownCodesOneEditAway) {
  // Around "64426": insertions, deletions, a swap and replaced digits.
  NineKeyLexicon lexicon = lexiconOf({
      {"64426", 1000},   // the code itself never comes
      {"644263", 5000},  // insertion
      {"6426", 20},      // deletion
      {"64462", 3},      // swap
      {"64423", 400},    // replaced by a neighbour
      {"64427", 10000},  // 6 and 7: not neighbours
      {"74426", 2},      // 6 and 7 again
      {"64436", 300},    // neighbour
      {"65426", 200},    // neighbour
      {"64526", 100},    // neighbour
      {"644", 10000},    // two deletions away
  });
  const Alternatives best = lexicon.alternatives("64426", 8);
  ASSERT_EQ(best.size(), 7u);
  // By log1p(frequency) − 1.5 × cost.
  EXPECT_EQ(best[0], (NineKeyLexicon::Alternative{"644263", 1.5, 5000}));
  EXPECT_EQ(best[1], (NineKeyLexicon::Alternative{"64423", 1.0, 400}));
  EXPECT_EQ(best[2].input, "64436");
  EXPECT_EQ(best[3].input, "65426");
  EXPECT_EQ(best[4].input, "64526");
  EXPECT_EQ(best[5], (NineKeyLexicon::Alternative{"6426", 1.5, 20}));
  EXPECT_EQ(best[6], (NineKeyLexicon::Alternative{"64462", 1.2, 3}));
  for (const auto& alternative : best) {
    EXPECT_NE(alternative.input, "64427");
    EXPECT_NE(alternative.input, "644");
    EXPECT_NE(alternative.input, "64426");
  }
  for (const char* refused : {"6", "64a26", ""}) EXPECT_TRUE(lexicon.alternatives(refused, 8).empty()) << refused;
  EXPECT_TRUE(lexicon.alternatives("64426", 0).empty());
  EXPECT_TRUE(lexicon.alternatives(std::string(13, '6'), 8).empty());
}

TEST_F(NineKeyLexiconTest, AlternativesBeyondEightGiveEachKindOfEditAPlace) {
  std::vector<NineLexiconRecord> records;
  // Nine replaced digits with high frequencies fill the first eight places.
  for (const char* code : {"3234", "5234", "6234", "4234", "2334", "2534", "2634", "2434", "2224"}) {
    records.push_back({code, 100000});
  }
  records.push_back({"22345", 2});  // insertion
  records.push_back({"234", 3});    // deletion
  records.push_back({"2243", 1});   // swap
  records.push_back({"2235", 50});   // a replaced digit of low score
  NineKeyLexicon lexicon = lexiconOf(records);
  const Alternatives eight = lexicon.alternatives("2234", 8);
  ASSERT_EQ(eight.size(), 8u);
  for (const auto& alternative : eight) EXPECT_EQ(alternative.input.size(), 4u) << alternative.input;

  const Alternatives twelve = lexicon.alternatives("2234", 12);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(std::vector(twelve.begin(), twelve.begin() + 8), eight);
  EXPECT_EQ(twelve[8].input, "22345");   // the best insertion, however low
  EXPECT_EQ(twelve[9].input, "234");     // the best deletion
  EXPECT_EQ(twelve[10].input, "2243");   // the best swap
  EXPECT_EQ(twelve[11].input, "6234");   // the best replaced digit left
  const Alternatives all = lexicon.alternatives("2234", 100);
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all.back().input, "2235");
}

}  // namespace
}  // namespace quillix
