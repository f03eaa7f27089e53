#include "app/devices/device_sync_model.h"

#include <utility>

namespace quillix {

DeviceSyncWorkers::DeviceSyncWorkers()
    : loop(dispatch::queueLabel(".device-sync")),
      tick(dispatch::queueLabel(".device-sync-clipboard-tick")),
      actions(dispatch::queueLabel(".device-sync-actions")),
      toggles(dispatch::queueLabel(".device-sync-sharing")) {}

std::shared_ptr<DeviceSyncModel> DeviceSyncModel::make(Environment environment) {
  return std::shared_ptr<DeviceSyncModel>(new DeviceSyncModel(std::move(environment)));
}

DeviceSyncModel::DeviceSyncModel(Environment environment) : environment_(std::move(environment)) {}

DeviceSyncModel::~DeviceSyncModel() = default;

sync::DeviceSyncInfo DeviceSyncModel::emptySnapshot() {
  sync::DeviceSyncInfo empty;
  empty.cloudPhase = "未迁移";
  return empty;
}

std::uint64_t DeviceSyncModel::observe(std::function<void()> handler) {
  observers_.emplace(++lastToken_, std::move(handler));
  return lastToken_;
}

void DeviceSyncModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void DeviceSyncModel::publishInfo(const sync::DeviceSyncInfo& info, bool evenIfEqual) {
  if (!evenIfEqual && info == info_) return;
  info_ = info;
  changed_ = true;
}

void DeviceSyncModel::changeStatus(const std::string& status, StatusHold hold) {
  statusHold_ = hold;
  if (status == status_) return;
  status_ = status;
  changed_ = true;
}

void DeviceSyncModel::clearStatus(StatusHold reached) {
  if (statusHold_ <= reached) changeStatus("");
}

void DeviceSyncModel::setStatus(const std::string& text) {
  changeStatus(text);
  announce();
}

void DeviceSyncModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  changed_ = true;
}

void DeviceSyncModel::setSavingConsent(bool saving) {
  if (saving == savingConsent_) return;
  savingConsent_ = saving;
  changed_ = true;
}

void DeviceSyncModel::setPreparing(bool preparing) {
  if (preparing == automaticClipboardPreparing_) return;
  automaticClipboardPreparing_ = preparing;
  changed_ = true;
}

void DeviceSyncModel::announce() {
  if (!changed_) return;
  changed_ = false;
  // A copy, so that a handler may remove itself or others.
  const auto observers = observers_;
  for (const auto& [token, handler] : observers) handler();
}

std::function<bool()> DeviceSyncModel::existence() {
  return [model = weak_from_this()] { return !model.expired(); };
}

}  // namespace quillix
