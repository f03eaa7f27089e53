#include <exception>
#include <string>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/clipboard/live/clipboard_live_projection.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"

namespace quillix::sync {

void DeviceSyncSession::setClipboardSynchronization(bool enabled) {
  std::exception_ptr refusal;
  bool learning = false;
  {
    Lock lock(mutex_);
    learning = configuration_.learning;
    if (enabled) {
      if (configuration_.clipboard && configuration_.automaticClipboard == true) return;
      // Withdraws the live grant of an earlier period before a new one starts.
      setAutomaticClipboardLocked(false, false);
      updateConsent(learning, true, false);
      if (!learning) stopLearningServices();
      try {
        setAutomaticClipboardLocked(true, false);
        return;
      } catch (...) {
        refusal = std::current_exception();
      }
    }
  }
  if (!refusal) return consent(learning, false, false);
  try {
    consent(learning, false, false);
  } catch (const std::exception&) {
    // The first error is the one reported.
  }
  std::rethrow_exception(refusal);
}

std::optional<AutomaticClipboardSession> DeviceSyncSession::automaticClipboardSession() {
  Lock lock(mutex_);
  return automaticClipboardSessionLocked();
}

std::optional<AutomaticClipboardSession> DeviceSyncSession::automaticClipboardSessionLocked() {
  const SyncConfiguration& c = configuration_;
  if (c.automaticClipboard != true || !c.clipboard || c.wipePending == true) return std::nullopt;
  if (!c.group || !c.automaticClipboardGeneration) return std::nullopt;
  const encoding::Uuid group = *c.group;
  const Context context = this->context(false);
  const GroupSetup setup = context.store->group(group);
  const GroupMember& member = setup.membership().member(context.identity.device());
  if (!member.permissions.contains(DevicePermissions::clipboard) ||
      member.signingPublic != context.identity.signingKey().publicKey().raw()) {
    return std::nullopt;
  }
  const std::uint64_t epoch = setup.membership().statement().epoch;
  AutomaticClipboardSession session;
  session.scope = group.text() + ":" + std::to_string(epoch) + ":" + PersonalDataReset::generation() + ":" +
                  *c.automaticClipboardGeneration;
  session.device = context.identity.device();

  defaults::Defaults& suite = services_.appGroup;
  const bool sameScope = suite.text("automatic-clipboard-scope") == session.scope;
  suite.set("automatic-clipboard-scope", session.scope);
  if (!sameScope) suite.set("automatic-clipboard-receive-ready", false);
  suite.set("automatic-clipboard-device", session.device.text());

  // The live road is optional: without it the relay's clips are shown alone.
  if (c.endpoint) {
    try {
      services_.liveClipboard->provision(session.scope, *c.endpoint, context.identity, setup, now());
    } catch (const std::exception&) {
      // Provisioned again at the next call.
    }
  }
  std::optional<LiveClipboardPort::Snapshot> snapshot;
  try {
    snapshot = services_.liveClipboard->snapshot(session.scope, now());
  } catch (const std::exception&) {
    snapshot.reset();
  }

  const bool relayPending = !context.store->pendingMessages(group, {SyncDomain::clipboard}, now()).empty();
  session.outgoingPending = relayPending || (snapshot && snapshot->pending > 0);
  suite.set("automatic-clipboard-outgoing-pending", session.outgoingPending);

  const auto stored = context.store->clipboard(group, now());
  session.clips = ClipboardLiveProjection::merge(stored, snapshot ? snapshot->received : std::vector<ReceivedClipboard>{},
                                                 group, epoch, now());
  return session;
}

void DeviceSyncSession::enqueueAutomaticClipboard(const std::string& text, const std::string& scope) {
  Lock lock(mutex_);
  const auto session = automaticClipboardSessionLocked();
  const bool valid = !text.empty() && text.size() <= kClipboardTextLimit && text.find('\0') == std::string::npos;
  if (!session || session->scope != scope || !valid || !configuration_.group) {
    fail(ReplicaStoreError::sharingDisabled);
  }
  const Context context = this->context(false);
  context.store->enqueue(viewOf(text), SyncDomain::clipboard, *configuration_.group, true, now(),
                         encoding::Uuid::random());
  services_.appGroup.set("automatic-clipboard-outgoing-pending", true);
}

void DeviceSyncSession::send(const std::string& text) {
  {
    Lock lock(mutex_);
    if (!configuration_.group) fail(ReplicaStoreError::missingGroup);
    const Context context = this->context(false);
    context.store->enqueue(viewOf(text), SyncDomain::clipboard, *configuration_.group, configuration_.clipboard, now(),
                           encoding::Uuid::random());
  }
  synchronize();
}

}  // namespace quillix::sync
