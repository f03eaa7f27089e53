#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/personal_lexicon_changed.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learningsync/cloud_personal_calls.h"
#include "kit/learningsync/cloud_personal_records.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/notify/notification_center.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;

constexpr int kPagesPerCall = 16;
// Far above the largest legitimate progress (some thousands of acknowledged
// records), so only a file that is not ours is refused.
constexpr std::size_t kProgressLimit = 1 << 20;
constexpr const char* kProgressFileName = "cloud-personal-v1.json";

// The progress of `scope` as stored, or a fresh one for anything else.
CloudPersonalProgress storedProgress(const fs::path& file, const std::string& scope) {
  try {
    CloudPersonalProgress progress = CloudPersonalProgress::decode(files::read(file, kProgressLimit));
    if (progress.scope == scope) return progress;
  } catch (const std::exception&) {
    // Missing, oversized or not a progress: started afresh.
  }
  return CloudPersonalProgress(scope);
}

}  // namespace

// Pulls what the service holds into the personal lexicon, then uploads what
// it does not hold as it is here. The session's mutex is released around
// each exchange; `check` runs after each and before every progress write.
class CloudPersonalRecordsPass {
 public:
  CloudPersonalRecordsPass(DeviceSyncSession& session, DeviceSyncSession::Lock& lock, const CloudLearningClient& client,
                           std::uint64_t generation, std::uint64_t consentVersion, const encoding::Uuid& installation,
                           const encoding::Uuid& group, const DeviceIdentity& identity,
                           const std::function<void()>& check, const fs::path& directory)
      : session_(session),
        lock_(lock),
        client_(client),
        generation_(generation),
        consentVersion_(consentVersion),
        installation_(installation),
        group_(group),
        identity_(identity),
        check_(check),
        file_(session.base_ / kProgressFileName),
        progress_(storedProgress(file_, scope())),
        store_(directory) {}

  void run() {
    pull();
    upload();
  }

 private:
  std::string scope() const {
    return group_.text() + "/" + identity_.device().text() + "/" + installation_.text() + "/" +
           std::to_string(generation_) + "/" + std::to_string(consentVersion_) + "/" + PersonalDataReset::generation();
  }

  void pull() {
    for (int pages = 0; pages < kPagesPerCall; ++pages) {
      const CloudPersonalPage page = DeviceSyncSession::unlocked(lock_, [&] {
        return pullPersonal(client_, progress_.pulled, generation_, consentVersion_, installation_, group_, identity_,
                            session_.now());
      });
      check_();
      if (!page.records.empty()) {
        const PersonalLexicon before = store_.load();
        const PersonalLexicon merged = store_.mergeSynchronized(CloudPersonalProgress::incoming(page.records));
        if (merged.entries != before.entries) {
          notify::NotificationCenter::defaultCenter().post(personalLexiconChanged);
        }
        for (const CloudPersonalRecord& record : page.records) {
          progress_.acked[record.entry.id.text()] = CloudPersonalProgress::digest(record.record());
        }
      }
      check_();
      progress_.pulled = page.nextVersion;
      write();
      if (!page.hasMore) return;
    }
  }

  // Every pending record, in the batches the service takes; each batch is
  // recorded once the service applied all of it, before the next goes out.
  // The answer only counts what it applied: a batch applied in part stays
  // unacknowledged, the next pass's pull brings back what the service holds,
  // and the rest goes up again. Such a batch fails the exchange, so that the
  // phase says so.
  void upload() {
    const std::vector<CloudPersonalRecord> pending = progress_.pending(store_.syncSnapshot());
    if (pending.empty()) return;
    bool partlyApplied = false;
    for (const auto& batch : uploadSlices(pending, generation_, consentVersion_, installation_)) {
      const CloudPersonalPutResult answer = DeviceSyncSession::unlocked(lock_, [&] {
        return putPersonal(client_, batch, generation_, consentVersion_, installation_, group_, identity_,
                           session_.now());
      });
      check_();
      if (std::uint64_t(answer.applied) < batch.size()) {
        partlyApplied = true;
        continue;
      }
      for (const CloudPersonalRecord& record : batch) {
        progress_.acked[record.id] = CloudPersonalProgress::digest(record.record());
      }
      check_();
      write();
    }
    if (partlyApplied) fail(CloudLearningError::invalid);
  }

  void write() const { files::writeAtomically(file_, viewOf(json::write(toJson(progress_)))); }

  DeviceSyncSession& session_;
  DeviceSyncSession::Lock& lock_;
  const CloudLearningClient& client_;
  const std::uint64_t generation_;
  const std::uint64_t consentVersion_;
  const encoding::Uuid installation_;
  const encoding::Uuid group_;
  const DeviceIdentity& identity_;
  const std::function<void()>& check_;
  const fs::path file_;
  CloudPersonalProgress progress_;
  const PersonalLexiconStore store_;
};

void DeviceSyncSession::synchronizePersonalRecords(Lock& lock, const CloudLearningClient& client,
                                                   std::uint64_t generation, std::uint64_t consentVersion,
                                                   const encoding::Uuid& installation, const encoding::Uuid& group,
                                                   const DeviceIdentity& identity,
                                                   const std::function<void()>& check) {
  const auto directory = PersonalLexiconLocation::directory();
  if (!directory) return;
  CloudPersonalRecordsPass(*this, lock, client, generation, consentVersion, installation, group, identity, check,
                           *directory)
      .run();
}

}  // namespace quillix::sync
