#include "kit/archive/queue/activity_local_event_queue.h"

#include <stdlib.h>

#include <charconv>

#include "kit/archive/activity_error.h"
#include "kit/archive/queue/foreign_queue_file.h"
#include "kit/learning/text/uuid_text.h"
#include "platform/files/folders.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr const char* connectionSettings =
    "PRAGMA journal_mode=WAL; PRAGMA secure_delete=ON; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
    "PRAGMA journal_size_limit=65536; PRAGMA wal_autocheckpoint=64;";

constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS activity_meta (key TEXT PRIMARY KEY, value BLOB NOT NULL); "
    "CREATE TABLE IF NOT EXISTS activity_events (event_id TEXT PRIMARY KEY, seq INTEGER NOT NULL UNIQUE, provider "
    "TEXT NOT NULL, observation TEXT, generation TEXT NOT NULL, payload BLOB NOT NULL, state INTEGER NOT NULL DEFAULT "
    "0, batch_id TEXT, attempts INTEGER NOT NULL DEFAULT 0, next_attempt INTEGER NOT NULL DEFAULT 0, ack_at INTEGER); "
    "CREATE UNIQUE INDEX IF NOT EXISTS activity_observation ON activity_events(provider,observation) WHERE "
    "observation IS NOT NULL; "
    "CREATE INDEX IF NOT EXISTS activity_pending ON activity_events(state,generation,next_attempt,seq); "
    "CREATE TABLE IF NOT EXISTS activity_observations(provider TEXT NOT NULL,observation TEXT NOT NULL,event_id "
    "TEXT NOT NULL,PRIMARY KEY(provider,observation));";

// Batches are taken in sequence order, reserved or free. Without these a
// batch of 128 visits and sorts every pending row; older files gain them on
// their next open and read the same.
constexpr const char* batchIndexes =
    "CREATE INDEX IF NOT EXISTS activity_reserved ON activity_events(state,generation,seq,batch_id) WHERE "
    "batch_id IS NOT NULL; "
    "CREATE INDEX IF NOT EXISTS activity_free ON activity_events(state,generation,seq,next_attempt) WHERE "
    "batch_id IS NULL;";

// The folder made private with its parents, then named by its real path,
// so the file opened is the one in the folder that was checked.
std::filesystem::path resolvedFile(const std::filesystem::path& file) {
  const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  files::createPrivateFolder(folder);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) fail(ActivityError::storageFailure);
  std::filesystem::path resolved(real);
  ::free(real);
  return resolved / file.filename();
}

encoding::Uuid parsedUuid(const std::string& text) {
  try {
    return encoding::Uuid::parse(text);
  } catch (const std::exception&) {
    fail(ActivityError::storageFailure);
  }
}

std::optional<std::uint64_t> parsedDecimal(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ActivityLocalEventQueue::ActivityLocalEventQueue(const std::filesystem::path& file, const encoding::Uuid& group,
                                                 const encoding::Uuid& device)
    : group_(group), device_(device) {
  db_ = std::make_unique<ActivityQueueDatabase>(resolvedFile(file));
  // A failure from here on releases the connection with the object.
  db_->execute("PRAGMA busy_timeout=1500");
  db_->execute(connectionSettings);
  db_->execute(schema);
  db_->execute(batchIndexes);
  db_->transaction([&] { setUp(); });
  capDatabase(configuration().maxQueueBytes);
}

void ActivityLocalEventQueue::setUp() {
  if (!db_->firstValue("SELECT value FROM activity_meta WHERE key=?", {std::string("group")})) {
    setMetadata("group", group_.text());
    setMetadata("device", device_.text());
    setMetadata("installation", encoding::Uuid::random().text());
    setMetadata("sequence", "0");
    storeAuthorization(ActivityConfiguration{});
  }
  const auto isUuid = [](const std::optional<std::string>& text) { return text && isUuidText(*text); };
  const auto stored = [&](const std::string& key) {
    auto value = db_->firstValue("SELECT value FROM activity_meta WHERE key=?", {key});
    return value && text::isValidUtf8(*value) ? value : std::nullopt;
  };
  if (stored("group") != group_.text() || stored("device") != device_.text() || !isUuid(stored("installation")) ||
      !isUuid(stored("generation"))) {
    throw ForeignQueueFileFailure();
  }
}

std::string ActivityLocalEventQueue::textMetadata(const std::string& key) {
  auto value = db_->firstValue("SELECT value FROM activity_meta WHERE key=?", {key});
  if (!value || !text::isValidUtf8(*value)) fail(ActivityError::storageFailure);
  return *value;
}

void ActivityLocalEventQueue::setMetadata(const std::string& key, const std::string& value) {
  db_->run("INSERT INTO activity_meta(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
           {key, Bytes(value.begin(), value.end())});
}

void ActivityLocalEventQueue::storeAuthorization(const ActivityConfiguration& settings) {
  setMetadata("configuration", json::write(settings.toJson()));
  setMetadata("generation", encoding::Uuid::random().text());
}

ActivityConfiguration ActivityLocalEventQueue::withdrawnSettings() {
  auto settings = configuration();
  settings.enabled = false;
  settings.consentVersion = 0;
  return settings;
}

void ActivityLocalEventQueue::holdPendingRows() {
  db_->run("UPDATE activity_events SET state=1,batch_id=NULL WHERE state=0");
}

void ActivityLocalEventQueue::capDatabase(std::int64_t maxQueueBytes) {
  db_->execute("PRAGMA max_page_count=" + std::to_string((maxQueueBytes + 4'194'304) / 4096));
}

std::int64_t ActivityLocalEventQueue::pageCap() {
  std::lock_guard guard(lock_);
  auto pages = db_->prepare("PRAGMA max_page_count");
  if (!pages.step()) fail(ActivityError::storageFailure);
  return pages.integer(0);
}

ActivityConfiguration ActivityLocalEventQueue::configuration() {
  std::lock_guard guard(lock_);
  const auto stored = db_->firstValue("SELECT value FROM activity_meta WHERE key=?", {std::string("configuration")});
  if (!stored) fail(ActivityError::storageFailure);
  if (stored->size() > maxConfigurationBytes) fail(ActivityError::invalidConfiguration);
  auto settings = ActivityConfiguration::decoded(*stored);
  settings.validate();
  return settings;
}

ActivityAuthorizationLease ActivityLocalEventQueue::configure(const ActivityConfiguration& settings) {
  settings.validate();
  std::lock_guard guard(lock_);
  try {
    return db_->transaction([&] {
      if (configuration() != settings) {
        holdPendingRows();
        storeAuthorization(settings);
      }
      auto lease = authorizationLease(false);
      // Inside the transaction, so a failed cap leaves the old settings in force.
      capDatabase(settings.maxQueueBytes);
      return lease;
    });
  } catch (...) {
    // The cap may have changed before a failed commit: match it to what is stored.
    try {
      capDatabase(configuration().maxQueueBytes);
    } catch (...) {
    }
    throw;
  }
}

ActivityAuthorizationLease ActivityLocalEventQueue::authorizationLease(bool requireEnabled) {
  std::lock_guard guard(lock_);
  auto settings = configuration();
  if (requireEnabled && !settings.collecting()) fail(ActivityError::disabled);
  return {parsedUuid(textMetadata("generation")), std::move(settings)};
}

void ActivityLocalEventQueue::validate(const ActivityAuthorizationLease& lease) {
  std::lock_guard guard(lock_);
  if (authorizationLease(true) != lease) fail(ActivityError::staleAuthorization);
}

ActivityAuthorizationLease ActivityLocalEventQueue::checkLease(const ActivityAuthorizationLease& lease) {
  auto current = authorizationLease(true);
  if (current != lease) fail(ActivityError::staleAuthorization);
  return current;
}

void ActivityLocalEventQueue::invalidateAuthorization() {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    holdPendingRows();
    storeAuthorization(withdrawnSettings());
  });
}

std::optional<std::uint64_t> ActivityLocalEventQueue::storedSequence() {
  return parsedDecimal(textMetadata("sequence"));
}

ActivityLocalEventQueue::CountedRows ActivityLocalEventQueue::countedRows() {
  const auto stamp = db_->changeStamp();
  if (counted_ && counted_->stamp == stamp) return *counted_;
  CountedRows counted{.stamp = stamp};
  auto rows = db_->prepare("SELECT state,COUNT(*),COALESCE(SUM(length(payload)),0) FROM activity_events GROUP BY state");
  while (rows.step()) {
    switch (rows.integer(0)) {
      case 0: counted.pending = rows.integer(1); break;
      case 1: counted.held = rows.integer(1); break;
      case 2: counted.acknowledged = rows.integer(1); break;
      default: fail(ActivityError::storageFailure);
    }
    counted.payloadBytes += rows.integer(2);
  }
  counted_ = counted;
  return counted;
}

ActivityQueueStatus ActivityLocalEventQueue::status() {
  std::lock_guard guard(lock_);
  const auto counted = countedRows();
  ActivityQueueStatus status;
  status.pending = counted.pending;
  status.held = counted.held;
  status.acknowledged = counted.acknowledged;
  status.payloadBytes = counted.payloadBytes;
  status.installationID = parsedUuid(textMetadata("installation"));
  const auto sequence = storedSequence();
  if (!sequence) fail(ActivityError::storageFailure);
  status.lastSequence = *sequence;
  return status;
}

}  // namespace quillix
