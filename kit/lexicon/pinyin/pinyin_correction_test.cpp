#include "kit/lexicon/pinyin/pinyin_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillix {
namespace {

std::set<std::string> pinyinSyllables() {
  std::istringstream list(
      "a ai an ang ao ba bai ban bang bao bei ben bi bian biao bie bin bo bu ca cai can cao ce chang chao che chen "
      "cheng chi chong chu chuan chun ci cong cu cui cun da dai dan dang dao de dei deng di dian diao die ding dong "
      "dou du duan dui dun duo e en er fa fan fang fei fen feng fu ga gai gan gang gao ge gei gen geng gong gou gu "
      "gua guan guang gui guo ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia "
      "jian jiang jiao jie jin jing jiu ju jue jun ka kai kan kao ke ken kong kou ku kuai kuan kun kuo la lai lan "
      "lang lao le lei li lian liang liao lie lin ling liu long lou lu luo lv ma mai man mang mao me mei men meng mi "
      "mian miao min ming mo mou mu na nai nan nao ne nei nen neng ni nian niao nin ning niu nong nu nv o ou pa pai "
      "pan pang pao pei pen peng pi pian piao pin ping po pu qi qia qian qiang qiao qie qin qing qiu qu quan que qun "
      "ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang "
      "shao she shei shen sheng shi shou shu shua shuai shuang shui shun shuo si song sou su suan sui sun suo ta tai "
      "tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi "
      "xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan "
      "yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu "
      "zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo");
  std::set<std::string> syllables;
  for (std::string syllable; list >> syllable;) syllables.insert(syllable);
  return syllables;
}

const PinyinCorrection& pinyin() {
  static const PinyinCorrection corrector(pinyinSyllables(), [](const std::string&) { return 0u; });
  return corrector;
}

// A toy alphabet whose syllables the search alone cannot reach across a
// piece boundary, so the whole-input passes show.
const PinyinCorrection& toy() {
  static const PinyinCorrection corrector({"ab", "cd", "e"}, [](const std::string&) { return 0u; });
  return corrector;
}

const PinyinCorrection::Proposal* find(const std::vector<PinyinCorrection::Proposal>& proposals,
                                       const std::string& spelling) {
  const auto found = std::find_if(proposals.begin(), proposals.end(),
                                  [&](const auto& proposal) { return proposal.spelling == spelling; });
  return found == proposals.end() ? nullptr : &*found;
}

TEST(PinyinCorrection, RefusesInputsOutsideLowerCaseLettersOfFourTo96) {
  struct Case {
    std::string text;
    int limit;
  };
  const std::vector<Case> cases = {
      {"nih", 64}, {std::string(97, 'a'), 64}, {"Nihao", 64}, {"nihao1", 64}, {"ni'hao", 64},
      {"nihoa", 0}, {"nihoa", -1}, {"", 64}, {"nih\xC3\xA0o", 64},
  };
  for (const auto& c : cases) EXPECT_TRUE(pinyin().proposals(c.text, c.limit).empty()) << c.text << " " << c.limit;
  EXPECT_FALSE(pinyin().proposals(std::string(96, 'a'), 64).empty());
}

TEST(PinyinCorrection, ValidInputIsNeverProposedAndEveryProposalCarriesOneOrTwoEdits) {
  for (const std::string text : {"nihao", "zhongguo", "women", "xianzai"}) {
    const auto proposals = pinyin().proposals(text, 64);
    EXPECT_FALSE(proposals.empty()) << text;
    EXPECT_EQ(find(proposals, text), nullptr) << text;
    for (const auto& proposal : proposals) EXPECT_TRUE(proposal.edits == 1 || proposal.edits == 2) << proposal.spelling;
  }
}

TEST(PinyinCorrection, NamedRepairs) {
  struct Case {
    std::string typed;
    std::string spelling;
    int edits;
    double cost;
  };
  const std::vector<Case> cases = {
      {"nihoa", "nihao", 1, 1.1},        // neighbours exchanged inside a syllable
      {"zhognguo", "zhongguo", 1, 1.1},  // the same in a longer word
      {"nihaao", "nihao", 1, 0.9},       // a doubled key
      {"zhngguo", "zhongguo", 1, 1.0},   // a letter missing
      {"zhgguo", "zhongguo", 2, 2.0},    // two letters missing from one syllable
  };
  for (const auto& c : cases) {
    const auto proposals = pinyin().proposals(c.typed, 64);
    const auto* found = find(proposals, c.spelling);
    ASSERT_NE(found, nullptr) << c.typed;
    EXPECT_EQ(found->edits, c.edits) << c.typed;
    EXPECT_DOUBLE_EQ(found->cost, c.cost) << c.typed;
  }
}

TEST(PinyinCorrection, TheEditBudgetGrowsAtSixLetters) {
  for (const std::string text : {"nhaoo", "nihoa", "zhngg", "zgguo"})
    for (const auto& proposal : pinyin().proposals(text, 64)) EXPECT_EQ(proposal.edits, 1) << text;
  const auto six = pinyin().proposals("zhgguo", 64);
  EXPECT_TRUE(std::any_of(six.begin(), six.end(), [](const auto& p) { return p.edits == 2; }));

  // Two letters moved across piece boundaries are four edits to the search:
  // only the whole-input pass finds them, from six letters and below 25.
  const auto twiceMoved = toy().proposals("acbdacbd", 64);
  const auto* twice = find(twiceMoved, "abcdabcd");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->edits, 2);
  EXPECT_DOUBLE_EQ(twice->cost, 2.2);
  const auto fiveLetters = toy().proposals("acbed", 64);
  EXPECT_EQ(find(fiveLetters, "abcde"), nullptr);
}

TEST(PinyinCorrection, WholeInputExchangesStopAt25Letters) {
  // A letter moved across a piece boundary, in four letters: one exchange.
  const auto four = toy().proposals("acbd", 64);
  const auto* once = find(four, "abcd");
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->edits, 1);
  EXPECT_DOUBLE_EQ(once->cost, 1.1);

  const std::string rest = "abcdabcdabcdabcd";
  const auto shorter = toy().proposals("acbdacbd" + rest, 64);
  EXPECT_NE(find(shorter, "abcdabcd" + rest), nullptr);
  EXPECT_EQ(find(toy().proposals("acbdacbd" + rest + "e", 64), "abcdabcd" + rest + "e"), nullptr);
  // Inside one syllable the repair table still finds the exchange.
  const auto longInput = pinyin().proposals("zhognguozhongguozhongguozhongguo", 64);
  EXPECT_NE(find(longInput, "zhongguozhongguozhongguozhongguo"), nullptr);
}

TEST(PinyinCorrection, DeletingADoubledLetterIsCheaperAndProposedOnce) {
  const auto doubled = toy().proposals("abbcd", 64);
  ASSERT_EQ(std::count_if(doubled.begin(), doubled.end(), [](const auto& p) { return p.spelling == "abcd"; }), 1);
  EXPECT_DOUBLE_EQ(find(doubled, "abcd")->cost, 0.9);
  const auto undoubled = toy().proposals("abxcd", 64);
  const auto* other = find(undoubled, "abcd");
  ASSERT_NE(other, nullptr);
  EXPECT_DOUBLE_EQ(other->cost, 1.05);
}

TEST(PinyinCorrection, LimitsAndEachSpellingOnce) {
  for (const std::string text : {"zhognguorenmin", "nihaoshijie", "xainzaishijian", "womenzaizheli"}) {
    const auto all = pinyin().proposals(text, 100);
    EXPECT_LE(all.size(), 64u) << text;
    std::set<std::string> spellings;
    for (const auto& proposal : all) EXPECT_TRUE(spellings.insert(proposal.spelling).second) << proposal.spelling;
    const auto three = pinyin().proposals(text, 3);
    EXPECT_LE(three.size(), 3u) << text;
    EXPECT_FALSE(three.empty()) << text;
  }
}

TEST(PinyinCorrection, AFrequentSpellingLeadsRepairsOfEqualCost) {
  const auto plain = pinyin().proposals("womne", 64);
  ASSERT_FALSE(plain.empty());
  std::string last;
  for (const auto& proposal : plain)
    if (proposal.edits == plain.front().edits && proposal.cost == plain.front().cost) last = proposal.spelling;
  ASSERT_NE(last, plain.front().spelling);
  const PinyinCorrection known(pinyinSyllables(),
                               [&](const std::string& spelling) { return spelling == last ? 4000000000u : 0u; });
  EXPECT_EQ(known.proposals("womne", 64).front().spelling, last);
}

TEST(PinyinCorrection, TypingLetterByLetterProposesWhatAFreshSearchDoes) {
  const auto spellings = [](const std::vector<PinyinCorrection::Proposal>& proposals) {
    std::vector<std::string> made;
    for (const auto& p : proposals) made.push_back(p.spelling + "/" + std::to_string(p.edits) + "/" + std::to_string(p.cost));
    return made;
  };
  const PinyinCorrection typing(pinyinSyllables(), [](const std::string& s) { return s.size() % 7 == 0 ? 500u : 0u; });
  // Growing, going back, changing an earlier letter and crossing the
  // six-letter budget step.
  const std::vector<std::string> inputs = {"zhog", "zhogn", "zhognguo", "zhognguoren", "zhognguo", "zhongguor",
                                           "xhongguor", "zhognguorenmnin"};
  for (const auto& text : inputs) {
    const PinyinCorrection fresh(pinyinSyllables(), [](const std::string& s) { return s.size() % 7 == 0 ? 500u : 0u; });
    EXPECT_EQ(spellings(typing.proposals(text, 64)), spellings(fresh.proposals(text, 64))) << text;
  }
}

}  // namespace
}  // namespace quillix
