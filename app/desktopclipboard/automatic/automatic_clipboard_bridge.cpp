#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"

#include "app/archivecapture/live_activity_archive_capture.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"
#include "kit/clipboard/clipboard_text.h"
#include "platform/crypto/sha256.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/encoding/hex.h"
#include "platform/pasteboard/pasteboard.h"

namespace quillix {
namespace {

std::int64_t changeCount() { return pasteboard::general()->changeCount(); }

}  // namespace

AutomaticClipboardBridge::Surroundings AutomaticClipboardBridge::processSurroundings() {
  // Never released: finishes in flight may still reach it at exit.
  static auto* const utility = new dispatch::SerialQueue(dispatch::queueLabel(".automatic-clipboard"));
  Surroundings surroundings;
  surroundings.main = &dispatch::MainQueue::shared();
  surroundings.utility = utility;
  surroundings.written = [](std::int64_t version, const encoding::Uuid& event, const encoding::Uuid& sender) {
    LiveActivityArchiveCapture::shared().setSyncClipboard({version, event, sender});
  };
  return surroundings;
}

std::shared_ptr<AutomaticClipboardBridge> AutomaticClipboardBridge::make(Surroundings surroundings,
                                                                         std::unique_ptr<AutomaticClipboardBoard> board) {
  if (!board) board = std::make_unique<NativeAutomaticClipboardBoard>();
  return std::shared_ptr<AutomaticClipboardBridge>(new AutomaticClipboardBridge(std::move(surroundings), std::move(board)));
}

AutomaticClipboardBridge::AutomaticClipboardBridge(Surroundings surroundings,
                                                   std::unique_ptr<AutomaticClipboardBoard> board)
    : surroundings_(std::move(surroundings)), board_(std::move(board)) {}

std::string AutomaticClipboardBridge::digest(const std::string& text) {
  return encoding::hex(crypto::sha256(viewOf(text)));
}

bool AutomaticClipboardBridge::valid(const std::string& text) { return isClipboardText(text); }

bool AutomaticClipboardBridge::readPaused() const {
  return defaults::Defaults::appGroup().boolean("automatic-clipboard-read-paused").value_or(false);
}

std::optional<AutomaticClipboardPort::Upload> AutomaticClipboardBridge::prepare(const std::optional<Session>& session,
                                                                                bool) {
  if (!session) {
    suspend();
    return std::nullopt;
  }
  const std::int64_t version = changeCount();
  if (currentScope_ != session->scope) {
    pending_.reset();
    currentScope_ = session->scope;
  }
  state_.configure(session->scope, version);
  const bool allowed = board_->automaticWriteAllowed();
  const bool paused = readPaused();
  if (changeCount() != version) return pending_;
  if (metadataReadGate_.observe(session->scope, version, allowed && !paused)) state_.requestReadRetry();
  const bool claimed = state_.claimLocalRead(version);
  if (!allowed || (claimed && paused)) {
    state_.observeLocalRead(version, false);
  } else if (claimed) {
    const std::optional<std::string> text = board_->readText();
    // A copy made while the text was read is read in the next pass instead.
    if (changeCount() != version) return pending_;
    const bool readable = text && valid(*text);
    state_.observeLocalRead(version, readable);
    if (readable) {
      const std::string d = digest(*text);
      // What a bridge wrote from a received clip is never sent back.
      if (!AutomaticClipboardOrigin::matches(session->scope, version, d) && state_.stageLocal(d)) {
        pending_ = Upload{session->scope, *text, d};
      }
    }
  }
  return pending_;
}

void AutomaticClipboardBridge::queued(const Upload& upload, bool) {
  if (!pending_ || pending_->scope != upload.scope || pending_->digest != upload.digest) return;
  state_.outgoingDurablyQueued(upload.digest);
  pending_.reset();
}

void AutomaticClipboardBridge::begin() {
  finishEpoch_ = encoding::Uuid::random();
  token_ = state_.begin(changeCount());
}

void AutomaticClipboardBridge::abandonPass() {
  token_.reset();
  finishEpoch_ = encoding::Uuid::random();
}

void AutomaticClipboardBridge::suspend() {
  state_.configure(std::nullopt, 0);
  pending_.reset();
  token_.reset();
  currentScope_.reset();
  metadataReadGate_ = ClipboardMetadataReadGate();
  finishEpoch_ = encoding::Uuid::random();
}

bool AutomaticClipboardBridge::isPreparing() const { return currentScope_ && !state_.armed(); }

bool AutomaticClipboardBridge::automaticWriteAllowed(std::int64_t version) {
  if (changeCount() != version) return false;
  const bool allowed = board_->automaticWriteAllowed();
  if (changeCount() != version) return false;
  if (currentScope_ && metadataReadGate_.observe(*currentScope_, version, allowed && !readPaused())) {
    state_.requestReadRetry();
  }
  if (allowed) return true;
  state_.observeLocalRead(version, false);
  return false;
}

}  // namespace quillix
