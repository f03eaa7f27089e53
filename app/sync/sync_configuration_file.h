#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/sync/sync_configuration.h"
#include "platform/defaults/defaults.h"

namespace quillix::sync {

inline constexpr const char* kConfigurationFileName = "session-config-v1.json";
// Well above the largest nested record (a challenge, at most 2 MiB).
inline constexpr std::size_t kConfigurationByteLimit = 4 * 1024 * 1024;

// The stored configuration, or the default one when there is no file. A file
// over the limit, unreadable or failing to decode throws; nothing is ever
// half-loaded or silently replaced by the default.
SyncConfiguration loadConfiguration(const std::filesystem::path& file);

// Encodes first (an error writes nothing), replaces the file atomically at
// 0600, then mirrors the sharing switches into the app-group suite, all or
// nothing: when the mirror fails, the file and the mirrored values are put
// back as they were before the failure is thrown, the caller restores its
// copy and its next successful save writes both again.
void saveConfiguration(const SyncConfiguration& configuration, const std::filesystem::path& file,
                       defaults::Defaults& appGroup);

// The sharing switches as other processes read them from the app group.
void mirrorSharing(const SyncConfiguration& configuration, defaults::Defaults& appGroup);

// The app-group values that mirrorSharing writes, as they are (nothing for
// an absent key), and putting them back, as far as the suite can be written.
using MirroredValues = std::vector<std::pair<std::string, std::optional<defaults::DefaultsValue>>>;
MirroredValues mirroredValues(const defaults::Defaults& appGroup);
void restoreMirrored(const MirroredValues& values, defaults::Defaults& appGroup) noexcept;

}  // namespace quillix::sync
