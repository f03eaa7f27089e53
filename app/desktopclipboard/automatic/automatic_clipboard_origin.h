#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/encoding/uuid.h"

// The record of the last received clip a bridge wrote onto the pasteboard,
// "automatic-clipboard-origin-v1.json" in the shared directory: it lets every
// bridge, also after a restart, tell the program's own write from a copy.
// A file over 4,096 bytes, unreadable or of another form counts as absent.
namespace quillix::AutomaticClipboardOrigin {

inline constexpr const char* fileName = "automatic-clipboard-origin-v1.json";
inline constexpr std::size_t largestFile = 4'096;

struct Marker {
  std::string scope;
  std::int64_t version = 0;  // the change count right after the write
  std::string digest;
  encoding::Uuid event;
  encoding::Uuid sender;
};

std::optional<Marker> read();
// Replaces the marker, 0600; errors are ignored.
void write(const Marker& marker);
// The written clip's event and sender while the pasteboard still shows that
// write: the same change count, the same text and the scope still served.
std::optional<std::pair<encoding::Uuid, encoding::Uuid>> receivedOrigin(std::int64_t version,
                                                                        const std::string& text);
bool matches(const std::string& scope, std::int64_t version, const std::string& digest);
// Removes the marker; errors are ignored.
void clear();

}  // namespace quillix::AutomaticClipboardOrigin
