#include "kit/learning/recency/recent_learning_archive.h"

#include <gtest/gtest.h>

#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recent_learning_compatibility.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/recency_fixtures.h"

namespace quillix {
namespace {

const auto& legacy = LearningCapacityProfiles::legacy5000();
const auto& expanded = LearningCapacityProfiles::expanded10000();

TEST(RecentLearningArchive, EncodedForms) {
  EXPECT_EQ(textOf(testing::recencyArchive({}, legacy)),
            R"({"algorithmVersion":1,"entries":[],"schemaID":"quillix_pinyin_recency","version":2})");
  EXPECT_EQ(textOf(testing::recencyArchive({}, expanded)),
            R"({"algorithmVersion":1,"capacity_profile":{"profile_id":"expanded-10000","profile_version":2},)"
            R"("entries":[],"schemaID":"quillix_pinyin_recency","version":3})");

  PersonalLexiconSync lexicon;
  lexicon.change(testing::wordEntry(1, "mz", "墨舟"), false, testing::uuidOf(9));
  const auto entry = testing::recencyEntry(testing::learnedWord("a", "啊", {{"mac", 2}}), {{100, {{"mac", 1}}}});
  EXPECT_EQ(textOf(testing::recencyArchive({entry}, legacy, lexicon)),
            R"({"algorithmVersion":1,"entries":[{"buckets":[{"counts":{"mac":1},"day":100}],"word":{"counts":{"mac":2},)"
            R"("deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"a",)"
            R"("text":"啊"}}],"personalLexicon":{"records":{"00000000-0000-4000-8000-000000000001":{"created":)"
            R"({"device":"00000000-0000-4000-8000-000000000009","sequence":1},"deleted":false,"entry":)"
            R"({"id":"00000000-0000-4000-8000-000000000001","kind":"word","text":"墨舟","trigger":"mz"},"revision":)"
            R"({"device":"00000000-0000-4000-8000-000000000009","sequence":1}}},"version":1},)"
            R"("schemaID":"quillix_pinyin_recency","version":2})");

  const auto decoded = RecentLearningArchive::decode(testing::recencyArchive({entry}, legacy, lexicon));
  EXPECT_EQ(decoded.entries, std::vector<RecentLearningEntry>{entry});
  EXPECT_EQ(decoded.personalLexicon, lexicon);
  EXPECT_EQ(decoded.capacityProfile(), legacy);
}

TEST(RecentLearningArchive, VersionAndProfilePairings) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<LearningCapacityProfile> profile;  // when it decodes
    std::optional<InputDataError> error;
  };
  const std::string body = R"("algorithmVersion":1,"entries":[],"schemaID":"quillix_pinyin_recency")";
  const std::string expandedRef = R"("capacity_profile":{"profile_id":"expanded-10000","profile_version":2})";
  const std::string legacyRef = R"("capacity_profile":{"profile_id":"legacy-5000","profile_version":1})";
  const std::vector<Case> cases{
      {"version 2 without a profile", "{" + body + R"(,"version":2})", legacy, std::nullopt},
      {"version 3 with expanded", "{" + body + "," + expandedRef + R"(,"version":3})", expanded, std::nullopt},
      {"version 2 with a profile", "{" + body + "," + expandedRef + R"(,"version":2})", std::nullopt,
       InputDataError::incompatibleSchema},
      {"version 3 naming legacy", "{" + body + "," + legacyRef + R"(,"version":3})", std::nullopt,
       InputDataError::incompatibleSchema},
      {"version 1", "{" + body + R"(,"version":1})", std::nullopt, InputDataError::incompatibleSchema},
      {"version 4", "{" + body + "," + expandedRef + R"(,"version":4})", std::nullopt,
       InputDataError::incompatibleSchema},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.profile) {
      EXPECT_EQ(RecentLearningArchive::decode(viewOf(c.text)).capacityProfile(), *c.profile);
    } else {
      InputDataError expected = *c.error;
      EXPECT_FAILURE(RecentLearningArchive::decode(viewOf(c.text)), expected);
    }
  }
  EXPECT_FAILURE(RecentLearningArchive::decode(viewOf("{" + body + R"(,"version":3})")), json::JsonError::missingKey);
  EXPECT_FAILURE(RecentLearningArchive::decode(viewOf(
                     "{" + body + R"(,"capacity_profile":{"profile_id":"expanded-10000","profile_version":3},"version":3})")),
                 LearningCapacityProfileError::unknownProfile);
  EXPECT_FAILURE(RecentLearningArchive::decode(viewOf(R"({"algorithmVersion":1,"schemaID":"quillix_pinyin_recency","version":2})")),
                 json::JsonError::missingKey);

  // Schema and algorithm are the readers' to check; entries are not validated here.
  const auto foreign = RecentLearningArchive::decode(viewOf(
      R"({"algorithmVersion":2,"entries":[{"buckets":[{"counts":{"A":9},"day":-4}],"word":{"counts":{},"deleted":false,)"
      R"("generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"9","text":""}}],)"
      R"("schemaID":"quillix_pinyin","version":2})"));
  EXPECT_EQ(foreign.schemaID, "quillix_pinyin");
  EXPECT_EQ(foreign.algorithmVersion, 2);
  EXPECT_EQ(foreign.entries.size(), 1u);

  RecentLearningArchive mislabelled({}, std::nullopt, legacy);
  mislabelled.version = 3;
  EXPECT_FAILURE(mislabelled.encoded(), InputDataError::incompatibleSchema);
  RecentLearningArchive unlabelled({}, std::nullopt, expanded);
  unlabelled.version = 2;
  EXPECT_FAILURE(unlabelled.encoded(), InputDataError::incompatibleSchema);
}

TEST(RecentLearningCompatibility, CanPublishOnlyWhenEveryWriterDeclaresIt) {
  const std::string capability(RecentLearningCompatibility::capability);
  EXPECT_EQ(capability, "learning-recency-v2");
  using Capabilities = std::map<std::string, std::set<std::string>>;
  struct Case {
    std::string name;
    std::set<std::string> writers;
    Capabilities capabilities;
    bool result;
  };
  const std::vector<Case> cases{
      {"no writers", {}, {{"a", {capability}}}, false},
      {"both declare it", {"a", "b"}, {{"a", {capability}}, {"b", {"other", capability}}}, true},
      {"one lacks it", {"a", "b"}, {{"a", {capability}}, {"b", {"other"}}}, false},
      {"one has an empty set", {"a", "b"}, {{"a", {capability}}, {"b", {}}}, false},
      {"one is missing from the map", {"a", "b"}, {{"a", {capability}}}, false},
      {"an empty map", {"a"}, {}, false},
      {"an unnamed writer", {""}, {{"", {capability}}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecentLearningCompatibility::canPublish(c.writers, c.capabilities), c.result) << c.name;
  }
}

}  // namespace
}  // namespace quillix
