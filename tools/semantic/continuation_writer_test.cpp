#include "continuation_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "continuation_source.h"
#include "kit/lexicon/little_endian.h"
#include "semantic_build_error.h"
#include "testing/expect_failure.h"

namespace quillix::semantic {
namespace {

std::vector<ContinuationRecord> recordsOf(const std::string& pairs, std::size_t perContext = 12,
                                          std::size_t most = 300000) {
  std::istringstream in(pairs);
  return continuationRecords(in, perContext, most);
}

TEST(ContinuationWriter, WritesSortedRecordsOverOneSharedPool) {
  const Bytes bytes = continuationBytes({{"们", "的", 50}, {"我们", "一起", 100}, {"们", "一起", 10}});
  const Bytes expected = [] {
    Bytes out = bytesOf("QXNEXT01");
    auto put = [&](std::uint64_t value, std::size_t width) { appendLittleEndian(out, value, width); };
    put(3, 4);
    put(20, 4);
    // 们 (key 1:4EEC) sorts before 我们 (key 2:6211 4EEC); 一起 is stored once.
    for (auto [key, offset, count] : {std::tuple{0x1000000004EECull, 0u, 50u}, std::tuple{0x1000000004EECull, 3u, 10u},
                                      std::tuple{0x2000062114EECull, 3u, 100u}}) {
      put(key, 8);
      put(offset, 4);
      put(offset == 0 ? 3 : 6, 2);
      put(0, 2);
      put(count, 4);
    }
    const std::string pool = "的一起";
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
  }();
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(continuationBytes({}), (Bytes{'Q', 'X', 'N', 'E', 'X', 'T', '0', '1', 0, 0, 0, 0, 20, 0, 0, 0}));
}

TEST(ContinuationWriter, RefusesRecordsTheFileCannotHold) {
  EXPECT_FAILURE(continuationBytes({{"abc", "的", 1}}), SemanticBuildError::invalidContext);
  EXPECT_FAILURE(continuationBytes({{"我们一起", "的", 1}}), SemanticBuildError::invalidContext);
  EXPECT_FAILURE(continuationBytes({{"我", "", 1}}), SemanticBuildError::invalidText);
  EXPECT_FAILURE(continuationBytes({{"我", "一二三四五", 1}}), SemanticBuildError::invalidText);  // 15 bytes
  EXPECT_FAILURE(continuationBytes(std::vector<ContinuationRecord>(300001, {"我", "的", 1})),
                 SemanticBuildError::tooManyRecords);
}

TEST(ContinuationSource, PairsCountForTheLastHanCharactersOfTheFirstWord) {
  EXPECT_EQ(recordsOf("我们\t一起\t7\n"),
            (std::vector<ContinuationRecord>{{"们", "一起", 7}, {"我们", "一起", 7}}));
  EXPECT_EQ(recordsOf("中华人民\t共和国\t5\n"),
            (std::vector<ContinuationRecord>{{"人民", "共和国", 5}, {"华人民", "共和国", 5}, {"民", "共和国", 5}}));
  // Only the Han run at the end of the first word gives contexts.
  EXPECT_EQ(recordsOf("U盘\t里\t3\nabc\t的\t3\n〇我\t的\t2\n"),
            (std::vector<ContinuationRecord>{{"我", "的", 2}, {"盘", "里", 3}}));
}

TEST(ContinuationSource, KeepsShortLetterTextsAndSumsSaturating) {
  EXPECT_EQ(recordsOf("我\t123\t9\n我\t，\t9\n我\t一二三四五\t9\n我\tabc\t4\n我\t一二三四\t2\n"),
            (std::vector<ContinuationRecord>{{"我", "abc", 4}, {"我", "一二三四", 2}}));
  EXPECT_EQ(recordsOf("你们\t的\t4294967290\n我们\t的\t10\n他们\t的\t99999999999\n"),
            (std::vector<ContinuationRecord>{{"他们", "的", 4294967295u}, {"们", "的", 4294967295u},
                                             {"你们", "的", 4294967290u}, {"我们", "的", 10}}));
  EXPECT_EQ(recordsOf("我\t的\t0\n"), std::vector<ContinuationRecord>{});
}

TEST(ContinuationSource, KeepsTheHeaviestTextsPerContextAndInAll) {
  const std::string pairs = "我\t的\t5\n我\t是\t9\n我\t在\t5\n我\t也\t1\n你\t好\t3\n";
  EXPECT_EQ(recordsOf(pairs, 3), (std::vector<ContinuationRecord>{{"你", "好", 3}, {"我", "是", 9}, {"我", "在", 5},
                                                                   {"我", "的", 5}}));
  EXPECT_EQ(recordsOf(pairs, 3, 2), (std::vector<ContinuationRecord>{{"我", "是", 9}, {"我", "在", 5}}));
}

TEST(ContinuationSource, MalformedLinesFailTheBuild) {
  for (const char* pairs : {"我\t的\n", "我\t的\tmany\n", "我\t的\t-1\n", "我\t的\t\n"}) {
    EXPECT_FAILURE(recordsOf(pairs), SemanticBuildError::malformedSource);
  }
}

}  // namespace
}  // namespace quillix::semantic
