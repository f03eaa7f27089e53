#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/coordination/local_learning_coordinator.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "platform/defaults/defaults.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix::AutomaticClipboardOrigin {
namespace {

std::optional<std::filesystem::path> location() {
  const auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!shared) return std::nullopt;
  return *shared / fileName;
}

}  // namespace

std::optional<Marker> read() {
  const auto path = location();
  if (!path) return std::nullopt;
  try {
    const json::Value value = json::parse(files::read(*path, largestFile));
    return Marker{json::read<std::string>(value, "scope"), json::read<std::int64_t>(value, "version"),
                  json::read<std::string>(value, "digest"), json::read<encoding::Uuid>(value, "event"),
                  json::read<encoding::Uuid>(value, "sender")};
  } catch (...) {
    return std::nullopt;
  }
}

void write(const Marker& marker) {
  const auto path = location();
  if (!path) return;
  try {
    const json::Value value = {{"scope", marker.scope},
                               {"version", marker.version},
                               {"digest", marker.digest},
                               {"event", marker.event.text()},
                               {"sender", marker.sender.text()}};
    files::writeAtomically(*path, viewOf(json::write(value)));
    ::chmod(path->c_str(), 0600);
  } catch (...) {
    // Without the marker the once-only receipts still keep the clip from a second write.
  }
}

std::optional<std::pair<encoding::Uuid, encoding::Uuid>> receivedOrigin(std::int64_t version,
                                                                        const std::string& text) {
  const auto marker = read();
  if (!marker || marker->version != version) return std::nullopt;
  if (defaults::Defaults::appGroup().text("automatic-clipboard-scope") != marker->scope) return std::nullopt;
  if (AutomaticClipboardBridge::digest(text) != marker->digest) return std::nullopt;
  return std::pair(marker->event, marker->sender);
}

bool matches(const std::string& scope, std::int64_t version, const std::string& digest) {
  const auto marker = read();
  return marker && marker->scope == scope && marker->version == version && marker->digest == digest;
}

void clear() {
  const auto path = location();
  if (!path) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

}  // namespace quillix::AutomaticClipboardOrigin
