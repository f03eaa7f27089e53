#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/json/json.h"

namespace quillix {

struct SecureEnvelope;

// The sequence numbers accepted per group, epoch and sender: the highest one
// and a bitmap of the 64 ending with it. Anything older, or seen, is refused.
class ReplayLedger {
 public:
  // A copy with the envelope's sequence recorded; Failure<SyncSecurityError>
  // (replay) for a sequence seen before or fallen out of the window.
  ReplayLedger accepting(const SecureEnvelope& envelope) const;

  // The highest sequence accepted from `sender` in any window, 0 for none:
  // what a device knows it used itself when its own events come back.
  std::uint64_t highestOf(const std::string& senderText) const;

  json::Value toJson() const;
  // "windows" is required; every count is an exact unsigned 64-bit integer.
  static ReplayLedger fromJson(const json::Value& value);

  friend bool operator==(const ReplayLedger&, const ReplayLedger&) = default;

 private:
  struct Window {
    std::uint64_t highest = 0;
    std::uint64_t bitmap = 0;  // bit i: highest - i was accepted
    friend bool operator==(const Window&, const Window&) = default;
  };

  std::map<std::string, Window> windows_;
};

}  // namespace quillix
