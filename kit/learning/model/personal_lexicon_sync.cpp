#include "kit/learning/model/personal_lexicon_sync.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/text/canonical_text.h"
#include "kit/learning/text/uuid_text.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "platform/failure.h"

namespace quillix {
namespace {

using Record = PersonalLexiconSync::Record;

void validateRecord(const std::string& key, const Record& record) {
  bool valid = key == record.entry.id.text() && record.revision.sequence >= 1 && isUuidText(record.revision.device) &&
               record.created.sequence >= 1 && record.created.sequence <= record.revision.sequence &&
               isUuidText(record.created.device);
  if (!valid) fail(InputDataError::invalidRecord);
  PersonalLexicon().upsert(record.entry);
}

// Of two records with equal revision sequences, the one to keep.
const Record& winnerOfTie(const Record& local, const Record& incoming) {
  if (local.deleted != incoming.deleted) return local.deleted ? local : incoming;
  return incoming.revision.device > local.revision.device ? incoming : local;
}

const Record& winner(const Record& local, const Record& incoming) {
  if (local.revision.sequence != incoming.revision.sequence) {
    return local.revision.sequence < incoming.revision.sequence ? incoming : local;
  }
  if (local.revision.device != incoming.revision.device) return winnerOfTie(local, incoming);
  // One revision names one change: two different records under it are corrupt.
  if (!(local == incoming)) fail(InputDataError::invalidRecord);
  return local;
}

std::uint64_t highestSequence(const PersonalLexiconSync& set) {
  std::uint64_t highest = 0;
  for (const auto& [key, record] : set.records) highest = std::max(highest, record.revision.sequence);
  return highest;
}

}  // namespace

void PersonalLexiconSync::validate() const {
  if (version != 1 || records.size() > maximumRecords) fail(InputDataError::oversized);
  for (const auto& [key, record] : records) validateRecord(key, record);
  if (json::write(toJson(*this)).size() > maximumBytes) fail(InputDataError::oversized);
}

void PersonalLexiconSync::merge(const PersonalLexiconSync& other) {
  other.validate();
  PersonalLexiconSync candidate{version, records};
  for (const auto& [key, incoming] : other.records) {
    auto held = candidate.records.find(key);
    if (held == candidate.records.end()) {
      candidate.records.emplace(key, incoming);
    } else {
      held->second = winner(held->second, incoming);
    }
  }
  candidate.materialized();
  records = std::move(candidate.records);
}

PersonalLexiconSync PersonalLexiconSync::selectingRecords(const std::set<std::string, std::less<>>& keys) const {
  validate();
  PersonalLexiconSync selection{version, {}};
  for (const auto& [key, record] : records) {
    if (keys.contains(key)) selection.records.emplace(key, record);
  }
  selection.validate();
  return selection;
}

PersonalLexicon PersonalLexiconSync::materialized() const {
  validate();
  std::vector<const std::pair<const std::string, Record>*> ordered;
  ordered.reserve(records.size());
  for (const auto& item : records) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    const auto& x = a->second.created;
    const auto& y = b->second.created;
    return std::tie(x.sequence, x.device, a->first) < std::tie(y.sequence, y.device, b->first);
  });
  PersonalLexicon lexicon;
  std::unordered_set<std::string> contents;
  for (const auto* item : ordered) {
    const Record& record = item->second;
    // Canonically equivalent contents are one content.
    if (record.deleted || !contents.insert(canonicalText(record.entry.contentKey())).second) continue;
    lexicon.entries.push_back(PersonalLexicon::normalizedEntry(record.entry));
  }
  // Each entry already passed on its own (validate), and ids are unique keys,
  // so one check of the whole list equals inserting entry by entry, except
  // that insertion meets a fault among the first thousand before the count.
  if (lexicon.entries.size() > PersonalLexicon::maximumEntries) {
    const auto first = lexicon.entries.begin();
    PersonalLexicon{lexicon.version, {first, first + PersonalLexicon::maximumEntries}, std::nullopt}.validate();
    fail(InputDataError::incompatibleSchema);
  }
  lexicon.validate();
  return lexicon;
}

void PersonalLexiconSync::seed(const PersonalLexicon& lexicon, const encoding::Uuid& replica) {
  lexicon.validate();
  for (const auto& entry : lexicon.entries) {
    if (!records.contains(entry.id.text())) change(entry, false, replica);
  }
}

void PersonalLexiconSync::change(const PersonalLexiconEntry& entry, bool deleted, const encoding::Uuid& replica) {
  const std::uint64_t highest = highestSequence(*this);
  if (highest == std::numeric_limits<std::uint64_t>::max()) fail(InputDataError::oversized);
  const LogicalVersion revision{highest + 1, replica.text()};
  const std::string key = entry.id.text();

  PersonalLexiconSync candidate{version, records};
  LogicalVersion created = revision;
  if (auto old = records.find(key); old != records.end()) {
    created = old->second.created;
    const std::string oldContent = old->second.entry.contentKey();
    for (auto& [otherKey, other] : candidate.records) {
      if (otherKey != key && !other.deleted && canonicallyEqual(other.entry.contentKey(), oldContent)) {
        other.deleted = true;
        other.revision = revision;
      }
    }
  }
  candidate.records.insert_or_assign(key, Record{entry, deleted, revision, created});
  candidate.materialized();
  records = std::move(candidate.records);
}

}  // namespace quillix
