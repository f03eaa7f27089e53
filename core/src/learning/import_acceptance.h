#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "learning/learning_capacity.h"
#include "runtime/bridge_state.h"

namespace quillix::bridge {

// A text that the engine learning text carries and reads back in an export:
// UTF-8 without TAB, LF, CR, NUL or U+001F, 1 to 1,024 bytes as given and
// once composed (the form learned words are keyed by; it can be longer).
bool engineTextAcceptable(const std::string& text);

// The bytes of an engine learning text file, read once and at most the
// profile's size limit; nothing when it is larger or cannot be read.
std::optional<std::string> readImportFile(const std::string& path, const learning_capacity::Definition& profile);

// Checks an engine learning text before librime may import it: the row
// limit of the profile, the line grammar, texts the engine's export can
// give back, readings that normalise and are at most 128 bytes as written,
// counts from -1 to 1,000,000,000 and no pair twice. The learned weights the file
// carries (count, with -1 as 0) keyed by normalised reading and text, or
// nothing when any line fails.
std::optional<std::map<WordKey, std::uint64_t>> acceptImportText(const std::string& content,
                                                                 const learning_capacity::Definition& profile);

}  // namespace quillix::bridge
