#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_response.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "testing/loopback_https_server.h"

namespace quillix::testing {

// The clipboard service of a device group, on a loopback server. A batch or
// revocation that fails any check is refused with 403 and an error body
// before anything of it is used; the reason is kept in `refusals()`.
class FakeClipboardService {
 public:
  // Serves below `basePath` (the endpoint's own path, "" for none).
  explicit FakeClipboardService(LoopbackHttpsServer& server, std::string basePath = "");

  // A member of the group as the membership lists it; `clipboard` is its
  // permission to share clips.
  void registerMember(const encoding::Uuid& group, std::uint64_t epoch, const encoding::Uuid& device,
                      Bytes signingPublic, bool clipboard = true);
  // The service's clock, against which issue times and expiries are checked.
  void setClock(std::uint64_t now);
  void setStatus(std::int64_t version, bool supported);
  // A published event already in the stream is stored again under a new cursor.
  void setStoreAgain(bool storeAgain);
  // Items whose clip has expired are dropped before answering (the default).
  void setPruneExpired(bool prune);
  // Appends an item as it is, unchecked; `expiresAt` only steers pruning.
  void inject(const encoding::Uuid& group, std::string kind, Bytes wire, std::uint64_t expiresAt);
  // Spoils every batch answer before it is sent.
  void setAnswerChange(std::function<void(json::Value&)> change);

  std::vector<ClipboardLiveResponse::Item> stream(const encoding::Uuid& group) const;
  std::vector<std::string> refusals() const;
  bool revoked(const encoding::Uuid& generation) const;

 private:
  struct Member {
    Bytes signingPublic;
    bool clipboard = true;
  };
  struct Entry {
    ClipboardLiveResponse::Item item;
    std::optional<encoding::Uuid> event;  // of a live clip published here
    std::uint64_t expiresAt = 0;
  };
  struct Group {
    std::uint64_t epoch = 0;
    std::map<encoding::Uuid, Member> members;
    std::vector<Entry> stream;
    std::uint64_t head = 0;
  };

  Reply status() const;
  Reply batch(const LoggedRequest& request);
  Reply revoke(const LoggedRequest& request);
  Reply refuse(std::string reason, std::string code);
  void append(Group& group, std::string kind, Bytes wire, std::optional<encoding::Uuid> event,
              std::uint64_t expiresAt);

  std::string basePath_;
  mutable std::mutex lock_;
  std::map<encoding::Uuid, Group> groups_;
  std::uint64_t clock_ = 0;
  std::int64_t statusVersion_ = 1;
  bool supported_ = true;
  bool storeAgain_ = false;
  bool pruneExpired_ = true;
  std::function<void(json::Value&)> answerChange_;
  std::set<encoding::Uuid> nonces_;
  std::set<encoding::Uuid> revoked_;
  std::vector<std::string> refusals_;
};

}  // namespace quillix::testing
