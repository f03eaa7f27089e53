#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// A one-shot file, dropped into the inbox "CloudMigrationSeeds" from outside
// this program, that hands one producer's complete word list to cloud
// learning: addressed to one device, group and personal epoch, and carrying
// the component digest of exactly its words. It is named after its
// producer: the upper-case UUID text + ".json".
struct AppleCloudMigrationSeed {
  static constexpr std::string_view inboxName = "CloudMigrationSeeds";
  static constexpr std::size_t fileByteLimit = 4'194'304;
  // Seeds looked at in one call; the rest wait for the next.
  static constexpr std::size_t seedsPerCall = 8;
  // Snapshot files that seeds may fill, so one place stays for this
  // device's own replica.
  static constexpr std::size_t seedPlaces = 7;
  // Added to the name of a seed that failed a check of its own.
  static constexpr std::string_view rejectedSuffix = ".rejected";

  // Runs between a seed's publication and the epoch check after it: where a
  // test resets personal data.
  using AfterPublication = std::function<void()>;

  std::int64_t version = 1;
  encoding::Uuid group;
  encoding::Uuid device;
  encoding::Uuid producer;
  std::string personalEpoch;
  std::string componentDigest;
  std::vector<LearningEntry> entries;

  // Every member required; the JSON reader's errors pass through.
  static AppleCloudMigrationSeed decode(ByteView data);
  Bytes encode() const;

  // Publishes the accepted seeds of `inbox` (at most eight per call, in byte
  // order of their names) as their producers' snapshots in `shared` and
  // deletes them; answers the number of entries they held. A seed that fails
  // a check of its own or finds no free place is renamed aside with
  // ".rejected", written to the log, and the call goes on; one of another
  // personal epoch is deleted. A caller whose epoch is no
  // longer current gets Failure<InputDataError>(invalidRecord) and nothing
  // changes; a held producer lock (busy), an epoch change during a
  // publication (invalidRecord), a stored snapshot that cannot be merged and
  // file system errors end the call and leave that seed and those after it.
  static std::int64_t consume(const std::filesystem::path& inbox, const encoding::Uuid& group,
                              const encoding::Uuid& device, std::string_view personalEpoch,
                              const std::filesystem::path& shared, const CloudLearningTextPolicy& policy,
                              const AfterPublication& afterPublication = nullptr);
  // The seeds of `inbox` that were set aside and still lie there.
  static std::size_t setAsideCount(const std::filesystem::path& inbox);
};

}  // namespace quillix
