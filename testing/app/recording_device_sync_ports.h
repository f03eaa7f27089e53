#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktopclipboard/automatic/automatic_clipboard_port.h"
#include "app/desktopclipboard/live/live_clipboard_coordinator_port.h"
#include "app/devices/activity_archive_pass_port.h"

namespace quillix::testing {

// The pasteboard bridge, recording its calls in order. Main thread only.
class RecordingAutomaticClipboard final : public AutomaticClipboardPort {
 public:
  struct Finish {
    std::optional<sync::AutomaticClipboardSession> session;
    int received = 0;
    std::uint64_t now = 0;
    std::function<bool()> validating;
  };

  std::optional<Upload> prepare(const std::optional<sync::AutomaticClipboardSession>& session, bool) override {
    calls.push_back("prepare");
    prepared.push_back(session);
    preparing = session && unarmedWithScope;
    return staged;
  }
  void queued(const Upload& upload, bool) override {
    calls.push_back("queued");
    if (staged == upload) staged.reset();
  }
  void begin() override { calls.push_back("begin"); }
  void finish(const std::optional<sync::AutomaticClipboardSession>& session, int received, std::uint64_t now,
              std::function<bool()> validating, std::function<void()> done) override {
    calls.push_back("finish");
    finishes.push_back({session, received, now, std::move(validating)});
    done();
  }
  void abandonPass() override { calls.push_back("abandonPass"); }
  void suspend() override {
    calls.push_back("suspend");
    preparing = false;
  }
  bool isPreparing() const override { return preparing; }

  std::optional<Upload> staged;  // handed out by every prepare until queued
  bool unarmedWithScope = false;  // a prepare with a session leaves the bridge preparing
  bool preparing = false;
  std::vector<std::string> calls;
  std::vector<std::optional<sync::AutomaticClipboardSession>> prepared;
  std::vector<Finish> finishes;
};

// The live clipboard coordinator, counting its ticks. Main thread only.
class RecordingLiveClipboardCoordinator final : public LiveClipboardCoordinatorPort {
 public:
  bool tick(bool fullAccess, bool sensitive, std::function<bool()> validating) override {
    ticks.push_back({fullAccess, sensitive});
    lastValidating = std::move(validating);
    return active;
  }
  bool isActive() const override { return active; }
  bool takeUnopenedNotice() override { return std::exchange(unopenedNotice, false); }

  struct Tick {
    bool fullAccess;
    bool sensitive;
  };
  bool active = false;
  bool unopenedNotice = false;
  std::vector<Tick> ticks;
  std::function<bool()> lastValidating;
};

// The archive's pass, counting its runs. Main thread only.
class RecordingArchivePass final : public ActivityArchivePassPort {
 public:
  void backgroundPass(std::function<bool()> validating, bool retryRejected, std::function<void()> done) override {
    ++passes;
    retried = retried || retryRejected;
    lastValidating = std::move(validating);
    done();
  }

  int passes = 0;
  bool retried = false;
  std::function<bool()> lastValidating;
};

}  // namespace quillix::testing
