#include "kit/lexicon/context/continuation_lexicon.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>

#include "continuation_writer.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/little_endian.h"
#include "platform/files/file_error.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using semantic::ContinuationRecord;
using Suggestions = std::vector<ContinuationLexicon::Suggestion>;

Bytes header(std::uint32_t count, std::uint32_t recordSize) {
  Bytes bytes = bytesOf("QXNEXT01");
  appendLittleEndian(bytes, count, 4);
  appendLittleEndian(bytes, recordSize, 4);
  return bytes;
}

void appendRecord(Bytes& out, std::uint64_t key, std::uint32_t offset, std::uint16_t length, std::uint32_t count) {
  appendLittleEndian(out, key, 8);
  appendLittleEndian(out, offset, 4);
  appendLittleEndian(out, length, 2);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, count, 4);
}

std::vector<std::string> textsOf(const Suggestions& suggestions) {
  std::vector<std::string> texts;
  for (const auto& suggestion : suggestions) texts.push_back(suggestion.text);
  return texts;
}

class ContinuationLexiconTest : public ::testing::Test {
 protected:
  fs::path place(ByteView bytes) {
    fs::path path = home.root() / ("next-" + std::to_string(++files) + ".bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  ContinuationLexicon lexiconOf(std::vector<ContinuationRecord> records) {
    return ContinuationLexicon(place(semantic::continuationBytes(std::move(records))));
  }
  // The three records whose scores the examples below work out.
  ContinuationLexicon women() { return lexiconOf({{"我们", "一起", 100}, {"们", "的", 50}, {"们", "一起", 10}}); }

  testing::TemporaryHome home;
  int files = 0;
};

TEST_F(ContinuationLexiconTest, KeysPackUpToThreeHanCharactersLastLowest) {
  EXPECT_EQ(ContinuationLexicon::key("我们"), (std::uint64_t{2} << 48) | (0x6211u << 16) | 0x4EECu);
  EXPECT_EQ(ContinuationLexicon::key("们"), (std::uint64_t{1} << 48) | 0x4EECu);
  EXPECT_EQ(ContinuationLexicon::key("一鿿我"),
            (std::uint64_t{3} << 48) | (std::uint64_t{0x4E00} << 32) | (0x9FFFu << 16) | 0x6211u);
  for (const char* none : {"", "我们一起", "a", "我a", "〇", "\xE3\x90\x80" /* U+3400 */, "\xF0\xA0\x80\x80",
                           "\xFF"}) {
    EXPECT_EQ(ContinuationLexicon::key(none), std::nullopt) << none;
  }
}

TEST_F(ContinuationLexiconTest, HeadersOutOfRuleAreRefusedWhole) {
  Bytes tenShort = header(10, 20);
  tenShort.resize(215, 0);
  Bytes tooLong = header(0, 20);
  tooLong.resize(ContinuationLexicon::maximumFileSize + 1, 0);
  Bytes fifteen = header(0, 20);
  fifteen.pop_back();
  Bytes wrongMagic = header(0, 20);
  wrongMagic[7] = '2';
  const std::pair<const char*, Bytes> cases[] = {
      {"15 bytes", fifteen},
      {"8 MiB + 1 byte", tooLong},
      {"record size 24", header(0, 24)},
      {"count 300001", header(300001, 20)},
      {"count 10 in 215 bytes", tenShort},
      {"another magic", wrongMagic},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FAILURE(ContinuationLexicon{place(bytes)}, InputDataError::invalidRecord);
  }
  EXPECT_FAILURE(ContinuationLexicon{home.root() / "absent.bin"}, files::FileError::notFound);
}

TEST_F(ContinuationLexiconTest, FilesAtTheLimitsLoad) {
  Bytes tenExact = header(10, 20);
  tenExact.resize(216, 0);
  Bytes largest = header(0, 20);
  largest.resize(ContinuationLexicon::maximumFileSize, 0);
  for (const Bytes& bytes : {header(0, 20), tenExact, largest}) EXPECT_NO_THROW(ContinuationLexicon{place(bytes)});

  // An empty table still gives the words that follow a clause or sentence end.
  const ContinuationLexicon empty(place(header(0, 20)));
  EXPECT_EQ(empty.count(), 0u);
  EXPECT_TRUE(empty.suggestions("我们", 10).empty());
  EXPECT_EQ(textsOf(empty.suggestions("我们，", 10)), (std::vector<std::string>{"然后", "我们", "可以", "不过"}));
}

TEST_F(ContinuationLexiconTest, ShorterContextsAddTheirTextsAndTheHigherScoreStays) {
  const Suggestions found = women().suggestions("我们", 10);
  ASSERT_EQ(textsOf(found), (std::vector<std::string>{"一起", "的"}));
  EXPECT_NEAR(found[0].score, 1.4 + 0.08 * std::log(101.0), 1e-12);
  EXPECT_NEAR(found[0].score, 1.76921, 1e-5);
  EXPECT_NEAR(found[1].score, 1.01455, 1e-5);
  // Only the one-character key matches here.
  EXPECT_EQ(textsOf(women().suggestions("他们", 10)), (std::vector<std::string>{"的", "一起"}));
}

TEST_F(ContinuationLexiconTest, ClauseAndSentenceEndsAddStructureWords) {
  struct Case {
    const char* context;
    std::vector<std::pair<std::string, double>> expected;
  };
  const double yiqi = 1.4 + 0.08 * std::log(101.0);
  const double de = 0.7 + 0.08 * std::log(51.0);
  const Case cases[] = {
      {"我们，", {{"然后", 3.0}, {"我们", 2.8}, {"可以", 2.6}, {"不过", 2.4}, {"一起", yiqi}, {"的", de}}},
      {"我们;", {{"然后", 3.0}, {"我们", 2.8}, {"可以", 2.6}, {"不过", 2.4}, {"一起", yiqi}, {"的", de}}},
      {"如果下雨，", {{"就", 3.0}, {"可以", 2.8}, {"那么", 2.6}}},
      {"因为如果下雨：", {{"就", 3.0}, {"可以", 2.8}, {"那么", 2.6}}},
      {"因为下雨,", {{"所以", 3.0}, {"我们", 2.8}, {"就", 2.6}}},
      {"虽然下雨；", {{"但是", 3.0}, {"不过", 2.8}, {"还是", 2.6}}},
      {"我们。", {{"另外", 2.2}, {"我们", 2.0}, {"我", 1.8000000000000003}, {"一起", yiqi}, {"然后", 1.6}, {"的", de}}},
      {"下雨？", {{"另外", 2.2}, {"我们", 2.0}, {"我", 1.8000000000000003}, {"然后", 1.6}}},
      {"下雨!", {{"另外", 2.2}, {"我们", 2.0}, {"我", 1.8000000000000003}, {"然后", 1.6}}},
      // Stripped, but ” and 、 add no structure words.
      {"他说：“我们。”", {{"一起", yiqi}, {"的", de}}},
      {"我们、", {{"一起", yiqi}, {"的", de}}},
      {"我们 ' \"", {{"一起", yiqi}, {"的", de}}},
  };
  const ContinuationLexicon lexicon = women();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    const Suggestions found = lexicon.suggestions(c.context, 24);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].text, c.expected[i].first);
      EXPECT_NEAR(found[i].score, c.expected[i].second, 1e-12);
    }
  }
  // One step of double precision above 1.8.
  const Suggestions afterSentence = lexicon.suggestions("你好。", 24);
  ASSERT_EQ(afterSentence.size(), 4u);
  EXPECT_EQ(afterSentence[2].text, "我");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(afterSentence[2].score), 0x3FFCCCCCCCCCCCCEu);
  // The clause opener counts within the last 64 characters only.
  auto withRain = [](int count) {
    std::string context = "如果";
    for (int i = 0; i < count; ++i) context += "雨";
    return context + "，";
  };
  EXPECT_EQ(textsOf(lexicon.suggestions(withRain(61), 4)), (std::vector<std::string>{"就", "可以", "那么"}));
  EXPECT_EQ(textsOf(lexicon.suggestions(withRain(62), 4)), (std::vector<std::string>{"然后", "我们", "可以", "不过"}));
}

TEST_F(ContinuationLexiconTest, ContextsWithoutAHanTailGiveNothing) {
  const ContinuationLexicon lexicon = women();
  for (const char* context : {"", "。", "hello.", "abc我", "我们\n", "我们……", "123", "我们1", "\xFF我们"}) {
    EXPECT_TRUE(lexicon.suggestions(context, 10).empty()) << context;
  }
  EXPECT_TRUE(lexicon.suggestions("我们", 0).empty());
  EXPECT_TRUE(lexicon.suggestions("我们", -1).empty());
  // The tail is the last three letters of the final run of letters.
  EXPECT_TRUE(lexicon.suggestions("abc我们", 10).empty());
  EXPECT_EQ(textsOf(lexicon.suggestions("abc，我们", 10)), (std::vector<std::string>{"一起", "的"}));
}

TEST_F(ContinuationLexiconTest, AtMostTwentyFourInScoreThenCodePointOrder) {
  std::vector<ContinuationRecord> records;
  // Thirty texts of one count: equal scores, so code point order decides.
  for (char32_t c = 0x4E30; c < 0x4E30 + 30; ++c) {
    std::string text;
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    records.push_back({"雨", text, 7});
  }
  records.push_back({"雨", "z", 7});
  std::reverse(records.begin(), records.end());
  const ContinuationLexicon lexicon = lexiconOf(records);
  const Suggestions found = lexicon.suggestions("雨", 100);
  ASSERT_EQ(found.size(), 24u);
  EXPECT_EQ(found.front().text, "z");
  EXPECT_EQ(found[1].text, "\xE4\xB8\xB0");  // U+4E30
  for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LT(found[i - 1].text, found[i].text);
  EXPECT_EQ(lexicon.suggestions("雨", 3).size(), 3u);
}

TEST_F(ContinuationLexiconTest, BadRecordsAreSkippedAndTheirNeighboursUsed) {
  const std::uint64_t key = *ContinuationLexicon::key("雨");
  const std::string pool = "好的1\xFF\xFE" "abcdefghijklm";
  struct Bad {
    const char* name;
    std::uint32_t offset;
    std::uint16_t length;
  };
  const Bad bads[] = {
      {"length 0", 0, 0},
      {"length 13", 9, 13},
      {"offset 0xFFFFFFF0, wrapping in 32 bits", 0xFFFFFFF0u, 6},
      {"text past the end", static_cast<std::uint32_t>(pool.size()) - 2, 3},
      {"not UTF-8", 7, 2},
      {"a digit", 6, 1},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.name);
    Bytes bytes = header(3, 20);
    appendRecord(bytes, key, 0, 3, 5);             // 好
    appendRecord(bytes, key, bad.offset, bad.length, 1000);
    appendRecord(bytes, key, 3, 3, 1);             // 的
    bytes.insert(bytes.end(), pool.begin(), pool.end());
    const ContinuationLexicon lexicon(place(bytes));
    EXPECT_EQ(textsOf(lexicon.suggestions("雨", 10)), (std::vector<std::string>{"好", "的"}));
  }
}

}  // namespace
}  // namespace quillix
