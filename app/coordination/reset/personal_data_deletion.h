#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quillix::personal_data {

// What a local deletion removes from a storage folder, in this order, and
// then every "Checkpoint-" folder named by a UUID. The copies that learning
// set aside when it could not read a file hold the same personal data.
inline constexpr std::array<std::string_view, 24> localEntries = {
    "Rime",
    "nine-choice-memory-v1.json",
    "nine-choice-memory-v2.json",
    "nine-choice-memory-v3.json",
    "nine-choice-memory-v4.json",
    "learning-checkpoint-v1.json",
    "learning-import-pending-v1.json",
    "learning-runtime-v2.json",
    "learning-runtime-v2.invalid.json",
    "hidden-native-maintenance-v1.txt",
    "learning-native-phase-v2.txt",
    "learning-native-phase-v2.invalid.txt",
    "learning-recency-v2.json",
    "learning-recency-anchor-v2.json",
    "cloud-learning-replica-v1.json",
    "cloud-learning-components-v1.json",
    "cloud-learning-ranking-v1.json",
    "CloudLearningProducers",
    "local-replica-id.txt",
    "local-replica-id.invalid.txt",
    "Shared",
    "personal-lexicon-v1.json",
    "personal-replica-id.txt",
    "symbol-usage-v1.json",
};

// What the removal of shared data takes from one folder, in this order.
inline constexpr std::array<std::string_view, 11> sharedEntries = {
    "personal-lexicon-v1.json",
    "personal-replica-id.txt",
    "learning-v1.json",
    "learning-recency-v2.json",
    "learning-recency-anchor-v2.json",
    "cloud-learning-replica-v1.json",
    "cloud-learning-components-v1.json",
    "cloud-learning-ranking-v1.json",
    "CloudLearningProducers",
    "clipboard-cache-v1.json",
    "ClipboardOnce",
};

inline constexpr std::string_view checkpointPrefix = "Checkpoint-";

// Removes one entry, a folder with all it holds. Nothing there is nothing to
// do; a symbolic link throws Failure<InputDataError>(invalidRecord) and stays;
// any other failure to look at or remove it throws Failure<FileError>. Links
// inside a folder are removed, never followed.
void remove(const std::filesystem::path& entry);

// The local entries of `base` in order, then its checkpoint folders. The
// shared folder "Shared" is emptied but for its epoch file, into which
// `epoch` is written, so a guard of that folder never sees its epoch vanish.
// The first failure ends the deletion with its error.
void removeLocalEntries(const std::filesystem::path& base, std::string_view epoch);

// The archive purge under `folder`, then the shared entries of `folder` in
// order; the first failure ends it with its error.
void removeSharedData(const std::filesystem::path& folder,
                      const std::function<void(const std::filesystem::path&)>& purgeArchive);

}  // namespace quillix::personal_data
