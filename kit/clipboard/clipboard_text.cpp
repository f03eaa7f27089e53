#include "kit/clipboard/clipboard_text.h"

#include "kit/identity/envelope/secure_message.h"
#include "platform/bytes.h"

namespace quillix {

// The live road and the relay road carry the same texts.
bool isClipboardText(std::string_view text) { return SecureMessage::isClipboardPayload(viewOf(text)); }

}  // namespace quillix
