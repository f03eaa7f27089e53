#include "app/settings/archive/activity_archive_model.h"

#include "app/archivecapture/activity_archive_location.h"
#include "app/archivecapture/live_activity_archive_capture.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/settings/archive/activity_archive_model_flow.h"
#include "app/settings/archive/activity_archive_texts.h"
#include "kit/archive/activity_error.h"
#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/records/activity_input_diagnostic.h"
#include "kit/identity/replica/replica_store_error.h"

namespace quillix {

std::shared_ptr<ActivityArchiveModel> ActivityArchiveModel::make(Environment environment) {
  return std::shared_ptr<ActivityArchiveModel>(new ActivityArchiveModel(std::move(environment)));
}

ActivityArchiveModel::ActivityArchiveModel(Environment environment) : environment_(std::move(environment)) {}

void ActivityArchiveModel::setServer(const std::string& server) {
  publish(server_, server);
  announce();
}
void ActivityArchiveModel::setInputEnabled(bool enabled) {
  publish(inputEnabled_, enabled);
  announce();
}
void ActivityArchiveModel::setClipboardEnabled(bool enabled) {
  publish(clipboardEnabled_, enabled);
  announce();
}
void ActivityArchiveModel::setDiagnosticEnabled(bool enabled) {
  publish(diagnosticEnabled_, enabled);
  announce();
}
void ActivityArchiveModel::setAllowGroupReaders(bool allow) {
  publish(allowGroupReaders_, allow);
  announce();
}
void ActivityArchiveModel::setRetentionDays(std::int64_t days) {
  publish(retentionDays_, days);
  announce();
}
void ActivityArchiveModel::setGroupMegabytes(std::int64_t megabytes) {
  publish(groupMegabytes_, megabytes);
  announce();
}

std::uint64_t ActivityArchiveModel::observe(std::function<void()> handler) {
  observers_[++lastToken_] = std::move(handler);
  return lastToken_;
}

void ActivityArchiveModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void ActivityArchiveModel::announce() {
  if (!changed_) return;
  changed_ = false;
  // An observer may remove itself, or another, while it is told.
  const auto observers = observers_;
  for (const auto& [token, handler] : observers) {
    if (observers_.contains(token)) handler();
  }
}

std::set<std::string> ActivityArchiveModel::selectedProviders() const {
  std::set<std::string> providers;
  if (inputEnabled_) {
    providers.emplace(LiveActivityArchiveCapture::commitProvider);
    providers.emplace(LiveActivityArchiveCapture::pasteProvider);
  }
  if (clipboardEnabled_) providers.emplace(LiveActivityArchiveCapture::clipboardProvider);
  if (diagnosticEnabled_) providers.emplace(ActivityInputDiagnostic::provider);
  return providers;
}

void ActivityArchiveModel::startUserOperation(Done done, std::function<void(Flow&)> body) {
  if (busy_) {
    if (done) done();
    return;
  }
  publish(busy_, true);
  announce();
  environment_.worker->async([flow = Flow(shared_from_this(), *environment_.mainQueue), body = std::move(body),
                              done = std::move(done)]() mutable {
    try {
      body(flow);
    } catch (...) {
      flow.model().report(flow, std::current_exception());
    }
    flow.step([](ActivityArchiveModel& model) { model.publish(model.busy_, false); });
    if (done) flow.model().environment_.mainQueue->async(std::move(done));
  });
}

void ActivityArchiveModel::loadContext(Flow& flow, bool refresh) {
  const auto session = flow.step(
      [](ActivityArchiveModel& model) { return model.environment_.session ? model.environment_.session() : nullptr; });
  if (!session) fail(ReplicaStoreError::missingGroup);
  ActivityArchiveLiveConnection live = session->archiveConnection(refresh);
  ActivityArchiveLocation::publish(live.publicConnection);
  flow.step([&](ActivityArchiveModel& model) { model.context_.connection = live; });
  auto queue = ActivityArchiveLocation::queue(live.publicConnection);
  flow.step([&](ActivityArchiveModel& model) {
    model.context_.queue = queue;
    model.publish(model.connected_, true);
  });
  const VerifiedMembership verified = live.publicConnection.verified(PersonalDataReset::generation());
  const bool manages = verified.member(live.identity.device()).permissions == DevicePermissions::all;
  flow.step([&](ActivityArchiveModel& model) { model.publish(model.canManageGroup_, manages); });
}

void ActivityArchiveModel::readStatus(Flow& flow, const Url& endpoint, const http::CancellationToken* cancellation) {
  const auto connection = flow.step([](ActivityArchiveModel& model) { return model.context_.connection; });
  if (!connection) fail(ReplicaStoreError::missingGroup);
  const ActivityArchiveClient client(endpoint);
  const ActivityServerStatus status = client.status(connection->publicConnection.group,
                                                    ActivityRequestSigner(connection->identity), now(), cancellation);
  if (status.membershipRevision != connection->publicConnection.membership.revision) {
    fail(ActivityError::staleAuthorization);
  }
  std::set<encoding::Uuid> others;
  if (status.consent) others.insert(status.consent->readers.begin(), status.consent->readers.end());
  others.erase(connection->identity.device());
  const std::int64_t bytes = status.limits.maxGroupBytes;
  flow.step([&](ActivityArchiveModel& model) {
    model.publish(model.serverEnabled_, status.enabled);
    model.publish(model.retentionDays_, status.limits.retentionDays);
    model.publish(model.groupMegabytes_, bytes < bytesPerMegabyte ? std::int64_t{1} : bytes / bytesPerMegabyte);
    model.publish(model.allowGroupReaders_, !others.empty());
  });
}

namespace {

// What the queue says now, each read on its own; none without a queue.
std::optional<std::pair<std::optional<ActivityConfiguration>, std::optional<ActivityQueueStatus>>> readBack(
    const std::shared_ptr<ActivityLocalEventQueue>& queue) {
  if (!queue) return std::nullopt;
  std::pair<std::optional<ActivityConfiguration>, std::optional<ActivityQueueStatus>> read;
  try {
    read.first = queue->configuration();
  } catch (...) {
    // The last settings shown stay.
  }
  try {
    read.second = queue->status();
  } catch (...) {
  }
  return read;
}

}  // namespace

void ActivityArchiveModel::report(Flow& flow, const std::exception_ptr& error) {
  const auto queue = flow.step([](ActivityArchiveModel& model) { return model.context_.queue; });
  const auto read = readBack(queue);
  flow.step([&](ActivityArchiveModel& model) { model.applyReport(read, error); });
}

void ActivityArchiveModel::reportHere(const std::exception_ptr& error) {
  applyReport(readBack(context_.queue), error);
  announce();
}

void ActivityArchiveModel::applyReport(
    const std::optional<std::pair<std::optional<ActivityConfiguration>, std::optional<ActivityQueueStatus>>>& read,
    const std::exception_ptr& error) {
  using namespace archive_texts;
  if (read) {
    if (read->first) publish(configuration_, *read->first);
    publish(queueStatus_, read->second);
  }
  try {
    std::rethrow_exception(error);
  } catch (const Failure<ReplicaStoreError>& failure) {
    if (failure.error() == ReplicaStoreError::missingGroup) {
      publish(connected_, false);
      publish(message_, std::string(missingGroup));
      return;
    }
  } catch (const Failure<ActivityError>& failure) {
    switch (failure.error()) {
      case ActivityError::quotaExceeded:
        publish(message_, std::string(queueFull));
        return;
      case ActivityError::staleAuthorization:
      case ActivityError::consentMismatch:
        publish(message_, std::string(authorizationChanged));
        return;
      case ActivityError::invalidEndpoint:
        publish(message_, std::string(invalidServer));
        return;
      case ActivityError::serverDisabled:
        publish(serverEnabled_, false);
        publish(message_, std::string(groupNotAllowed));
        return;
      default:
        break;
    }
  } catch (...) {
  }
  publish(message_, std::string(configuration_.enabled ? unavailableWhileOn : stillOff));
}

}  // namespace quillix
