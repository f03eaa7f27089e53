#include "kit/learning/publication/learning_delta_publication.h"

#include <algorithm>
#include <set>
#include <vector>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/text/uuid_text.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"

namespace quillix {
namespace {

using Digests = LearningDeltaCheckpoint::Digests;

// Deltas are always written under the profile in force for new learning.
const LearningCapacityProfile& deltaProfile() { return LearningCapacityProfiles::expanded10000(); }

Bytes digestOf(const json::Value& value) { return crypto::sha256(viewOf(json::write(value))); }

bool isDigest(const Bytes& bytes) { return bytes.size() == crypto::kSha256Size; }

bool isDigestKey(const std::string& key) {
  try {
    return isDigest(encoding::fromBase64(key));
  } catch (const Failure<encoding::EncodingError>&) {
    return false;
  }
}

// A previous checkpoint that is damaged or belongs elsewhere is no error:
// the next publication simply starts over.
bool isUsable(const LearningDeltaCheckpoint& previous, const encoding::Uuid& group, std::uint64_t epoch) {
  if (previous.version != 2 || previous.group != group || previous.epoch != epoch) return false;
  if (previous.entries.size() > static_cast<std::size_t>(deltaProfile().termRows())) return false;
  for (const auto& [key, digest] : previous.entries) {
    if (!isDigest(digest) || !isDigestKey(key)) return false;
  }
  if (previous.personalEntries) {
    if (previous.personalEntries->size() > PersonalLexiconSync::maximumRecords) return false;
    for (const auto& [key, digest] : *previous.personalEntries) {
      if (!isDigest(digest) || !isUuidText(key)) return false;
    }
  }
  return !previous.personalDigest || isDigest(*previous.personalDigest);
}

bool holds(const Digests* digests, const std::string& key, const Bytes& digest) {
  if (!digests) return false;
  auto held = digests->find(key);
  return held != digests->end() && held->second == digest;
}

// Every key digested before must still be there: learning is never removed,
// only turned into tombstones.
void requireKept(const Digests& before, const Digests& now) {
  for (const auto& [key, digest] : before) {
    if (!now.contains(key)) fail(InputDataError::invalidRecord);
  }
}

// The archive as the model writes it: merged, validated, sorted by id.
LearningArchive normalized(ByteView archive) {
  LearningModel model(deltaProfile());
  model.merge(archive);
  return LearningArchive::decode(model.exported());
}

}  // namespace

LearningDeltaPublication LearningDeltaPublication::prepare(ByteView archiveBytes, const encoding::Uuid& group,
                                                           std::uint64_t epoch,
                                                           const std::optional<LearningDeltaCheckpoint>& previous) {
  if (epoch == 0) fail(InputDataError::invalidRecord);
  const LearningArchive archive = normalized(archiveBytes);
  const LearningDeltaCheckpoint* base = previous && isUsable(*previous, group, epoch) ? &*previous : nullptr;

  LearningDeltaPublication result;
  result.bootstrap = base == nullptr;
  auto& checkpoint = result.checkpoint;
  checkpoint.group = group;
  checkpoint.epoch = epoch;

  std::vector<LearningEntry> changed;
  for (const auto& entry : archive.entries) {
    Bytes digest = digestOf(toJson(entry));
    std::string key = encoding::base64(crypto::sha256(viewOf(entry.id())));
    if (!holds(base ? &base->entries : nullptr, key, digest)) changed.push_back(entry);
    checkpoint.entries.emplace(std::move(key), std::move(digest));
  }
  if (base) requireKept(base->entries, checkpoint.entries);

  const auto& records = archive.personalLexicon;
  if (records) checkpoint.personalDigest = digestOf(toJson(*records));
  if (base && base->personalDigest && !records) fail(InputDataError::invalidRecord);
  const bool personalChanged = checkpoint.personalDigest != (base ? base->personalDigest : std::nullopt);

  checkpoint.personalEntries.emplace();
  std::set<std::string, std::less<>> changedRecords;
  if (records) {
    for (const auto& [key, record] : records->records) {
      Bytes digest = digestOf(toJson(record));
      if (!holds(base && base->personalEntries ? &*base->personalEntries : nullptr, key, digest)) {
        changedRecords.insert(key);
      }
      checkpoint.personalEntries->emplace(key, std::move(digest));
    }
  }
  if (base && base->personalEntries) requireKept(*base->personalEntries, *checkpoint.personalEntries);

  std::optional<PersonalLexiconSync> personalPart;
  if (personalChanged) personalPart = records->selectingRecords(changedRecords);
  result.changedEntries = static_cast<std::int64_t>(changed.size());
  if (!changed.empty() || personalChanged) {
    result.payload = LearningArchive(std::move(changed), std::move(personalPart), deltaProfile()).encoded();
  }
  return result;
}

}  // namespace quillix
