#include "app/desktopclipboard/automatic/apple_clipboard_once.h"

#include "app/coordination/local_learning_coordinator.h"
#include "platform/defaults/defaults.h"
#include "platform/failure.h"

namespace quillix::AppleClipboardOnce {

std::string generation() { return defaults::Defaults::appGroup().text(generationKey).value_or("initial"); }

std::vector<bool> claim(ClipboardOnceReceipts::Kind kind, const std::vector<std::string>& texts,
                        const std::string& generation) {
  const auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!shared) fail(ClipboardOnceError::unavailable);
  return ClipboardOnceReceipts(*shared).claim(kind, texts,
                                              [&generation] { return AppleClipboardOnce::generation() == generation; });
}

}  // namespace quillix::AppleClipboardOnce
