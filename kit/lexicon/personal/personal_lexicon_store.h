#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "kit/learning/model/personal_lexicon_sync.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "platform/bytes.h"

namespace quillix {

// A lexicon as read from disk, with the SHA-256 (lower-case hex) and size of
// the bytes it came from, so a reader can tell whether the file changed.
struct PersonalLexiconSnapshot {
  PersonalLexicon value;
  std::string digest;
  std::size_t byteCount = 0;

  friend bool operator==(const PersonalLexiconSnapshot&, const PersonalLexiconSnapshot&) = default;
};

// The only writer of the personal lexicon file. Every read-modify-write runs
// under an exclusive lock shared with other processes; reads take no lock and
// see the old or the new file whole. A store is tied to the personal epoch it
// was made in and never writes after a personal data reset.
// Errors: Failure<InputDataError>, Failure<SnapshotStoreError>(busy) for the
// lock, Failure<files::FileError> for the file system, the JSON reader's.
class PersonalLexiconStore {
 public:
  static constexpr const char* fileName = "personal-lexicon-v1.json";
  static constexpr const char* lockName = "personal-lexicon.lock";
  static constexpr const char* replicaName = "personal-replica-id.txt";

  // Captures the folder's personal epoch; never fails.
  explicit PersonalLexiconStore(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path url() const { return directory_ / fileName; }

  // Bytes to a validated lexicon (also for a file the user imports).
  static PersonalLexicon decode(ByteView bytes);

  // The empty lexicon when there is no file.
  PersonalLexicon load() const;
  // Nothing when there is no file.
  std::optional<PersonalLexiconSnapshot> loadSnapshot() const;
  // Stores `lexicon` as an edit of what is on disk now.
  void save(const PersonalLexicon& lexicon) const;
  // Applies what changed from `observed` to `edited` onto the stored
  // lexicon; what others changed meanwhile stays. Returns the stored result.
  PersonalLexicon applying(const PersonalLexicon& observed, const PersonalLexicon& edited) const;
  // The stored record set, made and written first when the file has none.
  PersonalLexiconSync syncSnapshot() const;
  // Merges a received record set and returns the stored result; writes
  // nothing when it changes nothing.
  PersonalLexicon mergeSynchronized(const PersonalLexiconSync& received) const;

 private:
  template <typename Body>
  auto locked(Body body) const;
  void write(const PersonalLexicon& lexicon) const;
  encoding::Uuid replica() const;
  // The stored record set, or one seeded from the stored entries.
  PersonalLexiconSync recordsOf(const PersonalLexicon& current, const encoding::Uuid& replica) const;

  std::filesystem::path directory_;
  PersonalDataEpoch epoch_;
};

}  // namespace quillix
