#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "kit/learning/model/logical_version.h"
#include "kit/lexicon/personal/personal_lexicon_entry.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

struct PersonalLexicon;

// The replicated record set of the personal lexicon: one record per entry id
// ever recorded, merged record by record, the later revision winning.
// Mutating operations are all or nothing and throw Failure<InputDataError>.
struct PersonalLexiconSync {
  struct Record {
    PersonalLexiconEntry entry;
    bool deleted = false;
    LogicalVersion revision;  // the last change
    LogicalVersion created;   // the change that first recorded the entry

    friend bool operator==(const Record&, const Record&) = default;
  };

  static constexpr std::size_t maximumRecords = 4000;
  static constexpr std::size_t maximumBytes = 524'288;

  std::int64_t version = 1;
  // Keyed by the entry id as upper-case UUID text.
  std::map<std::string, Record, std::less<>> records;

  void validate() const;
  void merge(const PersonalLexiconSync& other);
  PersonalLexiconSync selectingRecords(const std::set<std::string, std::less<>>& keys) const;
  // The live, de-duplicated entries in creation order.
  PersonalLexicon materialized() const;
  void seed(const PersonalLexicon& lexicon, const encoding::Uuid& replica);
  void change(const PersonalLexiconEntry& entry, bool deleted, const encoding::Uuid& replica);

  friend bool operator==(const PersonalLexiconSync&, const PersonalLexiconSync&) = default;
};

}  // namespace quillix
