#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// The exchange form of learned words: files, messages and checkpoints.
struct LearningArchive {
  static constexpr std::string_view schema = "quillix_pinyin";

  std::int64_t version;
  std::string schemaID;
  std::vector<LearningEntry> entries;
  std::optional<PersonalLexiconSync> personalLexicon;

  // Version 1 under "legacy-5000", else 2; no checks, no sorting.
  LearningArchive(std::vector<LearningEntry> entries, std::optional<PersonalLexiconSync> personalLexicon,
                  const LearningCapacityProfile& capacityProfile);

  const LearningCapacityProfile& capacityProfile() const { return capacityProfile_; }

  // Throws unknownProfile, or incompatibleSchema when the version does not
  // match the profile.
  json::Value toJson() const;
  // Compact, keys sorted: the bytes of toJson written, streamed without the tree.
  Bytes encoded() const;
  // Entries are taken as they stand, in document order, unvalidated. Read
  // as the text streams by: nothing but the archive itself is built.
  static LearningArchive decode(ByteView bytes);

 private:
  // The profile to write under: unknownProfile, or incompatibleSchema when
  // the version does not match it.
  const LearningCapacityProfile& writableProfile() const;

  // A copy: the caller's profile may not outlive the archive.
  LearningCapacityProfile capacityProfile_;
};

}  // namespace quillix
