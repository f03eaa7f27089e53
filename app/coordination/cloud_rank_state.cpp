#include "app/coordination/cloud_rank_state.h"

#include <algorithm>

#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

std::optional<AppleCloudLearningRankState> stored(const std::filesystem::path& file) {
  try {
    return AppleCloudLearningRankState::fromJson(
        json::parseMembers(files::read(file, AppleCloudLearningRankState::byteLimit),
                           {"version", "group", "membershipEpoch", "personalEpoch", "modelVersion", "expiresAt", "projection"}));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool allowed(const std::optional<defaults::Defaults>& preferences) {
  return preferences && preferences->boolean("learning-sharing-enabled") == true &&
         preferences->boolean("cloud-learning-enabled") == true;
}

}  // namespace

AppleCloudLearningRankState AppleCloudLearningRankState::fromJson(const json::Value& value) {
  return {json::read<std::int64_t>(value, "version"),
          json::read<encoding::Uuid>(value, "group"),
          json::read<std::uint64_t>(value, "membershipEpoch"),
          json::read<std::string>(value, "personalEpoch"),
          json::read<std::uint64_t>(value, "modelVersion"),
          json::read<std::uint64_t>(value, "expiresAt"),
          CloudLearningRankProjection::fromJson(json::member(value, "projection"))};
}

json::Value AppleCloudLearningRankState::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"membershipEpoch", membershipEpoch},
          {"personalEpoch", personalEpoch},
          {"modelVersion", modelVersion},
          {"expiresAt", expiresAt},
          {"projection", projection.toJson()}};
}

void AppleCloudLearningRankState::publish(const CloudLearningComponentMigration& migration,
                                          std::uint64_t membershipEpoch, const std::filesystem::path& directory,
                                          std::uint64_t now, const std::function<void()>& beforeEpochCheck) {
  if (!migration.ready()) return;
  const PersonalDataEpoch epoch(directory);
  const AppleCloudLearningRankState state{2,
                                          migration.model().group(),
                                          membershipEpoch,
                                          PersonalDataReset::generation(),
                                          migration.model().modelVersion(),
                                          now + lifetime,
                                          CloudLearningRankProjection(migration)};
  if (beforeEpochCheck) beforeEpochCheck();
  epoch.requireCurrent();
  const std::string text = json::write(state.toJson());
  if (text.size() > byteLimit) fail(InputDataError::oversized);
  files::writeAtomically(directory / fileName, viewOf(text));
}

std::optional<AppleCloudLearningRankState> AppleCloudLearningRankState::read(
    const std::filesystem::path& directory, const std::optional<encoding::Uuid>& group,
    const std::optional<std::uint64_t>& epoch, const std::optional<defaults::Defaults>& preferences,
    const Clock& clock) {
  if (!allowed(preferences) || !group || !epoch) return std::nullopt;
  std::optional<AppleCloudLearningRankState> state = stored(directory / fileName);
  if (!state || state->version != 2 || state->group != *group || state->membershipEpoch != *epoch) {
    return std::nullopt;
  }
  if (state->personalEpoch != PersonalDataReset::generation()) return std::nullopt;
  if (clock.now() >= state->expiresAt) return std::nullopt;
  const auto rows = LearningCapacityProfiles::expanded10000().modelTermRows();
  if (state->projection.weights().size() > std::size_t(rows) ||
      state->projection.represented().size() > mostRepresented) {
    return std::nullopt;
  }
  return state;
}

RecencyCoordinator::Snapshot AppleCloudLearningRankState::snapshot(const encoding::Uuid& producer,
                                                                   const LearningModel::Entries& entries,
                                                                   double uptime, const Clock& clock) const {
  std::vector<LearningEntry> current;
  current.reserve(entries.size());
  for (const auto& [id, entry] : entries) current.push_back(entry);
  try {
    const std::map<std::string, double> scores = projection.scores({{producer, std::move(current)}});
    const double remaining = std::max(double(expiresAt) - clock.wallTime(), 0.0);
    return {{scores.begin(), scores.end()}, true, uptime + remaining};
  } catch (const std::exception&) {
    return RecencyCoordinator::Snapshot::empty();
  }
}

}  // namespace quillix
