#pragma once

#include <filesystem>

#include "kit/learning/personal_lexicon_sync.h"
#include "kit/lexicon/personal_lexicon.h"

namespace quillix::sync {

// The personal lexicon of a folder as a synchronisation round uses it: the
// record set it publishes and the group's record set merged back in. Each
// call works on the store of `directory`, guarded by that folder's epoch.
class PersonalLexiconPort {
 public:
  virtual ~PersonalLexiconPort() = default;
  // The record set, seeded from the entries when it has none yet.
  virtual PersonalLexiconSync syncSnapshot(const std::filesystem::path& directory) = 0;
  virtual PersonalLexicon load(const std::filesystem::path& directory) = 0;
  // Merges `records` into the stored lexicon and gives the result.
  virtual PersonalLexicon mergeSynchronized(const std::filesystem::path& directory,
                                            const PersonalLexiconSync& records) = 0;
};

}  // namespace quillix::sync
