#include "kit/clipboard/automatic/automatic_clipboard_state.h"

#include <algorithm>
#include <string_view>

#include "platform/json/json_read.h"

namespace quillix {

void AutomaticClipboardState::configure(const std::optional<std::string>& scope, std::int64_t version) {
  if (scope_ == scope) return;
  AutomaticClipboardState fresh;
  fresh.scope_ = scope;
  fresh.version_ = version;
  fresh.blockedVersion_ = blockedVersion_;
  if (blockedVersion_) fresh.localReadBlocked_ = *blockedVersion_ == version;
  *this = std::move(fresh);
}

bool AutomaticClipboardState::claimLocalRead(std::int64_t version) {
  if (!scope_) return false;
  if (version_ == version) return false;
  version_ = version;
  ++serial_;  // unsigned: wraps
  if (echoVersion_ == version) return false;
  localActivity_ = true;
  return true;
}

void AutomaticClipboardState::requestReadRetry() { version_.reset(); }

void AutomaticClipboardState::observeLocalRead(std::int64_t version, bool readable) {
  if (readable) {
    if (version_ == version) {
      localReadBlocked_ = false;
      blockedVersion_.reset();
    }
    return;
  }
  blockedVersion_ = version;
  if (version_ == version) localReadBlocked_ = true;
}

bool AutomaticClipboardState::stageLocal(const std::string& digest) {
  if (!scope_ || digest.empty() || lastDigest_ == digest || pendingDigest_ == digest) return false;
  pendingDigest_ = digest;
  return true;
}

void AutomaticClipboardState::outgoingDurablyQueued(const std::string& digest) {
  if (pendingDigest_ != digest) return;
  pendingDigest_.reset();
  lastDigest_ = digest;
}

std::optional<AutomaticClipboardState::Pass> AutomaticClipboardState::begin(std::int64_t version) const {
  if (!scope_) return std::nullopt;
  return Pass{*scope_, version, serial_, localActivity_};
}

bool AutomaticClipboardState::quiet(const Pass& pass, std::int64_t currentVersion, bool outgoingPending) const {
  return version_ == currentVersion && localReadBlocked_ != true && !outgoingPending && !pendingDigest_ &&
         serial_ == pass.serial && !pass.localActivity && pass.version == currentVersion;
}

std::optional<encoding::Uuid> AutomaticClipboardState::finish(const Pass& pass, std::int64_t currentVersion,
                                                              const std::vector<Remote>& remote,
                                                              std::int64_t received, const encoding::Uuid& ownDevice,
                                                              std::uint64_t now, bool outgoingPending) {
  if (!scope_ || *scope_ != pass.scope) return std::nullopt;

  std::vector<const Remote*> unseen;
  for (const Remote& clip : remote) {
    if (std::find(seen_.begin(), seen_.end(), clip.id) == seen_.end()) unseen.push_back(&clip);
  }
  for (const Remote* clip : unseen) seen_.push_back(clip->id);
  if (seen_.size() > mostSeen) seen_.erase(seen_.begin(), seen_.end() - mostSeen);

  if (serial_ == pass.serial) localActivity_ = false;

  if (!armed_) {
    // Whatever arrived before the first empty poll is backlog, never written.
    if (received == 0) armed_ = true;
    return std::nullopt;
  }
  if (!quiet(pass, currentVersion, outgoingPending)) return std::nullopt;

  for (auto it = unseen.rbegin(); it != unseen.rend(); ++it) {
    const Remote& clip = **it;
    if (clip.sender == ownDevice) continue;
    if (now >= clip.expiresAt || clip.expiresAt - now > freshestWindow) continue;
    if (lastDigest_ == clip.digest) continue;
    return clip.id;
  }
  return std::nullopt;
}

void AutomaticClipboardState::wroteRemote(std::int64_t version, const std::string& digest) {
  version_ = version;
  echoVersion_ = version;
  lastDigest_ = digest;
  localReadBlocked_ = false;
  blockedVersion_.reset();
  pendingDigest_.reset();
}

void AutomaticClipboardState::retryRemote(const encoding::Uuid& id) { std::erase(seen_, id); }

AutomaticClipboardState::Diagnostic AutomaticClipboardState::diagnosticStatus(std::int64_t version) const {
  return Diagnostic{armed_, localReadBlocked_ == true, pendingDigest_.has_value(), localActivity_,
                    version_ == version};
}

namespace {

template <typename T>
void putIfPresent(json::Value& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = *value;
}

}  // namespace

json::Value AutomaticClipboardState::toJson() const {
  json::Value object = json::Value::object();
  putIfPresent(object, "scope", scope_);
  object["armed"] = armed_;
  putIfPresent(object, "pendingDigest", pendingDigest_);
  putIfPresent(object, "version", version_);
  putIfPresent(object, "localReadBlocked", localReadBlocked_);
  putIfPresent(object, "blockedVersion", blockedVersion_);
  object["serial"] = serial_;
  object["localActivity"] = localActivity_;
  putIfPresent(object, "lastDigest", lastDigest_);
  putIfPresent(object, "echoVersion", echoVersion_);
  json::Value seen = json::Value::array();
  for (const encoding::Uuid& id : seen_) seen.push_back(id.text());
  object["seen"] = std::move(seen);
  return object;
}

AutomaticClipboardState AutomaticClipboardState::fromJson(const json::Value& value) {
  json::asObject(value);
  AutomaticClipboardState state;
  state.scope_ = json::readIfPresent<std::string>(value, "scope");
  state.armed_ = json::read<bool>(value, "armed");
  state.pendingDigest_ = json::readIfPresent<std::string>(value, "pendingDigest");
  state.version_ = json::readIfPresent<std::int64_t>(value, "version");
  state.localReadBlocked_ = json::readIfPresent<bool>(value, "localReadBlocked");
  state.blockedVersion_ = json::readIfPresent<std::int64_t>(value, "blockedVersion");
  state.serial_ = json::read<std::uint64_t>(value, "serial");
  state.localActivity_ = json::read<bool>(value, "localActivity");
  state.lastDigest_ = json::readIfPresent<std::string>(value, "lastDigest");
  state.echoVersion_ = json::readIfPresent<std::int64_t>(value, "echoVersion");
  for (const json::Value& id : json::asArray(json::member(value, "seen"))) {
    state.seen_.push_back(json::read<encoding::Uuid>(id));
  }
  return state;
}

}  // namespace quillix
