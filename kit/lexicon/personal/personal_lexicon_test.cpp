#include "kit/lexicon/personal/personal_lexicon.h"

#include <gtest/gtest.h>

#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::phraseEntry;
using testing::wordEntry;

std::string repeated(std::string_view piece, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

PersonalLexicon lexiconOf(std::vector<PersonalLexicon::Entry> entries) { return {1, std::move(entries), std::nullopt}; }

TEST(PersonalLexicon, TriggerNormalForm) {
  EXPECT_EQ(PersonalLexicon::normalized("MING  TIAN"), "ming tian");
  EXPECT_EQ(PersonalLexicon::normalized(" Lüe  Xi "), "lve xi");
  EXPECT_EQ(PersonalLexicon::normalized("xi'an"), "xi an");
  EXPECT_EQ(PersonalLexicon::normalized("NÜ\tren\n"), "nv ren");
  EXPECT_EQ(PersonalLexicon::normalized("a\xE3\x80\x80" "b"), "a b");  // ideographic space
  EXPECT_EQ(PersonalLexicon::normalized("  "), "");
  EXPECT_EQ(PersonalLexicon::normalized("lu\xCC\x88" "e"), "lve");  // u + combining diaeresis
  EXPECT_EQ(PersonalLexicon::normalized("NU\xCC\x88"), "nv");
}

TEST(PersonalLexicon, UpsertStoresTheNormalisedTrigger) {
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "MING  TIAN", "明天"));
  lexicon.upsert(wordEntry(2, "lüe", "略"));
  lexicon.upsert(wordEntry(3, "nue dai", "虐待"));
  lexicon.upsert(phraseEntry(4, "lue", "略过"));
  ASSERT_EQ(lexicon.entries.size(), 4u);
  EXPECT_EQ(lexicon.entries[0].trigger, "ming tian");
  EXPECT_EQ(lexicon.entries[1].trigger, "lve");
  EXPECT_EQ(lexicon.entries[2].trigger, "nve dai");
  EXPECT_EQ(lexicon.entries[3].trigger, "lue");  // phrases keep their letters

  lexicon.synchronization = PersonalLexiconSync();
  lexicon.upsert(wordEntry(1, "ming tian", "明天见"));  // same id: replaced in place
  EXPECT_EQ(lexicon.entries.size(), 4u);
  EXPECT_EQ(lexicon.entries[0].text, "明天见");
  EXPECT_FALSE(lexicon.synchronization);
  lexicon.upsert(wordEntry(5, "nü", "女"));
  EXPECT_EQ(lexicon.entries[4].trigger, "nv");
}

TEST(PersonalLexicon, EntryRules) {
  struct Case {
    const char* name;
    PersonalLexicon::Entry entry;
    bool valid;
  };
  const Case cases[] = {
      {"word", wordEntry(1, "ni hao", "你好"), true},
      {"one-letter phrase", phraseEntry(1, "a", "啊啊"), false},
      {"two-syllable phrase", phraseEntry(1, "ab cd", "啊啊"), false},
      {"phrase of 16 letters", phraseEntry(1, std::string(16, 'q'), "x"), true},
      {"phrase of 17 letters", phraseEntry(1, std::string(17, 'q'), "x"), false},
      {"multi-line phrase", phraseEntry(1, "qm", "第一行\n第二行\t尾"), true},
      {"word with a tab", wordEntry(1, "ni", "你\t好"), false},
      {"word with a line feed", wordEntry(1, "ni", "你\n好"), false},
      {"blank text", phraseEntry(1, "qm", " \n "), false},
      {"NUL", phraseEntry(1, "qm", std::string("a\0b", 3)), false},
      {"other control", phraseEntry(1, "qm", "a\rb"), false},
      {"text of 2048 bytes", phraseEntry(1, "qm", std::string(2048, 'x')), true},
      {"text of 2049 bytes", phraseEntry(1, "qm", std::string(2049, 'x')), false},
      {"word of 64 characters", wordEntry(1, "ni", repeated("你", 64)), true},
      {"word of 65 characters", wordEntry(1, "ni", repeated("你", 65)), false},
      {"word of 64 characters built of several scalars", wordEntry(1, "ni", repeated("e\xCC\x81", 64)), true},
      {"32 syllables", wordEntry(1, "a" + repeated(" a", 31), "x"), true},
      {"33 syllables", wordEntry(1, "a" + repeated(" a", 32), "x"), false},
      {"97 letters", wordEntry(1, "abcdefgh" + repeated(" abcdefgh", 11) + " a", "x"), false},
      {"syllable of 9 letters", wordEntry(1, "abcdefghi", "x"), false},
      {"text that is no UTF-8", phraseEntry(1, "qm", "\xC3"), false},
      {"trigger that is no UTF-8", phraseEntry(1, "q\xC3", "x"), false},
      {"digit in trigger", wordEntry(1, "ni3", "x"), false},
      {"syllable of 8 letters", wordEntry(1, "abcdefgh", "x"), true},
      {"96 letters", wordEntry(1, "abcdefgh" + repeated(" abcdefgh", 11), "x"), true},
      {"text padded with white space", phraseEntry(1, "qm", " \t好\n "), true},
      {"text of ideographic spaces only", phraseEntry(1, "qm", "\xE3\x80\x80\xE3\x80\x80"), false},
      {"text of a line separator only", phraseEntry(1, "qm", "\xE2\x80\xA8"), false},
      {"text with DEL", phraseEntry(1, "qm", "a\x7F"), false},
      {"text with a C1 control", phraseEntry(1, "qm", "a\xC2\x85" "b"), false},
      {"upper-case letters after normalising", wordEntry(1, "NI HAO", "你好"), true},
      {"phrase trigger with an apostrophe", phraseEntry(1, "q'm", "x"), false},
      {"word trigger with an apostrophe", wordEntry(1, "xi'an", "西安"), true},
  };
  for (const auto& c : cases) {
    PersonalLexicon lexicon;
    if (c.valid) {
      EXPECT_NO_THROW(lexicon.upsert(c.entry)) << c.name;
    } else {
      EXPECT_FAILURE(lexicon.upsert(c.entry), InputDataError::invalidRecord);
      EXPECT_TRUE(lexicon.entries.empty()) << c.name;
    }
  }
}

TEST(PersonalLexicon, ValidateRefusesTriggersNotInNormalForm) {
  EXPECT_FAILURE(lexiconOf({wordEntry(1, "Ni hao", "你好")}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(lexiconOf({wordEntry(1, "", "你好")}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(lexiconOf({wordEntry(1, std::string(193, 'a'), "你好")}).validate(), InputDataError::invalidRecord);
}

TEST(PersonalLexicon, SyllableSetIsCheckedOnlyWhenGiven) {
  const PersonalLexicon::Syllables syllables{"ni", "hao"};
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "ni hao", "你好"), &syllables);
  EXPECT_FAILURE(lexicon.upsert(wordEntry(2, "xx", "某"), &syllables), InputDataError::invalidRecord);
  lexicon.upsert(wordEntry(2, "xx", "某"));
  EXPECT_EQ(lexicon.entries.size(), 2u);
}

TEST(PersonalLexicon, RepeatsAreRefused) {
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "ni hao", "你好"));
  EXPECT_FAILURE(lexicon.upsert(wordEntry(2, "ni  hao", "你好")), InputDataError::invalidRecord);
  lexicon.upsert(phraseEntry(2, "nihao", "你好"));
  lexicon.upsert(phraseEntry(3, "nh", "你好"));
  EXPECT_EQ(lexicon.entries.size(), 3u);
  EXPECT_FAILURE(lexiconOf({wordEntry(1, "ni", "你"), wordEntry(1, "ta", "他")}).validate(),
                 InputDataError::invalidRecord);
  // Canonically equal texts repeat each other.
  EXPECT_FAILURE(lexiconOf({wordEntry(1, "kafei", "Caf\xC3\xA9"), wordEntry(2, "kafei", "Cafe\xCC\x81")}).validate(),
                 InputDataError::invalidRecord);
}

TEST(PersonalLexicon, VersionAndSizeAreSchemaLimits) {
  std::vector<PersonalLexicon::Entry> entries;
  for (unsigned i = 0; i < 1001; ++i) entries.push_back(phraseEntry(i, "qm", "短语" + std::to_string(i)));
  EXPECT_FAILURE(lexiconOf(entries).validate(), InputDataError::incompatibleSchema);
  entries.pop_back();
  EXPECT_NO_THROW(lexiconOf(entries).validate());
  PersonalLexicon full = lexiconOf(entries);
  EXPECT_FAILURE(full.upsert(phraseEntry(5000, "qm", "再一个")), InputDataError::incompatibleSchema);
  EXPECT_EQ(full.entries.size(), 1000u);
  EXPECT_FAILURE((PersonalLexicon{2, {}, std::nullopt}).validate(), InputDataError::incompatibleSchema);
}

TEST(PersonalLexicon, RemoveAndMerge) {
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "ni", "你"));
  lexicon.upsert(wordEntry(2, "ta", "他"));
  lexicon.synchronization = PersonalLexiconSync();
  lexicon.remove(testing::uuidOf(1));
  EXPECT_FALSE(lexicon.synchronization);
  ASSERT_EQ(lexicon.entries.size(), 1u);

  PersonalLexicon other = lexiconOf({wordEntry(2, "ta", "它"), wordEntry(3, "ta", "他"), wordEntry(4, "wo", "我")});
  lexicon.merge(other);
  ASSERT_EQ(lexicon.entries.size(), 2u);  // same id and same content are skipped
  EXPECT_EQ(lexicon.entries[1].text, "我");
  PersonalLexicon before = lexicon;
  EXPECT_FAILURE(lexicon.merge(lexiconOf({wordEntry(9, "Bad", "坏")})), InputDataError::invalidRecord);
  EXPECT_TRUE(lexicon == before);
}

TEST(PersonalLexicon, FailedEditsKeepTheRecordSet) {
  PersonalLexiconSync set;
  set.change(wordEntry(1, "ni", "你"), false, testing::uuidOf(0xA));
  PersonalLexicon lexicon = set.materialized();
  lexicon.synchronization = set;
  const PersonalLexicon before = lexicon;
  EXPECT_FAILURE(lexicon.upsert(wordEntry(2, "ni", "你")), InputDataError::invalidRecord);
  EXPECT_EQ(lexicon, before);
  EXPECT_FAILURE(lexicon.merge(lexiconOf({wordEntry(3, "ni", "\t")})), InputDataError::invalidRecord);
  EXPECT_EQ(lexicon, before);
  lexicon.merge(lexiconOf({wordEntry(1, "ta", "他")}));  // same id: skipped, record set dropped
  EXPECT_EQ(lexicon.entries, before.entries);
  EXPECT_FALSE(lexicon.synchronization);
}

TEST(PersonalLexicon, MergeValidatesTheOtherRecordSetAndSyllables) {
  PersonalLexicon other = lexiconOf({wordEntry(1, "ni", "你")});
  other.synchronization = PersonalLexiconSync();  // materialises to no entries
  PersonalLexicon lexicon;
  EXPECT_FAILURE(lexicon.merge(other), InputDataError::invalidRecord);
  other.synchronization.reset();
  const PersonalLexicon::Syllables syllables{"ta"};
  EXPECT_FAILURE(lexicon.merge(other, &syllables), InputDataError::invalidRecord);
  lexicon.upsert(wordEntry(2, "xx", "某"));
  EXPECT_FAILURE(lexicon.merge(lexiconOf({wordEntry(3, "ta", "他")}), &syllables), InputDataError::invalidRecord);
  EXPECT_EQ(lexicon.entries.size(), 1u);
}

}  // namespace
}  // namespace quillix
