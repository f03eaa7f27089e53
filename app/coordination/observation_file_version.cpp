#include "app/coordination/observation_file_version.h"

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_version.h"
#include "platform/json/json_read.h"

namespace quillix {

namespace {

// Unix seconds of 2001-01-01 00:00:00 UTC.
constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;

}  // namespace

ObservationFileVersion ObservationFileVersion::read(const std::filesystem::path& file) {
  const files::FileVersion version = files::versionOf(file);
  if (!version.exists) return {};
  if (!version.regularFile) fail(InputDataError::invalidRecord);
  return {true, version.inode, version.size,
          static_cast<double>(version.modifiedSeconds - referenceDateUnixSeconds) +
              static_cast<double>(version.modifiedNanoseconds) / 1e9};
}

json::Value ObservationFileVersion::toJson() const {
  json::Value value = {{"exists", exists}, {"inode", inode}, {"size", size}};
  if (modified) value["modified"] = *modified;
  return value;
}

ObservationFileVersion ObservationFileVersion::fromJson(const json::Value& value) {
  json::asObject(value);
  return {json::read<bool>(value, "exists"), json::read<std::uint64_t>(value, "inode"),
          json::read<std::uint64_t>(value, "size"), json::readIfPresent<double>(value, "modified")};
}

}  // namespace quillix
