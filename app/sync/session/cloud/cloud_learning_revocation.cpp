#include "app/sync/session/device_sync_session.h"

namespace quillix::sync {
namespace {

constexpr std::uint64_t kRevocationSpacing = 60;

}  // namespace

void DeviceSyncSession::flushCloudLearningRevocation() {
  Lock lock(mutex_);
  flushCloudLearningRevocation(lock);
}

// The withdrawal stays pending on every failure and whenever the state moved
// while the server was asked; the next attempt comes a minute later at most.
void DeviceSyncSession::flushCloudLearningRevocation(Lock& lock) {
  const SyncConfiguration& c = configuration_;
  if (cloudRevokeRunning_ || now() < cloudRevokeRetryAfter_ || c.cloudRevocationPending != true ||
      c.cloudMigrationRequested == true || !c.group || !c.endpoint || !c.cloudInstallation) {
    return;
  }
  cloudRevokeRunning_ = true;
  cloudRevokeRetryAfter_ = now() + kRevocationSpacing;
  struct Finished {
    bool& running;
    ~Finished() { running = false; }
  } finished{cloudRevokeRunning_};

  const encoding::Uuid group = *c.group;
  const Url endpoint = *c.endpoint;
  const encoding::Uuid installation = *c.cloudInstallation;
  try {
    const Context context = this->context(false);
    const std::uint64_t epoch = context.store->group(group).membership().statement().epoch;
    const CloudLearningClient client = cloudLearningClient();
    const CloudLearningStatus status = unlocked(lock, [&] { return client.status(group, context.identity, now()); });

    if (configuration_.group != group || configuration_.endpoint != endpoint ||
        configuration_.cloudMigrationRequested == true ||
        context.store->group(group).membership().statement().epoch != epoch) {
      return;
    }
    const auto& consent = status.consent;
    if (consent && consent->enabled && consent->installationID == installation) {
      unlocked(lock, [&] {
        client.configureDevice(consent->version, false, installation, group, context.identity, now());
      });
    }
    if (configuration_.group != group || configuration_.cloudMigrationRequested == true) return;
    configuration_.cloudRevocationPending = false;
    try {
      save();
    } catch (const std::exception&) {
      // Cleared in memory; the next save records it.
    }
  } catch (const std::exception&) {
    // Tried again after the spacing.
  }
}

}  // namespace quillix::sync
