#include "app/coordination/cloud/apple_cloud_migration_seed.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/cloud/producer_folder.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/rpc/cloud_learning_reading.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/archive/record_reading.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_stream_read.h"
#include "platform/log/logger.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

// What becomes of a seed that was looked at.
enum class Verdict { accept, setAside, remove };

std::optional<Bytes> readSeedFile(const fs::path& path) {
  try {
    return files::read(path, AppleCloudMigrationSeed::fileByteLimit);
  } catch (const Failure<files::FileError>& failure) {
    switch (failure.error()) {
      case files::FileError::symbolicLink:
      case files::FileError::oversized:
      case files::FileError::notRegularFile:
        return std::nullopt;
      default:
        throw;
    }
  }
}

bool hasDistinctIds(const std::vector<LearningEntry>& entries) {
  std::unordered_set<std::string> ids;
  ids.reserve(entries.size());
  return std::all_of(entries.begin(), entries.end(),
                     [&](const LearningEntry& entry) { return ids.insert(entry.id()).second; });
}

bool digestMatches(const AppleCloudMigrationSeed& seed) {
  try {
    return CloudLearningComponents::digest(seed.producer, seed.entries) == seed.componentDigest;
  } catch (const std::exception&) {
    return false;
  }
}

bool entryAccepted(const LearningEntry& entry, const std::string& producer, const CloudLearningTextPolicy& policy) {
  try {
    entry.validate();
  } catch (const Failure<InputDataError>&) {
    return false;
  }
  return entry.counts.size() == 1 && entry.counts.begin()->first == producer && policy.allowsTerm(entry.text) &&
         isCloudLearningReading(entry.reading);
}

// The checks of the seed itself, in order, up to its publication.
// `why` names the check a seed set aside failed.
Verdict judge(const fs::path& item, const encoding::Uuid& group, const encoding::Uuid& device,
              std::string_view personalEpoch, const fs::path& shared, const CloudLearningTextPolicy& policy,
              AppleCloudMigrationSeed& seed, std::string_view& why) {
  why = "it does not read as a seed";
  const std::optional<Bytes> data = readSeedFile(item);
  if (!data) return Verdict::setAside;
  try {
    seed = AppleCloudMigrationSeed::decode(*data);
  } catch (const std::exception&) {
    return Verdict::setAside;
  }
  why = "it is addressed to another group or device";
  if (seed.version != 1 || seed.group != group || seed.device != device) return Verdict::setAside;
  if (seed.personalEpoch != personalEpoch) return Verdict::remove;
  why = "its words do not hold together";
  if (item.filename() != AppleCloudProducerSnapshot::fileName(seed.producer)) return Verdict::setAside;
  const auto rows = static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().producerTermRows());
  if (seed.entries.size() > rows || !hasDistinctIds(seed.entries) || !digestMatches(seed)) return Verdict::setAside;
  const std::string key = seed.producer.text();
  for (const LearningEntry& entry : seed.entries) {
    if (!entryAccepted(entry, key, policy)) return Verdict::setAside;
  }
  const fs::path folder = AppleCloudProducerSnapshot::folder(shared);
  const bool known = fs::exists(fs::symlink_status(folder / AppleCloudProducerSnapshot::fileName(seed.producer)));
  if (!known && fs::exists(fs::symlink_status(folder)) &&
      countProducerFiles(folder) >= AppleCloudMigrationSeed::seedPlaces) {
    why = "every place for a seeded producer is taken";
    return Verdict::setAside;
  }
  return Verdict::accept;
}

void setAside(const fs::path& item, std::string_view why) {
  fs::rename(item, fs::path(item).concat(AppleCloudMigrationSeed::rejectedSuffix));
  static const logging::Logger log(QUILLIX_APP_ID_PREFIX ".sync", "cloud-learning");
  log.write(logging::LogLevel::error,
            "migration seed " + item.filename().string() + " set aside: " + std::string(why));
}

}  // namespace

AppleCloudMigrationSeed AppleCloudMigrationSeed::decode(ByteView data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return json::decodeStrictly(text, [](json::Reader& reader) {
    AppleCloudMigrationSeed seed;
    json::Field fields[] = {
        {"version", [&] { seed.version = json::next<std::int64_t>(reader); }, {}},
        {"group", [&] { seed.group = json::next<encoding::Uuid>(reader); }, {}},
        {"device", [&] { seed.device = json::next<encoding::Uuid>(reader); }, {}},
        {"producer", [&] { seed.producer = json::next<encoding::Uuid>(reader); }, {}},
        {"personalEpoch", [&] { seed.personalEpoch = json::next<std::string>(reader); }, {}},
        {"componentDigest", [&] { seed.componentDigest = json::next<std::string>(reader); }, {}},
        {"entries",
         [&] { json::readArray(reader, [&] { seed.entries.push_back(readLearningEntry(reader)); }); },
         {}},
    };
    json::readFields(reader, fields);
    for (json::Field& field : fields) field.member.require();
    return seed;
  });
}

Bytes AppleCloudMigrationSeed::encode() const {
  json::Value object = {{"version", version},
                        {"group", group.text()},
                        {"device", device.text()},
                        {"producer", producer.text()},
                        {"personalEpoch", personalEpoch},
                        {"componentDigest", componentDigest}};
  object["entries"] = json::Value::array();
  for (const LearningEntry& entry : entries) object["entries"].push_back(toJson(entry));
  return bytesOf(json::write(object));
}

std::int64_t AppleCloudMigrationSeed::consume(const fs::path& inbox, const encoding::Uuid& group,
                                              const encoding::Uuid& device, std::string_view personalEpoch,
                                              const fs::path& shared, const CloudLearningTextPolicy& policy,
                                              const AfterPublication& afterPublication) {
  // A stale pass touches nothing.
  if (personalEpoch != PersonalDataReset::generation()) fail(InputDataError::invalidRecord);
  const fs::file_status status = fs::symlink_status(inbox);
  if (!fs::exists(status)) return 0;
  if (fs::is_symlink(status)) fail(InputDataError::invalidRecord);

  std::vector<fs::path> items;
  for (const fs::directory_entry& item : fs::directory_iterator(inbox)) {
    if (item.path().extension() == ".json") items.push_back(item.path());
  }
  std::sort(items.begin(), items.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  if (items.size() > seedsPerCall) items.resize(seedsPerCall);

  std::int64_t total = 0;
  for (const fs::path& item : items) {
    AppleCloudMigrationSeed seed;
    std::string_view why;
    Verdict verdict = judge(item, group, device, personalEpoch, shared, policy, seed, why);
    if (verdict == Verdict::accept) {
      const PersonalDataEpoch epoch(shared);
      epoch.requireCurrent();
      try {
        AppleCloudProducerSnapshot::publish(seed.entries, seed.producer, shared, false);
      } catch (const Failure<InputDataError>& failure) {
        if (failure.error() != InputDataError::oversized) throw;
        verdict = Verdict::setAside;
        why = "its words do not fit beside the producer's own";
      }
      if (verdict == Verdict::accept) {
        if (afterPublication) afterPublication();
        epoch.requireCurrent();
      }
    }
    switch (verdict) {
      case Verdict::accept:
        fs::remove(item);
        total += static_cast<std::int64_t>(seed.entries.size());
        break;
      case Verdict::setAside:
        setAside(item, why);
        break;
      case Verdict::remove:
        fs::remove(item);
        break;
    }
  }
  return total;
}

std::size_t AppleCloudMigrationSeed::setAsideCount(const fs::path& inbox) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(inbox, error)) || !fs::is_directory(inbox, error)) return 0;
  std::size_t count = 0;
  for (const fs::directory_entry& item : fs::directory_iterator(inbox, error)) {
    if (item.path().filename().string().ends_with(std::string(".json") + std::string(rejectedSuffix))) ++count;
  }
  return count;
}

}  // namespace quillix
