#include "batch/general_text_lead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix::bridge {
namespace {

// General text's counts, sorted by bytes as the shipped list is.
constexpr const char* generalCounts =
    "一下\t95000\n"
    "以下\t16000\n"
    "北京\t54000\n"
    "各个\t7000\n"
    "哥哥\t11000\n"
    "背景\t9600\n"
    "被警\t40\n"
    "贝京\t900\n";

std::vector<StreamCandidate> streamOf(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<StreamCandidate> stream;
  for (const auto& [text, comment] : rows)
    stream.push_back({text, comment, static_cast<std::int64_t>(stream.size())});
  return stream;
}

std::vector<std::string> textsOf(const std::vector<StreamCandidate>& stream) {
  std::vector<std::string> texts;
  for (const auto& row : stream) texts.push_back(row.text);
  return texts;
}

TEST(GeneralTextLead, TheWordGeneralTextFindsFarMoreCommonLeadsTheWordsOfTheWholeInput) {
  testing::TemporaryHome home;
  testing::placeFile(home.root() / "general_counts.txt", generalCounts);
  const auto counts = files::PhraseCountFile::open(home.root() / "general_counts.txt", 1 << 20);
  ASSERT_TRUE(counts);
  using Rows = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    const char* key;
    Rows rows;
    std::set<std::int64_t> front;
    double factor;
    std::vector<std::string> expected;
  } cases[] = {
      {"five times as common: it leads, the rest keep their order", "beijing",
       {{"背景", "bei jing"}, {"被警", "bei jing"}, {"北京", "bei jing"}, {"被", "bei"}},
       {}, 4, {"北京", "背景", "被警", "被"}},
      {"not common enough by the factor", "beijing",
       {{"背景", "bei jing"}, {"北京", "bei jing"}}, {}, 8, {"背景", "北京"}},
      {"the more common word already leads", "yixia",
       {{"一下", "yi xia"}, {"以下", "yi xia"}}, {}, 2, {"一下", "以下"}},
      {"a homophone below the common count does not lead", "beijing",
       {{"被警", "bei jing"}, {"贝京", "bei jing"}}, {}, 2, {"被警", "贝京"}},
      {"a first word general text does not count is left first", "beijing",
       {{"背静", "bei jing"}, {"北京", "bei jing"}}, {}, 2, {"背静", "北京"}},
      {"a pinned row stays where it is and is not the first word", "beijing",
       {{"被警", "bei jing"}, {"背景", "bei jing"}, {"北京", "bei jing"}}, {0}, 4, {"被警", "北京", "背景"}},
      {"rows that read only a part of the input are not words of it", "beijing",
       {{"背景", "bei jing"}, {"北", "bei"}, {"北京", "bei jin"}}, {}, 2, {"背景", "北", "北京"}},
      {"an empty key moves nothing", "",
       {{"背景", ""}, {"北京", ""}}, {}, 2, {"背景", "北京"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = streamOf(c.rows);
    leadByGeneralText(stream, c.key, c.front, *counts, c.factor);
    EXPECT_EQ(textsOf(stream), c.expected);
  }
}

TEST(GeneralTextLead, WordsBeyondTheReachAreNotLookedAt) {
  testing::TemporaryHome home;
  testing::placeFile(home.root() / "general_counts.txt", generalCounts);
  const auto counts = files::PhraseCountFile::open(home.root() / "general_counts.txt", 1 << 20);
  ASSERT_TRUE(counts);
  std::vector<std::pair<std::string, std::string>> rows{{"背景", "bei jing"}};
  rows.resize(generalLeadReach, {"被", "bei"});
  rows.emplace_back("北京", "bei jing");
  auto stream = streamOf(rows);
  leadByGeneralText(stream, "beijing", {}, *counts, 2);
  EXPECT_EQ(stream.front().text, "背景");
  EXPECT_EQ(stream.back().text, "北京");
}

}  // namespace
}  // namespace quillix::bridge
