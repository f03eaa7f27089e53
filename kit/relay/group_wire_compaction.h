#pragma once

#include "platform/bytes.h"

namespace quillix {

// Drops the statement embedded in every element of "packages" and in
// "challenge"."template", so that the relay receives it once, at the top
// level, and writes the object again with sorted keys. Other shapes pass
// unchanged; JSON errors pass through.
Bytes compactGroupWire(ByteView wire);

}  // namespace quillix
