#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "kit/learning/recency/recent_learning_entry.h"
#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// The stored and exchanged form of a recency model.
struct RecentLearningArchive {
  static constexpr std::string_view schema = "quillix_pinyin_recency";
  static constexpr std::int64_t algorithm = 1;

  std::int64_t version;
  std::string schemaID;
  std::int64_t algorithmVersion;
  std::vector<RecentLearningEntry> entries;
  std::optional<PersonalLexiconSync> personalLexicon;

  // Version 2 under "legacy-5000", else 3; no checks, no sorting.
  RecentLearningArchive(std::vector<RecentLearningEntry> entries, std::optional<PersonalLexiconSync> personalLexicon,
                        const LearningCapacityProfile& capacityProfile);

  const LearningCapacityProfile& capacityProfile() const { return capacityProfile_; }
  // The version an archive under `profile` is written with.
  static std::int64_t versionFor(const LearningCapacityProfile& profile);

  // Throws unknownProfile, or incompatibleSchema when the version does not
  // match the profile.
  json::Value toJson() const;
  // Compact, keys sorted.
  Bytes encoded() const;
  // Checks the version against the profile only: schema, algorithm and
  // entries are the reader's to check.
  static RecentLearningArchive decode(ByteView bytes);

 private:
  LearningCapacityProfile capacityProfile_;
};

}  // namespace quillix
