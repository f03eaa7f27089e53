#include "app/desktopclipboard/automatic/automatic_clipboard_board.h"

#include "app/services/keyboard_runtime_diagnostics.h"
#include "platform/clock/clock.h"
#include "platform/imk/secure_event_input.h"
#include "platform/pasteboard/pasteboard.h"

namespace quillix {

using Phase = KeyboardRuntimeDiagnostics::Phase;

bool NativeAutomaticClipboardBoard::automaticWriteAllowed() const {
  if (imk::secureEventInput()) return false;
  const auto board = pasteboard::general();
  // An empty pasteboard may be written; content without text is the user's.
  return board->types().empty() || board->hasPlainText();
}

std::optional<std::string> NativeAutomaticClipboardBoard::readText() {
  const double started = Clock::system().uptime();
  std::optional<std::string> text;
  if (!imk::secureEventInput()) {
    const auto board = pasteboard::general();
    // A password manager's secret never leaves this device.
    if (!board->concealed()) text = board->plainText();
  }
  KeyboardRuntimeDiagnostics::recordSlow(Phase::clipboardReadSlow, started);
  return text;
}

bool NativeAutomaticClipboardBoard::writeText(const std::string& text) {
  const double started = Clock::system().uptime();
  const bool written = !imk::secureEventInput() && pasteboard::general()->clearAndSet(text);
  KeyboardRuntimeDiagnostics::recordSlow(Phase::clipboardWriteSlow, started);
  return written;
}

}  // namespace quillix
