#include "kit/identity/envelope/replay_ledger.h"

#include <algorithm>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::uint64_t windowBits = 64;

std::string windowKey(const SecureEnvelope& envelope) {
  return envelope.group.text() + "/" + std::to_string(envelope.epoch) + "/" + envelope.sender.text();
}

}  // namespace

ReplayLedger ReplayLedger::accepting(const SecureEnvelope& envelope) const {
  ReplayLedger next = *this;
  const std::uint64_t s = envelope.sequence;
  auto [held, isNew] = next.windows_.try_emplace(windowKey(envelope), Window{s, 1});
  if (isNew) return next;
  Window& window = held->second;
  if (s > window.highest) {
    const std::uint64_t gap = s - window.highest;
    window.bitmap = gap < windowBits ? (window.bitmap << gap) | 1 : 1;
    window.highest = s;
    return next;
  }
  const std::uint64_t age = window.highest - s;
  if (age >= windowBits || (window.bitmap >> age) & 1) fail(SyncSecurityError::replay);
  window.bitmap |= std::uint64_t{1} << age;
  return next;
}

std::uint64_t ReplayLedger::highestOf(const std::string& senderText) const {
  std::uint64_t highest = 0;
  const std::string suffix = "/" + senderText;
  for (const auto& [key, window] : windows_) {
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
      highest = std::max(highest, window.highest);
    }
  }
  return highest;
}

json::Value ReplayLedger::toJson() const {
  json::Value windows = json::Value::object();
  for (const auto& [key, window] : windows_) windows[key] = {{"highest", window.highest}, {"bitmap", window.bitmap}};
  return {{"windows", std::move(windows)}};
}

ReplayLedger ReplayLedger::fromJson(const json::Value& value) {
  ReplayLedger ledger;
  for (const auto& [key, window] : json::asObject(json::member(value, "windows")).items()) {
    ledger.windows_.emplace(key, Window{json::read<std::uint64_t>(window, "highest"),
                                        json::read<std::uint64_t>(window, "bitmap")});
  }
  return ledger;
}

}  // namespace quillix
