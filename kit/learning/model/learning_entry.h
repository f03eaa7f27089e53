#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "kit/learning/model/logical_version.h"

namespace quillix {

// One learned word with its per-device counts, its generation (the order of
// whole-state replacements), its tombstone flag and its pin.
struct LearningEntry {
  static constexpr std::uint64_t maximumCount = 1'000'000'000;
  static constexpr std::size_t maximumDevices = 64;
  static constexpr char idSeparator = '\x1F';

  std::string reading;
  std::string text;
  std::uint64_t generation = 0;
  bool deleted = false;
  std::map<std::string, std::uint64_t> counts;
  bool pinned = false;
  LogicalVersion pinVersion;

  // A word the model has not seen yet: reading lower-cased, text composed.
  static LearningEntry fresh(std::string_view reading, std::string_view text);
  static std::string idOf(std::string_view reading, std::string_view text);
  // A text that splits at the separator into a valid reading and text.
  static bool isValidId(std::string_view id);
  static bool isValidWord(std::string_view reading, std::string_view text);

  std::string id() const { return idOf(reading, text); }
  // Throws Failure<InputDataError>(invalidRecord) at the first broken rule.
  void validate() const;
  // Reconciles the held copy (this) with an incoming copy of the same word.
  LearningEntry merging(const LearningEntry& other) const;
  // The same for two valid copies known to name one word.
  LearningEntry reconciled(const LearningEntry& other) const;
  // Sum of the counts, saturating at maximumCount.
  std::uint64_t frequency() const;

  friend bool operator==(const LearningEntry& a, const LearningEntry& b);
};

}  // namespace quillix
