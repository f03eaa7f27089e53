#pragma once

#include "platform/imk/text_client.h"

namespace quillix {

// Whether a caret rectangle a client reported can be trusted: finite, at
// most 2048 wide, 1 to 512 high, and not at the zero origin.
bool validCaretRectangle(const imk::Rect& rect);

// Reads the caret of a client into `caret` (standardised, in the client's
// screen coordinates): the line-height rectangle at index 0, else the first
// rectangle at the marked or selected location. False, with the zero
// rectangle, when no valid one is known.
bool QXReadIMKCaret(imk::TextClient* client, imk::Rect& caret);

}  // namespace quillix
