#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "app/archivecapture/live_activity_archive_capture.h"
#include "app/settings/archive/activity_archive_model.h"
#include "app/settings/archive/activity_archive_model_flow.h"
#include "app/settings/archive/activity_archive_texts.h"
#include "kit/archive/activity_error.h"
#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/records/activity_input_diagnostic.h"
#include "kit/archive/transport/activity_http_transport.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

// The address as a URL; one that does not parse fails with `unparsed`.
Url parsedAddress(const std::string& text, ActivityError unparsed) {
  try {
    return Url::parse(text);
  } catch (const std::exception&) {
    fail(unparsed);
  }
}

}  // namespace

void ActivityArchiveModel::reload(Done done, std::shared_ptr<const http::CancellationToken> cancellation) {
  startUserOperation(std::move(done), [cancellation](Flow& flow) {
    flow.model().loadContext(flow, true);
    const auto queue = flow.step([](ActivityArchiveModel& model) { return model.context_.queue; });
    if (!queue) return;
    const ActivityConfiguration stored = queue->configuration();
    flow.step([&](ActivityArchiveModel& model) { model.publish(model.configuration_, stored); });
    const ActivityQueueStatus counts = queue->status();
    flow.step([&](ActivityArchiveModel& model) {
      model.publish(model.queueStatus_, std::optional(counts));
      if (model.server_.empty()) {
        if (stored.endpoint) {
          model.publish(model.server_, stored.endpoint->text());
        } else if (model.context_.connection) {
          model.publish(model.server_, model.context_.connection->publicConnection.relayEndpoint.text());
        }
      }
      const auto& providers = stored.providers;
      model.publish(model.diagnosticEnabled_, providers.contains(std::string(ActivityInputDiagnostic::provider)));
      if (!providers.empty()) {
        model.publish(model.inputEnabled_, providers.contains(std::string(LiveActivityArchiveCapture::commitProvider)));
        model.publish(model.clipboardEnabled_,
                      providers.contains(std::string(LiveActivityArchiveCapture::clipboardProvider)));
      }
    });
    if (stored.endpoint) flow.model().readStatus(flow, *stored.endpoint, cancellation.get());
    flow.step([](ActivityArchiveModel& model) { model.publish(model.message_, std::string()); });
  });
}

void ActivityArchiveModel::connect(Done done) {
  startUserOperation(std::move(done), [](Flow& flow) {
    flow.model().loadContext(flow, true);
    const std::string typed = flow.step([](ActivityArchiveModel& model) { return model.server_; });
    const Url endpoint = parsedAddress(text::trimmedWhiteSpace(typed), ActivityError::invalidEndpoint);
    ActivityHTTPTransport(endpoint, false);
    flow.model().readStatus(flow, endpoint);
    const auto queue = flow.step([](ActivityArchiveModel& model) { return model.context_.queue; });
    if (queue) {
      ActivityConfiguration settings = queue->configuration();
      if (settings.endpoint != endpoint) {
        // Another server has none of this device's consent.
        settings.enabled = false;
        settings.consentVersion = 0;
        settings.endpoint = endpoint;
        queue->configure(settings);
        flow.step([&](ActivityArchiveModel& model) {
          model.publish(model.configuration_, settings);
          model.environment_.capture->stop();
        });
      }
    }
    flow.step(
        [](ActivityArchiveModel& model) { model.publish(model.message_, std::string(archive_texts::connected)); });
  });
}

void ActivityArchiveModel::setGroup(bool enabled, Done done) {
  startUserOperation(std::move(done), [enabled](Flow& flow) {
    flow.model().loadContext(flow, true);
    struct Inputs {
      std::optional<ActivityArchiveLiveConnection> connection;
      std::string server;
      bool manages;
      std::int64_t retentionDays;
      std::int64_t megabytes;
    };
    const Inputs inputs = flow.step([](ActivityArchiveModel& model) {
      return Inputs{model.context_.connection, model.server_, model.canManageGroup_, model.retentionDays_,
                    model.groupMegabytes_};
    });
    if (!inputs.connection) fail(ActivityError::invalidConfiguration);
    const Url endpoint = parsedAddress(inputs.server, ActivityError::invalidConfiguration);
    if (!inputs.manages) fail(ActivityError::invalidConfiguration);
    const ActivityArchiveLiveConnection& live = *inputs.connection;
    const encoding::Uuid& group = live.publicConnection.group;
    const ActivityArchiveClient client(endpoint);
    const ActivityServerStatus status = client.status(group, ActivityRequestSigner(live.identity), flow.model().now());
    client.setGroupPolicy(group, live.identity, status.policyVersion, enabled, inputs.retentionDays,
                          inputs.megabytes * bytesPerMegabyte, flow.model().now());
    flow.model().readStatus(flow, endpoint);
    if (!enabled) {
      const auto queue = flow.step([](ActivityArchiveModel& model) { return model.context_.queue; });
      if (queue) {
        queue->invalidateAuthorization();
        const ActivityConfiguration settings = queue->configuration();
        flow.step([&](ActivityArchiveModel& model) {
          model.publish(model.configuration_, settings);
          model.environment_.capture->stop();
        });
        const ActivityQueueStatus counts = queue->status();
        flow.step([&](ActivityArchiveModel& model) { model.publish(model.queueStatus_, std::optional(counts)); });
      }
    }
    flow.step([enabled](ActivityArchiveModel& model) {
      model.publish(model.message_, std::string(enabled ? archive_texts::groupAllowed : archive_texts::groupClosed));
    });
  });
}

void ActivityArchiveModel::setEnabled(bool wanted, Done done) {
  startUserOperation(std::move(done), [wanted](Flow& flow) {
    // The relay is asked again only when switching on.
    flow.model().loadContext(flow, wanted);
    const Context context = flow.step([](ActivityArchiveModel& model) { return model.context_; });
    if (!context.connection || !context.queue) fail(ActivityError::invalidConfiguration);
    if (wanted) {
      flow.model().applyEnabled(flow, *context.connection, context.queue);
    } else {
      flow.model().disable(flow, *context.connection, context.queue);
    }
  });
}

void ActivityArchiveModel::disable(Flow& flow, const ActivityArchiveLiveConnection& live,
                                   const std::shared_ptr<ActivityLocalEventQueue>& queue) {
  // Local recording goes off first, whatever the server answers.
  ActivityConfiguration settings = queue->configuration();
  settings.enabled = false;
  queue->configure(settings);
  flow.step([&](ActivityArchiveModel& model) {
    model.publish(model.configuration_, settings);
    model.environment_.capture->stop();
  });
  const ActivityQueueStatus counts = queue->status();
  flow.step([&](ActivityArchiveModel& model) { model.publish(model.queueStatus_, std::optional(counts)); });
  if (!settings.endpoint) return;

  const encoding::Uuid& group = live.publicConnection.group;
  const ActivityArchiveClient client(*settings.endpoint);
  const ActivityServerStatus status = client.status(group, ActivityRequestSigner(live.identity), now());
  std::set<std::string> providers;
  std::set<encoding::Uuid> readers;
  std::uint64_t version = 0;
  if (status.consent) {
    providers.insert(status.consent->providers.begin(), status.consent->providers.end());
    readers.insert(status.consent->readers.begin(), status.consent->readers.end());
    version = status.consent->version;
  } else {
    providers = flow.step([](ActivityArchiveModel& model) { return model.selectedProviders(); });
    readers.insert(live.identity.device());
  }
  // With no consent on the server and no source chosen there is nothing to
  // withdraw, and the server would refuse an empty list.
  if (status.consent || !providers.empty()) {
    client.setDeviceConsent(group, live.identity, version, false, providers, readers, now());
  }
  flow.step(
      [](ActivityArchiveModel& model) { model.publish(model.message_, std::string(archive_texts::deviceStopped)); });
}

void ActivityArchiveModel::applyEnabled(Flow& flow, const ActivityArchiveLiveConnection& live,
                                        const std::shared_ptr<ActivityLocalEventQueue>& queue) {
  struct Inputs {
    std::string server;
    std::set<std::string> providers;
    bool groupReaders;
  };
  const Inputs inputs = flow.step([](ActivityArchiveModel& model) {
    return Inputs{model.server_, model.selectedProviders(), model.allowGroupReaders_};
  });
  const Url endpoint = parsedAddress(inputs.server, ActivityError::invalidConfiguration);
  if (inputs.providers.empty()) fail(ActivityError::invalidConfiguration);
  const encoding::Uuid& group = live.publicConnection.group;
  const ActivityArchiveClient client(endpoint);
  const ActivityServerStatus status = client.status(group, ActivityRequestSigner(live.identity), now());
  if (!status.enabled) fail(ActivityError::serverDisabled);
  if (status.membershipRevision != live.publicConnection.membership.revision) fail(ActivityError::staleAuthorization);

  // Recording stays off while the server's consent changes.
  const ActivityConfiguration old = queue->configuration();
  ActivityConfiguration off = old;
  off.enabled = false;
  queue->configure(off);
  flow.step([](ActivityArchiveModel& model) { model.environment_.capture->stop(); });

  std::set<encoding::Uuid> readers;
  if (inputs.groupReaders) {
    for (const GroupMember& member : live.publicConnection.membership.members) readers.insert(member.device);
  } else {
    readers.insert(live.identity.device());
  }
  const ActivityConsentResult consent = client.setDeviceConsent(
      group, live.identity, status.consent ? status.consent->version : 0, true, inputs.providers, readers, now());
  const ActivityRequestSigner delegate = ActivityArchiveDelegateKeys::load(live.publicConnection, true);
  client.registerDelegate(group, live.identity, consent.consentVersion, delegate.signingKey.publicKey().raw(), now());

  ActivityConfiguration enabled;
  enabled.enabled = true;
  enabled.paused = false;
  enabled.endpoint = endpoint;
  enabled.providers = inputs.providers;
  enabled.consentVersion = consent.consentVersion;
  enabled.excludedSourceApps = old.excludedSourceApps;
  enabled.maxQueueBytes = old.maxQueueBytes;
  enabled.maxQueueEvents = old.maxQueueEvents;
  queue->configure(enabled);
  flow.step([&](ActivityArchiveModel& model) { model.publish(model.configuration_, enabled); });
  const ActivityQueueStatus counts = queue->status();
  flow.step([&](ActivityArchiveModel& model) {
    model.publish(model.queueStatus_, std::optional(counts));
    model.publish(model.serverEnabled_, true);
    model.environment_.capture->clearClipboardAttemptedVersion();
    model.environment_.capture->refresh(true, true);
    model.publish(model.message_, std::string(archive_texts::deviceStarted));
  });
}

void ActivityArchiveModel::applyDeviceSettings(Done done) {
  if (configuration_.enabled) {
    setEnabled(true, std::move(done));
    return;
  }
  startUserOperation(std::move(done), [](Flow& flow) {
    flow.model().loadContext(flow, false);
    struct Inputs {
      std::shared_ptr<ActivityLocalEventQueue> queue;
      std::string server;
      std::set<std::string> providers;
    };
    const Inputs inputs = flow.step([](ActivityArchiveModel& model) {
      return Inputs{model.context_.queue, model.server_, model.selectedProviders()};
    });
    if (!inputs.queue) fail(ActivityError::invalidConfiguration);
    const Url endpoint = parsedAddress(inputs.server, ActivityError::invalidConfiguration);
    ActivityConfiguration settings = inputs.queue->configuration();
    settings.endpoint = endpoint;
    settings.providers = inputs.providers;
    inputs.queue->configure(settings);
    flow.step([&](ActivityArchiveModel& model) {
      model.publish(model.configuration_, settings);
      model.publish(model.message_, std::string(archive_texts::settingsSaved));
    });
  });
}

void ActivityArchiveModel::pause(bool wanted) {
  if (busy_ || !context_.queue) return;
  try {
    ActivityConfiguration settings = context_.queue->configuration();
    settings.paused = wanted;
    // A change of settings holds the rows pending under the old ones.
    context_.queue->configure(settings);
    publish(configuration_, settings);
    publish(queueStatus_, std::optional(context_.queue->status()));
  } catch (...) {
    reportHere(std::current_exception());
    return;
  }
  environment_.capture->stop();
  if (wanted) {
    publish(message_, std::string(archive_texts::paused));
  } else {
    environment_.capture->refresh(true, true);
    publish(message_, std::string(archive_texts::resumed));
  }
  announce();
}

}  // namespace quillix
