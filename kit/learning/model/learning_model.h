#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "platform/bytes.h"
#include "platform/json/json.h"
#include "platform/json/json_reader.h"

namespace quillix {

// The learned words of one replica, with the learning switch, the carried
// personal-lexicon records and the capacity profile that bounds them.
// A plain value; every operation is all or nothing: on a thrown
// Failure<InputDataError> the model is exactly as before.
class LearningModel {
 public:
  // Keyed by the composed form of each entry's id.
  using Entries = std::map<std::string, LearningEntry, std::less<>>;

  LearningModel();
  // Throws Failure<LearningCapacityProfileError>(unknownProfile).
  explicit LearningModel(const LearningCapacityProfile& capacityProfile);

  const Entries& entries() const { return entries_; }
  const LearningEntry* find(std::string_view id) const;
  bool learningEnabled() const { return learningEnabled_; }
  void setLearningEnabled(bool enabled) { learningEnabled_ = enabled; }
  const std::optional<PersonalLexiconSync>& personalLexicon() const { return personalLexicon_; }
  const LearningCapacityProfile& capacityProfile() const { return *capacityProfile_; }

  void record(std::string_view reading, std::string_view text, std::string_view device);
  void setDeviceCount(std::string_view reading, std::string_view text, std::string_view device, std::uint64_t count);
  void remove(std::string_view id);
  void setPinned(std::string_view reading, std::string_view text, bool pinned, std::string_view device);
  void resetFrequency(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration);
  void forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration,
              std::optional<std::string_view> device = std::nullopt);
  void restore(std::string_view id, std::uint64_t knownCloudGeneration);
  // True when it revived the word.
  bool relearnDeleted(std::string_view reading, std::string_view text, std::string_view device,
                      std::uint64_t knownCloudGeneration, bool cloudDeleted);

  // Merges the bytes of a learning archive.
  void merge(ByteView archive);
  void mergePersonalLexicon(const PersonalLexiconSync& records);
  void upgradeCapacity(const LearningCapacityProfile& capacityProfile);

  // The archive bytes: entries sorted by id, compact, keys sorted. The same
  // model always gives the same bytes.
  Bytes exported() const;
  void validateStoredEntries() const;

  // The stored form: flat under "legacy-5000", profiled otherwise.
  json::Value stored() const;
  // The stored form's text streamed into a sink, byte for byte the written
  // tree; the caller has checked the entries (validateStoredEntries).
  template <typename Sink>
  void writeStored(Sink& sink) const;
  // Reads the stored form as the text streams by.
  static LearningModel readStored(json::Reader& reader);
  static LearningModel fromStored(std::string_view text);

  friend bool operator==(const LearningModel& a, const LearningModel& b);

 private:
  // The entry an operation works on, and where it will be stored.
  struct Slot {
    std::string key;
    LearningEntry entry;
    bool isNew;
  };

  Slot slotFor(std::string_view reading, std::string_view text) const;
  // Stores the slot. A new word in a full model takes the room of the held
  // entry that gives way first (capacity_room.h); a `contested` one is
  // ranked with the held entries and is not stored when it gives way
  // itself. Throws `error` when only pins are left to give way.
  void storeMakingRoom(Slot&& slot, bool contested, InputDataError error);
  // The held entries that give way, in their order, for the model to hold
  // at most its term rows and export within its archive bytes; throws
  // oversized when only pins would be left to go.
  std::vector<Entries::iterator> overflow();
  // Drops the entries `overflow` names.
  void makeRoom();
  // One more than the largest pin stamp, or nothing when that cannot advance.
  std::optional<std::uint64_t> nextPinSequence() const;
  // The archive text into `sink` (TextSink or CountingSink), with every
  // check of export; entries already checked by the caller are not
  // checked twice.
  template <typename Sink>
  void writeArchive(Sink& sink, bool entriesValidated) const;
  // Whether export would succeed, without writing: its checks and its size.
  void requireExportable(bool entriesValidated) const;
  friend class RimeLearningCheckpoint;
  void countUse(std::string_view reading, std::string_view text, std::string_view device,
                std::uint64_t (*counted)(std::uint64_t held, std::uint64_t given), std::uint64_t given);

  Entries entries_;
  bool learningEnabled_ = true;
  std::optional<PersonalLexiconSync> personalLexicon_;
  const LearningCapacityProfile* capacityProfile_;
};

}  // namespace quillix
