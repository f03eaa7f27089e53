#pragma once

#include "app/devices/activity_archive_pass_port.h"
#include "app/devices/automatic_clipboard_port.h"
#include "app/devices/live_clipboard_coordinator_port.h"

namespace quillix {

// Stand-ins until the pasteboard bridge and the live clipboard coordinator
// join the application, and the archive's pass until the application hands
// the archive over: nothing to stage, never active, nothing to upload.
class IdleAutomaticClipboard final : public AutomaticClipboardPort {
 public:
  std::optional<Upload> prepare(const std::optional<sync::AutomaticClipboardSession>&, bool) override {
    return std::nullopt;
  }
  void queued(const Upload&, bool) override {}
  void begin() override {}
  void finish(const std::optional<sync::AutomaticClipboardSession>&, int, std::uint64_t, std::function<bool()>,
              std::function<void()> done) override {
    done();
  }
  void abandonPass() override {}
  void suspend() override {}
  bool isPreparing() const override { return false; }
};

class IdleLiveClipboardCoordinator final : public LiveClipboardCoordinatorPort {
 public:
  bool tick(bool, bool, std::function<bool()>) override { return false; }
  bool isActive() const override { return false; }
};

class IdleActivityArchivePass final : public ActivityArchivePassPort {
 public:
  void backgroundPass(std::function<bool()>, bool, std::function<void()> done) override { done(); }
};

}  // namespace quillix
