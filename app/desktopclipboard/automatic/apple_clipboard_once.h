#pragma once

#include <string>
#include <vector>

#include "kit/clipboard/local/clipboard_once_receipts.h"

// The once-only receipts of the automatic clipboard, in the shared
// directory's "ClipboardOnce" folder, separated by the once-reset generation
// that a personal data reset renews.
namespace quillix::AppleClipboardOnce {

inline constexpr const char* generationKey = "clipboard-once-reset-generation";

// The app group's once-reset generation, "initial" when none is stored.
std::string generation();
// One answer per text: true when this claim recorded it first. A generation
// that changed while the claim ran records nothing and answers all false.
// Failure<ClipboardOnceError>(unavailable) without a shared directory, and
// the receipts' own failures.
std::vector<bool> claim(ClipboardOnceReceipts::Kind kind, const std::vector<std::string>& texts,
                        const std::string& generation);

}  // namespace quillix::AppleClipboardOnce
