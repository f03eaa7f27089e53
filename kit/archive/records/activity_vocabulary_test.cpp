#include "kit/archive/records/activity_vocabulary.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

TEST(ActivityVocabulary, RawValuesGoBothWaysAndNothingElseReads) {
  const char* eventTypes[] = {"input_commit", "clipboard_observed", "paste_action", "text_revise",
                              "text_retract", "source_import",      "coverage_gap"};
  ASSERT_EQ(std::size(eventTypes), allActivityEventTypes.size());
  for (std::size_t i = 0; i < allActivityEventTypes.size(); ++i) {
    EXPECT_EQ(rawValue(allActivityEventTypes[i]), eventTypes[i]);
    EXPECT_EQ(activityEventTypeFromRaw(eventTypes[i]), allActivityEventTypes[i]);
  }
  const std::pair<ActivityCommitConfirmation, const char*> confirmations[] = {
      {ActivityCommitConfirmation::insertRequested, "insert_requested"},
      {ActivityCommitConfirmation::editorAcknowledged, "editor_acknowledged"},
      {ActivityCommitConfirmation::observedMatch, "observed_match"},
      {ActivityCommitConfirmation::notApplicable, "not_applicable"},
      {ActivityCommitConfirmation::unknown, "unknown"},
  };
  for (const auto& [confirmation, raw] : confirmations) {
    EXPECT_EQ(rawValue(confirmation), raw);
    EXPECT_EQ(activityCommitConfirmationFromRaw(raw), confirmation);
  }
  for (const char* other : {"", "Input_Commit", "input_commit ", "inputCommit"}) {
    EXPECT_FALSE(activityEventTypeFromRaw(other)) << other;
  }
  for (const char* other : {"", "Unknown", "insertRequested"}) EXPECT_FALSE(activityCommitConfirmationFromRaw(other));
}

TEST(ActivityVocabulary, ProviderCapabilitiesCompareEveryField) {
  const ActivityProviderCapabilities commit{"ime.commit.v1", {ActivityEventType::inputCommit}, true};
  EXPECT_EQ(commit, (ActivityProviderCapabilities{"ime.commit.v1", {ActivityEventType::inputCommit}, true}));
  EXPECT_NE(commit, (ActivityProviderCapabilities{"ime.commit.v1", {ActivityEventType::inputCommit}, false}));
  EXPECT_NE(commit, (ActivityProviderCapabilities{"ime.commit.v1", {}, true}));
  EXPECT_NE(commit, (ActivityProviderCapabilities{"ime.paste.v1", {ActivityEventType::inputCommit}, true}));
}

}  // namespace
}  // namespace quillix
