#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "kit/learning/recency/recent_learning_entry.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "platform/bytes.h"

namespace quillix {

// Growth of one word's count on one replica, dated when the day is trusted.
struct RecentLearningDelta {
  std::string reading;
  std::string text;
  std::string replica;
  std::uint64_t amount = 0;
  std::optional<std::int64_t> trustedDay;
};

// How strongly a word should rank: long-term weight from its frequency
// (0 to 0.2) and weight from use inside the window (0 to below 0.8).
struct RecentLearningScore {
  bool pinned = false;
  double historical = 0;
  double recent = 0;

  double total() const { return historical + recent; }
  friend bool operator==(const RecentLearningScore&, const RecentLearningScore&) = default;
};

// The "legacy-5000" column of the one table of capacity limits, at compile time.
struct LegacyCapacityLimits {
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) static constexpr std::int64_t field = legacy;
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
};

// The learned words of one storage folder with their per-day use, the
// carried personal-lexicon records, the recording switch and the capacity
// profile. A plain value; every changing operation works on a copy, proves
// the copy still exports within its profile and only then adopts it, so on
// a thrown error the model is exactly as before.
class RecentLearningModel {
 public:
  // Keyed by the composed form of each entry's id.
  using Entries = std::map<std::string, RecentLearningEntry, std::less<>>;

  // Bounds of a recency archive other subsystems size their payloads by:
  // the "legacy-5000" limits.
  static constexpr std::int64_t byteLimit = LegacyCapacityLimits::recentArchiveBytes;
  static constexpr std::int64_t componentLimit = LegacyCapacityLimits::recentComponents;

  RecentLearningModel();
  // Throws Failure<LearningCapacityProfileError>(unknownProfile).
  explicit RecentLearningModel(const LearningCapacityProfile& capacityProfile);
  // Restores a recency archive under its own profile.
  RecentLearningModel(ByteView archive, const RecentLearningPolicy& policy);

  const Entries& entries() const { return entries_; }
  const RecentLearningEntry* find(std::string_view id) const;
  const std::optional<PersonalLexiconSync>& personalLexicon() const { return personalLexicon_; }
  bool learningEnabled() const { return learningEnabled_; }
  void setLearningEnabled(bool enabled) { learningEnabled_ = enabled; }
  const LearningCapacityProfile& capacityProfile() const { return *capacityProfile_; }

  // Recency archive bytes from another replica.
  void merge(ByteView archive, const RecentLearningPolicy& policy);
  // Learning archive bytes: cumulative counts without days.
  void mergeLegacy(ByteView archive, const RecentLearningPolicy& policy);
  // The recency archive: every word normalised to the window, sorted by id,
  // compact, keys sorted. Does not change the model.
  Bytes exported(const RecentLearningPolicy& policy) const;
  // The learning archive of the cumulative counts, deleted words included.
  Bytes cumulativeProjection() const;
  // The same, only under "legacy-5000"; else incompatibleSchema.
  Bytes legacyProjection() const;
  // Moves to a profile at least as large; never shrinks.
  void upgradeCapacity(const LearningCapacityProfile& capacityProfile, const RecentLearningPolicy& policy);

  // No-ops while learning is switched off.
  void recordLocalDeltas(const std::vector<RecentLearningDelta>& deltas, const RecentLearningPolicy& policy);
  void recordLocalDelta(std::string_view reading, std::string_view text, std::string_view replica,
                        std::uint64_t amount, std::optional<std::int64_t> trustedDay,
                        const RecentLearningPolicy& policy);
  void setPinned(std::string_view id, bool pinned, std::string_view replica, const RecentLearningPolicy& policy);
  void remove(std::string_view id, const RecentLearningPolicy& policy);
  void restore(std::string_view id, const RecentLearningPolicy& policy);
  void resetFrequency(std::string_view id, const RecentLearningPolicy& policy);
  // Nothing for an unknown or deleted word; throws for an invalid stored one.
  std::optional<RecentLearningScore> score(std::string_view id,
                                           const std::optional<RecentLearningPolicy>& policy) const;

  friend bool operator==(const RecentLearningModel& a, const RecentLearningModel& b);

 private:
  // The step shared by restoring and both merges.
  void mergeEntries(std::vector<RecentLearningEntry> incoming, const std::optional<PersonalLexiconSync>& personalLexicon,
                    const RecentLearningPolicy& policy);
  void normalizeAll(const RecentLearningPolicy& policy);
  void applyDelta(const RecentLearningDelta& delta, const RecentLearningPolicy& policy);
  // The recency archive into `sink` (TextSink or CountingSink).
  template <typename Sink>
  void writeArchive(Sink& sink, const RecentLearningPolicy& policy) const;
  // Past its term rows, drops the words that give way by the rank of every
  // learning record (capacity_room.h): the recency keeps what the learning
  // keeps, and a pin never goes.
  void makeRoom();
  // Makes room in the candidate, proves it exports under the policy, then
  // takes it.
  void adopt(RecentLearningModel&& candidate, const RecentLearningPolicy& policy);
  // Changes one held word on a copy and adopts the copy.
  void changeEntry(std::string_view key, const RecentLearningPolicy& policy,
                   const std::function<void(RecentLearningEntry&)>& change);
  static RecentLearningModel restored(ByteView archive, const RecentLearningPolicy& policy);

  Entries entries_;
  std::optional<PersonalLexiconSync> personalLexicon_;
  bool learningEnabled_ = true;
  const LearningCapacityProfile* capacityProfile_;
};

}  // namespace quillix
