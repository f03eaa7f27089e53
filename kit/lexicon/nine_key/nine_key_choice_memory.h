#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace quillix {

// The remembered keypad choices: which reading and text the user chose for a
// digit code after which context, and how often. A plain value; every
// throwing mutation leaves it exactly as it was.
class NineKeyChoiceMemory {
 public:
  struct Entry {
    std::string code;
    std::string reading;  // lower-cased, without spaces and apostrophes
    std::string text;
    std::string context;  // the preference context of the text before the choice
    std::int64_t count = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  static constexpr std::size_t capacity = 4096;
  static constexpr std::size_t maximumBytes = 2097152;
  static constexpr int currentVersion = 4;
  // The most entries a memory of the version holds; 0 for an unknown version.
  static std::size_t entryLimit(int version);

  NineKeyChoiceMemory() = default;
  NineKeyChoiceMemory(int version, std::vector<Entry> entries);

  int version() const { return version_; }
  // Least recently recorded first.
  const std::vector<Entry>& entries() const { return entries_; }
  void setEntries(std::vector<Entry> entries);
  // The entries of each code, in the order of `entries`.
  const std::map<std::string, std::vector<Entry>, std::less<>>& byCode() const { return byCode_; }

  // Failure<InputDataError>: `incompatibleSchema` for a version outside 1 to 4
  // or more entries than it allows, `invalidRecord` for the first entry that
  // breaks a rule of the version or repeats an earlier one.
  void validate() const;
  // Valid under its own version and under version 4: the same entries as version 4.
  NineKeyChoiceMemory migrated() const;

  // Strength 1 to 3, else `invalidRecord`; a new entry beyond `capacity`
  // evicts the least counted of all but the 1024 latest.
  void record(std::string_view code, std::string_view reading, std::string_view text, std::string_view context,
              int strength);
  // Records with strength 3 and lifts the entry 3 above every other text
  // remembered for the same code, reading and context.
  void recordCorrection(std::string_view code, std::string_view reading, std::string_view text,
                        std::string_view context);
  // The ordering bonus of a remembered choice, 0 to 8.
  double boost(std::string_view code, std::string_view reading, std::string_view text,
               std::string_view context) const;
  // Forgets every entry of the text whose reading has the same keypad code.
  void reset(std::string_view text, std::string_view reading);

  // The JSON record. Decoding reads "version" first and refuses more entries
  // than the version allows (`incompatibleSchema`, also for a version outside
  // 1 to 4) and text longer than `maximumBytes` (`oversized`); missing keys
  // and wrong types fail with the JSON reader's errors. Entry rules are left
  // to `validate()`.
  json::Value toJson() const;
  std::string encoded() const;
  static NineKeyChoiceMemory fromJson(const json::Value& value);
  static NineKeyChoiceMemory decoded(std::string_view text);

  friend bool operator==(const NineKeyChoiceMemory&, const NineKeyChoiceMemory&) = default;

 private:
  static void validate(const std::vector<Entry>& entries, int version);
  void adopt(std::vector<Entry> entries);

  int version_ = currentVersion;
  std::vector<Entry> entries_;
  std::map<std::string, std::vector<Entry>, std::less<>> byCode_;
};

}  // namespace quillix
