// The four operations on the producer folder.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/cloud/producer_folder.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

std::size_t producerRows() {
  return static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().producerTermRows());
}

bool isEmpty(const LearningEntry& entry) {
  return entry.generation == 0 && !entry.deleted && !entry.pinned && entry.pinVersion.sequence == 0 &&
         entry.pinVersion.device.empty() && (entry.counts.empty() || entry.counts.begin()->second == 0);
}

LearningEntry inProducerForm(LearningEntry entry, const std::string& key) {
  const auto found = entry.counts.find(key);
  const std::uint64_t count = found == entry.counts.end() ? 0 : found->second;
  entry.counts = {{key, count}};
  return entry;
}

// By id in the order of composed texts, stable; each id composed once.
std::vector<LearningEntry> sortedById(std::vector<LearningEntry> entries) {
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(canonicalText(entries[i].id()), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LearningEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [id, index] : order) sorted.push_back(std::move(entries[index]));
  return sorted;
}

AppleCloudProducerSnapshot currentForm(const encoding::Uuid& producer, std::vector<LearningEntry> entries) {
  AppleCloudProducerSnapshot snapshot;
  snapshot.version = 2;
  snapshot.personalEpoch = PersonalDataReset::generation();
  snapshot.producer = producer;
  snapshot.entries = std::move(entries);
  snapshot.capacityProfile = LearningCapacityReference(LearningCapacityProfiles::expanded10000());
  return snapshot;
}

// A stored snapshot that a publication may merge into, by the rules a
// writer of it had to keep.
std::vector<LearningEntry> storedEntries(ByteView data, const encoding::Uuid& producer) {
  const AppleCloudProducerSnapshot stored = AppleCloudProducerSnapshot::decode(data);
  if (stored.producer != producer) fail(InputDataError::invalidRecord);
  stored.validate();
  return stored.entries;
}

void checkBeforeWrite(const PersonalDataEpoch& epoch, const AppleCloudProducerSnapshot::BeforeWrite& beforeWrite) {
  if (beforeWrite) beforeWrite();
  epoch.requireCurrent();
}

}  // namespace

std::optional<WrittenSharedFile> AppleCloudProducerSnapshot::publish(const std::vector<LearningEntry>& entries,
                                                                     const encoding::Uuid& producer,
                                                                     const fs::path& directory, bool onlyIfAbsent,
                                                                     const BeforeWrite& beforeWrite) {
  const PersonalDataEpoch epoch(directory);
  epoch.requireCurrent();
  const fs::path folderPath = folder(directory);
  files::createPrivateFolder(folderPath);
  const files::FileLock lock = takeProducerLock(folderPath);
  const fs::path file = folderPath / fileName(producer);
  const bool exists = fs::exists(fs::symlink_status(file));
  if (onlyIfAbsent && exists) return std::nullopt;

  const std::string key = producer.text();
  std::vector<LearningEntry> incoming;
  incoming.reserve(entries.size());
  for (const LearningEntry& entry : entries) {
    entry.validate();
    incoming.push_back(inProducerForm(entry, key));
  }

  std::optional<Bytes> storedBytes;
  std::vector<LearningEntry> merged;
  if (exists) {
    storedBytes = readUnlinkedFile(file, fileByteLimit);
    if (!storedBytes) fail(InputDataError::invalidRecord);
    merged = storedEntries(*storedBytes, producer);
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(merged.size() + incoming.size());
    for (std::size_t i = 0; i < merged.size(); ++i) index.emplace(merged[i].id(), i);
    for (LearningEntry& entry : incoming) {
      const auto [at, added] = index.emplace(entry.id(), merged.size());
      if (added) {
        merged.push_back(std::move(entry));
      } else if (!(merged[at->second] == entry)) {
        merged[at->second] = merged[at->second].merging(entry);
      }
    }
  } else {
    // The folder's last place stays for a producer that has one already.
    if (countProducerFiles(folderPath) >= filesPerFolder) fail(InputDataError::oversized);
    merged = std::move(incoming);
  }

  std::erase_if(merged, isEmpty);
  if (merged.size() > producerRows()) fail(InputDataError::oversized);
  const Bytes encoded = currentForm(producer, sortedById(std::move(merged))).encode();
  checkBeforeWrite(epoch, beforeWrite);
  if (storedBytes == encoded) return std::nullopt;
  files::writeAtomically(file, encoded);
  return WrittenSharedFile{file, folderPath / lockFileName, ObservationFileVersion::read(file)};
}

void AppleCloudProducerSnapshot::seedCommittedProducer(const fs::path& base, const fs::path& directory) {
  encoding::Uuid producer;
  try {
    const Bytes text = files::read(base / LocalLearningCoordinator::replicaFileName, 64);
    const std::string_view replica(reinterpret_cast<const char*>(text.data()), text.size());
    producer = encoding::Uuid::parse(replica);
  } catch (const std::exception&) {
    return;
  }
  if (fs::exists(fs::symlink_status(folder(directory) / fileName(producer)))) return;
  const std::optional<Bytes> runtime = readUnlinkedFile(base / RuntimeState::fileName, runtimeByteLimit);
  if (!runtime) return;
  const Bytes journalBytes = json::decodeStrictly(
      std::string_view(reinterpret_cast<const char*>(runtime->data()), runtime->size()), [](json::Reader& reader) {
        Bytes journal;
        json::Field fields[] = {{"journal", [&] { journal = json::next<Bytes>(reader); }, {}}};
        json::readFields(reader, fields);
        fields[0].member.require();
        return journal;
      });
  const LearningImportJournal journal = LearningImportJournal::restore(journalBytes);
  if (journal.pending()) fail(LearningSyncFailure::busy);
  std::vector<LearningEntry> committed;
  committed.reserve(journal.checkpoint().model().entries().size());
  for (const auto& [id, entry] : journal.checkpoint().model().entries()) committed.push_back(entry);
  publish(committed, producer, directory, true);
}

void AppleCloudProducerSnapshot::migrateCurrent(const fs::path& directory, const BeforeWrite& beforeWrite) {
  const PersonalDataEpoch epoch(directory);
  epoch.requireCurrent();
  const fs::path folderPath = folder(directory);
  if (!fs::exists(fs::symlink_status(folderPath))) return;
  const files::FileLock lock = takeProducerLock(folderPath);
  const auto limit = static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().producersPerDevice());
  const auto fileLimit = static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().producerFileBytes());
  for (const fs::path& file : listProducerFiles(folderPath, limit)) {
    const std::optional<Bytes> data = readUnlinkedFile(file, fileLimit);
    if (!data) fail(InputDataError::invalidRecord);
    AppleCloudProducerSnapshot snapshot = decode(*data);
    snapshot.validate();
    if (file.filename() != fileName(snapshot.producer)) fail(InputDataError::invalidRecord);
    if (snapshot.version != 1) continue;
    snapshot.version = 2;
    snapshot.capacityProfile = LearningCapacityReference(LearningCapacityProfiles::expanded10000());
    const Bytes encoded = snapshot.encode();
    checkBeforeWrite(epoch, beforeWrite);
    files::writeAtomically(file, encoded);
  }
}

std::vector<AppleCloudProducerSnapshot> AppleCloudProducerSnapshot::read(const fs::path& directory) {
  PersonalDataEpoch(directory).requireCurrent();
  const fs::path folderPath = folder(directory);
  if (!fs::exists(fs::symlink_status(folderPath))) return {};
  std::vector<AppleCloudProducerSnapshot> snapshots;
  for (const fs::path& file : listProducerFiles(folderPath, filesPerFolder)) {
    const std::optional<Bytes> data = readUnlinkedFile(file, fileByteLimit);
    if (!data) fail(InputDataError::invalidRecord);
    AppleCloudProducerSnapshot snapshot = decode(*data);
    if (snapshot.personalEpoch != PersonalDataReset::generation() || file.filename() != fileName(snapshot.producer) ||
        snapshot.entries.size() > producerRows()) {
      fail(InputDataError::invalidRecord);
    }
    snapshot.validate();
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

}  // namespace quillix
