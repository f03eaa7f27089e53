#include "app/archivecapture/live_activity_archive_capture.h"

#include <exception>

#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "app/archivecapture/activity_archive_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/services/keyboard_runtime_diagnostics.h"
#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/records/activity_device_description.h"
#include "kit/archive/records/activity_input_diagnostic.h"
#include "kit/archive/records/record_keys.h"
#include "kit/archive/worker/activity_archive_worker.h"
#include "platform/bundle/info_plist.h"
#include "platform/clock/time_zone.h"
#include "platform/desktop/application_display_name.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/imk/secure_event_input.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/paths/paths.h"

namespace quillix {
namespace {

std::string recordClassOf(std::string_view provider) {
  if (provider == "ime.diagnostic.v1") return "diagnostic";
  if (provider == LiveActivityArchiveCapture::clipboardProvider) return "clipboard";
  if (provider == ActivityArchiveCapture::commitProvider || provider == LiveActivityArchiveCapture::pasteProvider) {
    return "output";
  }
  return "system";
}

std::optional<std::string> bundleString(const char* key) {
  const auto folder = paths::bundle();
  if (!folder) return std::nullopt;
  try {
    return bundle::InfoPlist::ofBundle(*folder).string(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

LiveActivityArchiveCapture::DiagnosticScope LiveActivityArchiveCapture::Context::scope() const {
  return {connection.group, connection.device, lease.generation, connection.personalEpoch};
}

LiveActivityArchiveCapture::LiveActivityArchiveCapture(Surroundings surroundings)
    : surroundings_(std::move(surroundings)) {}

std::shared_ptr<LiveActivityArchiveCapture> LiveActivityArchiveCapture::make(Surroundings surroundings) {
  return std::shared_ptr<LiveActivityArchiveCapture>(new LiveActivityArchiveCapture(std::move(surroundings)));
}

LiveActivityArchiveCapture& LiveActivityArchiveCapture::shared() {
  static dispatch::SerialQueue io(std::string(QUILLIX_APP_ID_PREFIX) + ".activity");
  static dispatch::SerialQueue uploads(std::string(QUILLIX_APP_ID_PREFIX) + ".activity-upload");
  static const std::shared_ptr<LiveActivityArchiveCapture> capture = make(
      {&Clock::system(), &dispatch::MainQueue::shared(), &io, &uploads, [] { return imk::secureEventInput(); },
       desktop::applicationDisplayName, bundleString("CFBundleShortVersionString"), bundleString("CFBundleVersion")});
  return *capture;
}

bool LiveActivityArchiveCapture::selects(std::string_view provider) {
  return permission_ && context_ && context_->lease.configuration.providers.contains(std::string(provider));
}

bool LiveActivityArchiveCapture::collects(std::string_view provider) {
  std::lock_guard guard(lock_);
  return selects(provider);
}

std::optional<LiveActivityArchiveCapture::DiagnosticScope> LiveActivityArchiveCapture::diagnosticScope() {
  std::lock_guard guard(lock_);
  if (!context_) return std::nullopt;
  return context_->scope();
}

bool LiveActivityArchiveCapture::uploading() {
  std::lock_guard guard(lock_);
  return uploading_;
}

void LiveActivityArchiveCapture::setSyncClipboard(const SyncClip& clip) {
  std::lock_guard guard(lock_);
  syncClipboard_ = clip;
}

bool LiveActivityArchiveCapture::isPermitted(const encoding::Uuid& generation,
                                             const std::optional<DiagnosticScope>& scope) {
  std::lock_guard guard(lock_);
  if (!permission_ || permissionGeneration_ != generation) return false;
  return !scope || (context_ && context_->scope() == *scope);
}

void LiveActivityArchiveCapture::refresh(bool permitted, bool force) {
  if (!permitted) {
    stop();
    return;
  }
  encoding::Uuid generation;
  {
    std::lock_guard guard(lock_);
    permission_ = true;
    generation = permissionGeneration_;
    const double now = surroundings_.clock->uptime();
    if (!force && lastRefresh_ && now - *lastRefresh_ <= throttleSeconds) return;
    lastRefresh_ = now;
  }
  surroundings_.io->async([self = weak_from_this(), generation] {
    if (auto capture = self.lock()) capture->reload(generation);
  });
}

void LiveActivityArchiveCapture::reload(const encoding::Uuid& generation) {
  if (!isPermitted(generation, std::nullopt)) return;
  std::optional<Context> loaded;
  try {
    ActivityArchiveConnection connection = ActivityArchiveLocation::load();
    auto queue = ActivityArchiveLocation::queue(connection);
    ActivityAuthorizationLease lease = queue->authorizationLease(true);
    loaded = Context{std::move(connection), std::move(queue), std::move(lease)};
  } catch (const std::exception&) {
    std::lock_guard guard(lock_);
    context_.reset();
    return;
  }
  {
    std::lock_guard guard(lock_);
    if (!permission_ || permissionGeneration_ != generation) return;
    context_ = *loaded;
  }
  try {
    if (loaded->queue->status().pending > 0) scheduleUpload();
  } catch (const std::exception&) {
    std::lock_guard guard(lock_);
    context_.reset();
  }
}

void LiveActivityArchiveCapture::stop() {
  std::shared_ptr<http::CancellationToken> task;
  {
    std::lock_guard guard(lock_);
    permission_ = false;
    permissionGeneration_ = encoding::Uuid::random();
    context_.reset();
    sourceNames_.clear();
    task = std::move(uploadTask_);
  }
  if (task) task->cancel();
}

void LiveActivityArchiveCapture::capture(ActivityEventDraft draft, ActivityFieldSafety safety) {
  capture(std::move(draft), safety, std::nullopt, nullptr);
}

void LiveActivityArchiveCapture::capture(ActivityEventDraft draft, ActivityFieldSafety safety,
                                         std::optional<DiagnosticScope> scope, Completion completion) {
  std::optional<Context> context;
  encoding::Uuid generation;
  {
    std::lock_guard guard(lock_);
    if (permission_ && context_ && (!scope || context_->scope() == *scope)) context = context_;
    generation = permissionGeneration_;
  }
  if (!context || !context->lease.configuration.providers.contains(draft.providerID)) {
    if (completion) completion(std::nullopt);
    return;
  }
  ActivityJSONValue::Object extensions = draft.extensions.value_or(ActivityJSONValue::Object{});
  extensions[std::string(deviceRecordKey)] = ActivityDeviceDescription::fields();
  extensions[std::string(recordClassRecordKey)] =
      ActivityJSONValue::Object{{"version", 1}, {"record_class", recordClassOf(draft.providerID)}};
  draft.extensions = std::move(extensions);
  surroundings_.io->async([self = weak_from_this(), generation, scope = std::move(scope), context = std::move(*context),
                           safety, completion = std::move(completion), draft = std::move(draft)] {
    std::optional<encoding::Uuid> stored;
    auto capture = self.lock();
    if (capture && capture->isPermitted(generation, scope) &&
        context.connection.personalEpoch == PersonalDataReset::generation()) {
      try {
        stored = context.queue->capture(draft, safety, context.lease).eventID();
      } catch (const std::exception&) {
        // Refused by the queue (off, stale, unsafe, excluded, duplicate, full): the draft is lost.
      }
      if (stored) capture->scheduleUpload();
    }
    if (completion && capture) {
      capture->surroundings_.main->async([completion, stored] { completion(stored); });
    }
  });
}

void LiveActivityArchiveCapture::scheduleUpload() {
  encoding::Uuid generation;
  Context context;
  std::shared_ptr<http::CancellationToken> token = std::make_shared<http::CancellationToken>();
  {
    std::lock_guard guard(lock_);
    const double now = surroundings_.clock->uptime();
    if (!permission_ || !context_ || uploading_ || (lastUpload_ && now - *lastUpload_ < throttleSeconds)) return;
    uploading_ = true;
    lastUpload_ = now;
    uploadTask_ = token;
    generation = permissionGeneration_;
    context = *context_;
  }
  surroundings_.uploads->async([self = weak_from_this(), generation, context = std::move(context), token] {
    auto capture = self.lock();
    if (!capture) return;
    try {
      capture->upload(generation, context, *token);
    } catch (const std::exception&) {
      // The rows stay as the worker left them, for a later upload.
    }
    std::lock_guard guard(capture->lock_);
    capture->uploading_ = false;
    if (capture->uploadTask_ == token) capture->uploadTask_.reset();
  });
}

void LiveActivityArchiveCapture::upload(const encoding::Uuid& generation, const Context& context,
                                        const http::CancellationToken& token) {
  if (!isPermitted(generation, std::nullopt)) return;
  const std::optional<Url>& endpoint = context.lease.configuration.endpoint;
  if (!endpoint) return;
  const ActivityRequestSigner signer = ActivityArchiveDelegateKeys::load(context.connection, false);
  const VerifiedMembership membership = context.connection.verified(PersonalDataReset::generation());
  ActivityArchiveWorker worker(context.queue, ActivityArchiveClient(*endpoint));
  worker.flush(signer, membership.statement().revision, surroundings_.clock->now(), 4, false, &token);
}

ActivityJSONValue::Object LiveActivityArchiveCapture::sourceContextExtensions(
    const std::optional<std::string>& sourceApp, const std::optional<ActivitySourceContext>& supplied) {
  const ActivitySourceContext context =
      supplied ? *supplied
               : ActivitySourceContext("macos", sourceApp, sourceApp ? sourceDisplayName(*sourceApp) : std::nullopt,
                                       surroundings_.version, surroundings_.build, std::nullopt, std::nullopt,
                                       std::nullopt, "input_method");
  ActivityJSONValue::Object fields;
  for (const auto& [key, value] : context.fields()) fields.emplace(key, value);
  return {{std::string(ActivitySourceContext::extensionKey), std::move(fields)},
          {std::string(ActivityDeviceDescription::extensionKey), ActivityDeviceDescription::fields()}};
}

std::map<std::string, ActivityJSONValue> LiveActivityArchiveCapture::sourceContextExtensions(
    const std::optional<std::string>& sourceApp, const std::optional<std::map<std::string, ActivityJSONValue>>&) {
  return sourceContextExtensions(sourceApp, std::optional<ActivitySourceContext>());
}

std::optional<std::string> LiveActivityArchiveCapture::sourceDisplayName(const std::string& identifier) {
  {
    std::lock_guard guard(lock_);
    const auto cached = sourceNames_.find(identifier);
    if (cached != sourceNames_.end()) return cached->second;
  }
  std::optional<std::string> name = surroundings_.displayName(identifier);
  if (!name) return std::nullopt;
  std::lock_guard guard(lock_);
  if (permission_) {
    if (sourceNames_.size() >= maxCachedNames) sourceNames_.clear();
    sourceNames_[identifier] = *name;
  }
  return name;
}

void LiveActivityArchiveCapture::recordHostPassthroughGap(const std::optional<std::string>& sourceApp,
                                                          const std::string& session) {
  {
    std::lock_guard guard(lock_);
    if (!selects(commitProvider)) return;
  }
  ActivityJSONValue::Object extensions = sourceContextExtensions(sourceApp, std::optional<ActivitySourceContext>());
  extensions[std::string(coverageRecordKey)] = ActivityJSONValue::Object{{"reason", "host_passthrough_unobservable"}};
  ActivityEventDraft draft(std::string(commitProvider), ActivityEventType::coverageGap, "",
                           surroundings_.clock->wallTime(), TimeZone::current(), session,
                           encoding::Uuid::random().text(), std::nullopt, std::nullopt, "ime", sourceApp, std::nullopt,
                           ActivityCommitConfirmation::notApplicable, {}, std::move(extensions), std::nullopt);
  capture(std::move(draft), ActivityFieldSafety::safe, std::nullopt, nullptr);
}

void LiveActivityArchiveCapture::observeClipboardIfPermitted(bool active) {
  struct Timed {
    SlowOperationLog& log;
    double started;
    ~Timed() { log.record(KeyboardRuntimeDiagnostics::Phase::clipboardReadSlow, started); }
  } timed{*surroundings_.slowOperations, surroundings_.clock->uptime()};
  if (!active) return;
  {
    std::lock_guard guard(lock_);
    if (!selects(clipboardProvider)) return;
  }
  if (surroundings_.secureInput()) return;
  const std::shared_ptr<pasteboard::Pasteboard> board = pasteboard::general();
  const std::int64_t version = board->changeCount();
  if (clipboardVersion_ == version || clipboardAttemptedVersion_ == version) return;
  clipboardAttemptedVersion_ = version;
  // A secret the copying application marked is never recorded.
  if (board->concealed()) return;
  const std::optional<std::string> text = board->plainText();
  if (!text || board->changeCount() != version) return;
  clipboardVersion_ = version;
  std::optional<SyncClip> synced;
  {
    std::lock_guard guard(lock_);
    synced = syncClipboard_;
  }
  std::vector<ActivityJSONValue> links;
  ActivityJSONValue::Object extensions = sourceContextExtensions(std::nullopt, std::optional<ActivitySourceContext>());
  if (synced && synced->version == version) {
    links.push_back(ActivityJSONValue::Object{{"event_id", synced->event.text()},
                                              {"device_id", synced->sender.text()},
                                              {"relation", "sync_received"}});
    extensions[std::string(clipboardRecordKey)] = ActivityJSONValue::Object{{"origin", "sync_received"}};
  }
  ActivityEventDraft draft(std::string(clipboardProvider), ActivityEventType::clipboardObserved, *text,
                           surroundings_.clock->wallTime(), TimeZone::current(), std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, "clipboard", std::nullopt, std::nullopt,
                           ActivityCommitConfirmation::notApplicable, std::move(links), std::move(extensions),
                           observationSession_ + ":" + std::to_string(version));
  capture(std::move(draft), ActivityFieldSafety::safe, std::nullopt, nullptr);
}

}  // namespace quillix
