#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// What the automatic clipboard may read, publish and write on one shared
// pasteboard without echoing its own writes, publishing a text twice,
// writing a received clip twice or pouring a backlog out when sharing starts.
// A pure value: the caller feeds it the pasteboard's change count ("version"),
// digests of texts and the received clips, and carries out what it decides.
// Every operation refuses while no scope is configured; none fails.
class AutomaticClipboardState {
 public:
  static constexpr std::size_t mostSeen = 256;
  // A received clip is written only while it still has at most this long to live.
  static constexpr std::uint64_t freshestWindow = 600;

  // The token of one poll pass.
  struct Pass {
    std::string scope;
    std::int64_t version = 0;  // the change count when the pass began
    std::uint64_t serial = 0;
    bool localActivity = false;

    bool diagnosticLocalActivity() const { return localActivity; }
  };

  // One received clip as the state sees it.
  struct Remote {
    Remote(encoding::Uuid id, encoding::Uuid sender, std::string digest, std::uint64_t expiresAt)
        : id(id), sender(sender), digest(std::move(digest)), expiresAt(expiresAt) {}
    encoding::Uuid id;
    encoding::Uuid sender;
    std::string digest;
    std::uint64_t expiresAt;
  };

  struct Diagnostic {
    bool armed = false;
    bool localReadBlocked = false;
    bool pendingLocal = false;
    bool localActivity = false;
    bool versionMatches = false;
  };

  AutomaticClipboardState() = default;

  const std::optional<std::string>& scope() const { return scope_; }
  bool armed() const { return armed_; }
  const std::optional<std::string>& pendingDigest() const { return pendingDigest_; }

  // The same scope changes nothing; another one starts afresh at `version`,
  // keeping only where reading was last refused.
  void configure(const std::optional<std::string>& scope, std::int64_t version);
  // Whether the pasteboard may be read now at `version`: once per change
  // count, never at this program's own write.
  bool claimLocalRead(std::int64_t version);
  // Lets the next claim of the current change count succeed.
  void requestReadRetry();
  void observeLocalRead(std::int64_t version, bool readable);
  // Whether a read text is to be published.
  bool stageLocal(const std::string& digest);
  void outgoingDurablyQueued(const std::string& digest);

  std::optional<Pass> begin(std::int64_t version) const;
  // Records the received clips as seen and answers the one to write, if the
  // pass was quiet and the state is armed.
  std::optional<encoding::Uuid> finish(const Pass& pass, std::int64_t currentVersion,
                                       const std::vector<Remote>& remote, std::int64_t received,
                                       const encoding::Uuid& ownDevice, std::uint64_t now, bool outgoingPending);
  void wroteRemote(std::int64_t version, const std::string& digest);
  void retryRemote(const encoding::Uuid& id);

  Diagnostic diagnosticStatus(std::int64_t version) const;

  // Absent optionals are left out; "armed", "serial", "localActivity" and
  // "seen" are required on reading.
  json::Value toJson() const;
  static AutomaticClipboardState fromJson(const json::Value& value);

  friend bool operator==(const AutomaticClipboardState&, const AutomaticClipboardState&) = default;

 private:
  bool quiet(const Pass& pass, std::int64_t currentVersion, bool outgoingPending) const;

  std::optional<std::string> scope_;
  bool armed_ = false;
  std::optional<std::string> pendingDigest_;
  std::optional<std::int64_t> version_;
  std::optional<bool> localReadBlocked_;
  std::optional<std::int64_t> blockedVersion_;
  std::uint64_t serial_ = 0;
  bool localActivity_ = false;
  std::optional<std::string> lastDigest_;
  std::optional<std::int64_t> echoVersion_;
  std::vector<encoding::Uuid> seen_;
};

}  // namespace quillix
