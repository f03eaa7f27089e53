#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/devices/device_sync_operations.h"
#include "kit/identity/replica/replica_store_error.h"

namespace quillix::testing {

// A device sync session that answers what the test scripts, records each
// call with the thread it came from, and can hold a call until the test lets
// it go or make it fail.
class ScriptedDeviceSyncSession final : public DeviceSyncOperations {
 public:
  struct Call {
    std::string name;
    std::thread::id thread;
  };

  ~ScriptedDeviceSyncSession() override { releaseAll(); }

  // What the session answers.
  void setInfo(const sync::DeviceSyncInfo& info) {
    std::lock_guard lock(mutex_);
    info_ = info;
  }
  void setAutomaticSession(const std::optional<sync::AutomaticClipboardSession>& session) {
    std::lock_guard lock(mutex_);
    automatic_ = session;
  }
  // The archive connection answered; none: `ReplicaStoreError::missingGroup`.
  void setArchiveConnection(const std::optional<ActivityArchiveLiveConnection>& connection) {
    std::lock_guard lock(mutex_);
    archive_ = connection;
  }
  void setResult(SyncPassResult result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }
  // The next `times` calls of `name` throw `failure` (every call with -1).
  void fail(const std::string& name, std::exception_ptr failure, int times = -1) {
    std::lock_guard lock(mutex_);
    failures_[name] = {std::move(failure), times};
  }
  void succeed(const std::string& name) {
    std::lock_guard lock(mutex_);
    failures_.erase(name);
  }
  // The next call of `name` waits, once it has been recorded, until released.
  void block(const std::string& name) {
    std::lock_guard lock(mutex_);
    blocking_.insert(name);
  }
  void release(const std::string& name) {
    std::lock_guard lock(mutex_);
    blocking_.erase(name);
    changed_.notify_all();
  }
  void releaseAll() {
    std::lock_guard lock(mutex_);
    blocking_.clear();
    released_ = true;
    changed_.notify_all();
  }
  bool blockedIn(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return held_.contains(name);
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Call& call : calls_) out.push_back(call.name);
    return out;
  }
  std::size_t count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Call& call : calls_) n += call.name == name ? 1 : 0;
    return n;
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // The texts and scopes enqueued, and the arguments of the switches.
  std::vector<std::string> arguments() const {
    std::lock_guard lock(mutex_);
    return arguments_;
  }

  sync::DeviceSyncInfo info() override {
    enter("info");
    std::lock_guard lock(mutex_);
    return info_;
  }
  void pollPairing() override { enter("pollPairing"); }
  SyncPassResult synchronize() override {
    enter("synchronize");
    std::lock_guard lock(mutex_);
    return result_;
  }
  std::optional<sync::AutomaticClipboardSession> automaticClipboardSession() override {
    enter("automaticClipboardSession");
    std::lock_guard lock(mutex_);
    return automatic_;
  }
  void enqueueAutomaticClipboard(const std::string& text, const std::string& scope) override {
    enter("enqueueAutomaticClipboard", text + "@" + scope);
  }
  ActivityArchiveLiveConnection archiveConnection(bool refresh) override {
    enter("archiveConnection", refresh ? "refresh" : "stored");
    std::lock_guard lock(mutex_);
    if (!archive_) quillix::fail(ReplicaStoreError::missingGroup);
    return *archive_;
  }
  void setClipboardSynchronization(bool enabled) override {
    enter("setClipboardSynchronization", enabled ? "on" : "off");
  }
  void consent(bool learning, bool clipboard, bool newGroupDefault) override {
    enter("consent", std::string(learning ? "learning" : "-") + "," + (clipboard ? "clipboard" : "-") + "," +
                         (newGroupDefault ? "default" : "-"));
  }
  void enableCloudLearningMigration() override { enter("enableCloudLearningMigration"); }
  void disableCloudLearningMigration() override { enter("disableCloudLearningMigration"); }
  void create(const std::string& endpoint) override { enter("create", endpoint); }
  void joinQuick(const std::string& code, const std::string& endpoint) override {
    enter("joinQuick", code + "@" + endpoint);
  }
  void joinQuick(const Url& link) override { enter("joinQuickLink", link.text()); }
  void makeQuickInvitation() override { enter("makeQuickInvitation"); }
  void closeQuickInvitation() override { enter("closeQuickInvitation"); }
  void fetchJoiningCode() override { enter("fetchJoiningCode"); }
  void confirmPair(const std::optional<std::string>& confirmedCode) override {
    enter("confirmPair", confirmedCode.value_or("(none)"));
  }
  void retryJoining() override { enter("retryJoining"); }
  void cancelJoining() override { enter("cancelJoining"); }
  void removeDevice(const encoding::Uuid& device) override { enter("removeDevice", device.text()); }
  void disconnect() override { enter("disconnect"); }

 private:
  struct Scripted {
    std::exception_ptr failure;
    int times = -1;
  };

  void enter(const std::string& name, const std::optional<std::string>& argument = std::nullopt) {
    std::unique_lock lock(mutex_);
    calls_.push_back({name, std::this_thread::get_id()});
    if (argument) arguments_.push_back(name + ":" + *argument);
    if (!released_ && blocking_.contains(name)) {
      held_.insert(name);
      changed_.wait(lock, [&] { return released_ || !blocking_.contains(name); });
      held_.erase(held_.find(name));
    }
    const auto scripted = failures_.find(name);
    if (scripted == failures_.end()) return;
    const std::exception_ptr failure = scripted->second.failure;
    if (scripted->second.times > 0 && --scripted->second.times == 0) failures_.erase(scripted);
    std::rethrow_exception(failure);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  sync::DeviceSyncInfo info_;
  std::optional<sync::AutomaticClipboardSession> automatic_;
  std::optional<ActivityArchiveLiveConnection> archive_;
  SyncPassResult result_;
  std::map<std::string, Scripted> failures_;
  std::set<std::string> blocking_;
  std::multiset<std::string> held_;
  bool released_ = false;
  std::vector<Call> calls_;
  std::vector<std::string> arguments_;
};

}  // namespace quillix::testing
