#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/devices/activity_archive_pass_port.h"
#include "app/devices/device_sync_operations.h"
#include "app/settings/archive/activity_archive_capture_control.h"
#include "kit/archive/configuration/activity_configuration.h"
#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/archive/queue/activity_local_event_queue.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/http/http_exchange.h"
#include "platform/url/url.h"

namespace quillix {

// The model of the archive page: what the page shows of this device's
// plain-text archive, and each user action as an ordered sequence of calls
// on the device sync session, the connection file, the queue, the archive
// server and the capture, ending in one status line. It also runs the
// archive's background pass for the devices model's loop.
//
// Main-thread state: every accessor and operation is for the main thread,
// and observers are told there. An operation tests and sets `busy` (the
// pass `applying`) at once, runs its blocking steps on the model's worker,
// brings each result back to the main queue before the next step and calls
// its `done` on the main queue at its end. Nothing is thrown to callers.
class ActivityArchiveModel final : public ActivityArchivePassPort,
                                   public std::enable_shared_from_this<ActivityArchiveModel> {
 public:
  using Done = std::function<void()>;

  struct Environment {
    // The device sync session, asked on the main thread; none: no group.
    std::function<std::shared_ptr<DeviceSyncOperations>()> session;
    std::shared_ptr<ActivityArchiveCaptureControl> capture;
    const Clock* clock = &Clock::system();
    dispatch::DispatchQueue* mainQueue = nullptr;
    // Serial; belongs to the owner and outlives the model's work.
    dispatch::DispatchQueue* worker = nullptr;
  };

  static constexpr double backgroundSpacingSeconds = 5;
  static constexpr std::int64_t bytesPerMegabyte = 1'048'576;

  // The process's model over the devices model's session and the input
  // method's capture, made on first use and never released.
  static ActivityArchiveModel& shared();
  static std::shared_ptr<ActivityArchiveModel> make(Environment environment);

  const ActivityConfiguration& configuration() const { return configuration_; }
  const std::optional<ActivityQueueStatus>& queueStatus() const { return queueStatus_; }
  bool serverEnabled() const { return serverEnabled_; }
  bool busy() const { return busy_; }
  const std::string& server() const { return server_; }
  bool inputEnabled() const { return inputEnabled_; }
  bool clipboardEnabled() const { return clipboardEnabled_; }
  bool diagnosticEnabled() const { return diagnosticEnabled_; }
  bool allowGroupReaders() const { return allowGroupReaders_; }
  std::int64_t retentionDays() const { return retentionDays_; }
  std::int64_t groupMegabytes() const { return groupMegabytes_; }
  const std::string& message() const { return message_; }
  bool connected() const { return connected_; }
  bool canManageGroup() const { return canManageGroup_; }

  // What the page edits in place until an operation sends or stores it.
  void setServer(const std::string& server);
  void setInputEnabled(bool enabled);
  void setClipboardEnabled(bool enabled);
  void setDiagnosticEnabled(bool enabled);
  void setAllowGroupReaders(bool allow);
  void setRetentionDays(std::int64_t days);
  void setGroupMegabytes(std::int64_t megabytes);

  // Called on the main thread after a published field changed.
  std::uint64_t observe(std::function<void()> handler);
  void removeObserver(std::uint64_t token);

  // `cancellation` cancels a status request still in flight.
  void reload(Done done = {}, std::shared_ptr<const http::CancellationToken> cancellation = nullptr);
  void connect(Done done = {});
  void setGroup(bool enabled, Done done = {});
  void setEnabled(bool wanted, Done done = {});
  void applyDeviceSettings(Done done = {});
  // Synchronous.
  void pause(bool wanted);
  void backgroundPass(std::function<bool()> validating, bool retryRejected, Done done) override;

 private:
  class Flow;
  // The live connection and queue of the last loaded context.
  struct Context {
    std::optional<ActivityArchiveLiveConnection> connection;
    std::shared_ptr<ActivityLocalEventQueue> queue;
  };

  explicit ActivityArchiveModel(Environment environment);

  // Guards a user operation and runs `body` on the worker; every failure is
  // reported, then `busy` cleared and `done` called.
  void startUserOperation(Done done, std::function<void(Flow&)> body);

  void loadContext(Flow& flow, bool refresh);
  void readStatus(Flow& flow, const Url& endpoint, const http::CancellationToken* cancellation = nullptr);
  void applyEnabled(Flow& flow, const ActivityArchiveLiveConnection& live,
                    const std::shared_ptr<ActivityLocalEventQueue>& queue);
  void disable(Flow& flow, const ActivityArchiveLiveConnection& live,
               const std::shared_ptr<ActivityLocalEventQueue>& queue);
  void runPass(Flow& flow, const std::function<bool()>& validating, bool retryRejected);
  // On the worker: the queue read back, then the error's text and fields.
  void report(Flow& flow, const std::exception_ptr& error);
  // The same, all on the main thread.
  void reportHere(const std::exception_ptr& error);
  // Main thread: the queue's settings and counts as read back (none: no
  // queue), then the error's text and fields.
  void applyReport(const std::optional<
                       std::pair<std::optional<ActivityConfiguration>, std::optional<ActivityQueueStatus>>>& readBack,
                   const std::exception_ptr& error);
  std::set<std::string> selectedProviders() const;
  std::uint64_t now() const { return environment_.clock->now(); }

  template <typename Value>
  void publish(Value& field, const Value& value) {
    if (field == value) return;
    field = value;
    changed_ = true;
  }
  void announce();

  Environment environment_;

  ActivityConfiguration configuration_;
  std::optional<ActivityQueueStatus> queueStatus_;
  bool serverEnabled_ = false;
  bool busy_ = false;
  std::string server_;
  bool inputEnabled_ = true;
  bool clipboardEnabled_ = false;
  bool diagnosticEnabled_ = false;
  bool allowGroupReaders_ = false;
  std::int64_t retentionDays_ = 30;
  std::int64_t groupMegabytes_ = 100;
  std::string message_;
  bool connected_ = false;
  bool canManageGroup_ = false;

  Context context_;
  bool applying_ = false;
  std::optional<double> lastBackground_;  // none: the distant past

  bool changed_ = false;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t lastToken_ = 0;
};

}  // namespace quillix
