#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/desktopclipboard/automatic/automatic_clipboard_board.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_port.h"
#include "kit/clipboard/automatic/automatic_clipboard_state.h"
#include "kit/clipboard/automatic/clipboard_read_gates.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// Joins the general pasteboard to the group's clipboard sharing: each pass
// stages what the user copied and may write one received clip. It never
// publishes its own writes, writes a text at most once per once-reset
// generation, never works under secure event input and never overwrites
// what the user copied during the pass. Its echo memory is shared with every
// other bridge, also across restarts, through the origin marker and the
// once-only receipts. Main thread only; it never reports an error.
class AutomaticClipboardBridge final : public AutomaticClipboardPort,
                                       public std::enable_shared_from_this<AutomaticClipboardBridge> {
 public:
  using Session = sync::AutomaticClipboardSession;
  // The clip just written, for the archive capture: the change count after
  // the write, the clip's event and its sender.
  using WrittenClip = std::function<void(std::int64_t version, const encoding::Uuid& event,
                                         const encoding::Uuid& sender)>;

  struct Surroundings {
    const Clock* clock = &Clock::system();
    dispatch::DispatchQueue* main = nullptr;
    dispatch::DispatchQueue* utility = nullptr;  // serial: the once-only receipts
    WrittenClip written;
  };

  // The process's surroundings: the main queue, a utility queue of its own
  // and the archive capture.
  static Surroundings processSurroundings();
  // The native board when none is given.
  static std::shared_ptr<AutomaticClipboardBridge> make(Surroundings surroundings,
                                                        std::unique_ptr<AutomaticClipboardBoard> board = nullptr);

  // SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.
  static std::string digest(const std::string& text);
  // Not empty, no NUL, at most 65,536 UTF-8 bytes.
  static bool valid(const std::string& text);

  std::optional<Upload> prepare(const std::optional<Session>& session, bool importPending) override;
  void queued(const Upload& upload, bool clearSharedPending) override;
  void begin() override;
  // The claim runs on the utility queue; the write and `done` on the main queue.
  void finish(const std::optional<Session>& session, int received, std::uint64_t now,
              std::function<bool()> validating, std::function<void()> done) override;
  void abandonPass() override;
  void suspend() override;
  bool isPreparing() const override;

  // The next `prepare` reads the current pasteboard again.
  void requestReadRetry() { state_.requestReadRetry(); }

 private:
  struct Claim;

  AutomaticClipboardBridge(Surroundings surroundings, std::unique_ptr<AutomaticClipboardBoard> board);

  bool readPaused() const;
  // Whether the pasteboard may be written and still shows `version`.
  bool automaticWriteAllowed(std::int64_t version);
  void write(const Claim& claim);

  Surroundings surroundings_;
  std::unique_ptr<AutomaticClipboardBoard> board_;
  AutomaticClipboardState state_;
  std::optional<Upload> pending_;
  std::optional<AutomaticClipboardState::Pass> token_;
  std::optional<std::string> currentScope_;
  ClipboardMetadataReadGate metadataReadGate_;
  encoding::Uuid finishEpoch_ = encoding::Uuid::random();
};

}  // namespace quillix
