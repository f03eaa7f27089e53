#pragma once

namespace quillix::imk {

// Whether the focused field takes a secret (a password or PIN field), so
// that nothing is read from or written to the pasteboard. The host sets it
// as focus moves; false while no field has focus.
bool secureEventInput();
void setSecureEventInput(bool enabled);

}  // namespace quillix::imk
