#include "kit/clipboard/automatic/clipboard_read_gates.h"

namespace quillix {

bool ClipboardMetadataReadGate::observe(const std::string& scope, std::int64_t version, bool allowed) {
  const bool turnedAllowed = scope_ == scope && version_ == version && allowed_ == false && allowed;
  scope_ = scope;
  version_ = version;
  allowed_ = allowed;
  return turnedAllowed;
}

bool AutomaticClipboardPollGate::begin(const std::string& key) {
  if (running_ || last_ == key) return false;
  running_ = true;
  return true;
}

void AutomaticClipboardPollGate::finish(const std::string& key, bool succeeded) {
  running_ = false;
  last_ = succeeded ? std::optional<std::string>(key) : std::nullopt;
}

void AutomaticClipboardPollGate::reset() {
  last_.reset();
  running_ = false;
}

}  // namespace quillix
