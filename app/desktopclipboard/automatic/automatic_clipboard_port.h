#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/sync/automatic_clipboard_session.h"

namespace quillix {

// The bridge between the pasteboard and the group's clipboard sharing that
// the device sync model drives in its cycles. Main thread only.
class AutomaticClipboardPort {
 public:
  // An outgoing clip the bridge staged.
  struct Upload {
    std::string scope;
    std::string text;
    std::string digest;

    friend bool operator==(const Upload&, const Upload&) = default;
  };

  virtual ~AutomaticClipboardPort() = default;

  // Stages a new local clip; without a session the bridge suspends itself.
  virtual std::optional<Upload> prepare(const std::optional<sync::AutomaticClipboardSession>& session,
                                        bool importPending) = 0;
  // The upload is durably queued.
  virtual void queued(const Upload& upload, bool clearSharedPending) = 0;
  // Opens a pass at the pasteboard's current state.
  virtual void begin() = 0;
  // Ends the pass and may write one received clip, asking `validating` (on
  // the main thread) before it writes; `done` is called on the main thread
  // once the pass has ended.
  virtual void finish(const std::optional<sync::AutomaticClipboardSession>& session, int received,
                      std::uint64_t now, std::function<bool()> validating, std::function<void()> done) = 0;
  // Drops the open pass; a finish still under way writes nothing.
  virtual void abandonPass() = 0;
  virtual void suspend() = 0;
  // A scope is set but the bridge is not armed yet.
  virtual bool isPreparing() const = 0;
};

}  // namespace quillix
