#include "app/coordination/recency/apple_recency_bridge.h"

#include <system_error>

#include "app/coordination/learning_lock.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "kit/learning/recency/recent_learning_clock.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"
#include "platform/json/json_error.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

AppleRecencyBridge::Anchor anchorFrom(const json::Value& value) {
  json::asObject(value);
  return {json::read<double>(value, "unixSeconds"), json::read<double>(value, "uptime"),
          json::read<std::string>(value, "boot")};
}

// A file of another format is refused as it stands, never taken for damage.
void requireKnownFormat(const json::Value& value) {
  const json::Value* version = value.is_object() ? json::findMember(value, "version") : nullptr;
  if (version != nullptr && version->is_number_integer() &&
      !(version->is_number_unsigned() && version->get<std::uint64_t>() == AppleRecencyBridge::formatVersion)) {
    fail(InputDataError::incompatibleSchema);
  }
}

// The stored text, holding only the members read.
json::Value parsed(ByteView bytes) {
  return json::parseMembers(bytes, {"version", "group", "epoch", "referenceDay", "windowDays", "archive", "anchor"});
}

AppleRecencyBridge::State stateFrom(const json::Value& value) {
  requireKnownFormat(value);
  json::asObject(value);
  AppleRecencyBridge::State state;
  state.version = json::read<std::int64_t>(value, "version");
  state.group = json::read<encoding::Uuid>(value, "group");
  state.epoch = json::read<std::uint64_t>(value, "epoch");
  state.referenceDay = json::read<std::int64_t>(value, "referenceDay");
  state.windowDays = json::read<std::int64_t>(value, "windowDays");
  state.archive = json::readIfPresent<Bytes>(value, "archive");
  if (const json::Value* anchor = json::findMember(value, "anchor")) state.anchor = anchorFrom(*anchor);
  const RecentLearningPolicy policy = state.policy();
  if (state.archive) RecentLearningModel(LearningCapacityProfiles::expanded10000()).merge(*state.archive, policy);
  return state;
}

// An empty "expanded-10000" model holding `archives` in turn, exported.
Bytes mergedArchive(std::initializer_list<const Bytes*> archives, const RecentLearningPolicy& policy) {
  RecentLearningModel model(LearningCapacityProfiles::expanded10000());
  for (const Bytes* archive : archives) {
    if (archive != nullptr) model.merge(*archive, policy);
  }
  return model.exported(policy);
}

// The same state, its anchor dropped. Built field by field: moving a state
// whose anchor was reset in place trips a false uninitialised warning.
AppleRecencyBridge::State withoutAnchor(const AppleRecencyBridge::State& state) {
  AppleRecencyBridge::State next = state;
  next.anchor.reset();
  return next;
}

}  // namespace

json::Value AppleRecencyBridge::State::toJson() const {
  json::Value value = json::Value::object();
  value["version"] = version;
  value["group"] = group.text();
  value["epoch"] = epoch;
  value["referenceDay"] = referenceDay;
  value["windowDays"] = windowDays;
  if (archive) value["archive"] = encoding::base64(*archive);
  if (anchor) value["anchor"] = {{"unixSeconds", anchor->unixSeconds}, {"uptime", anchor->uptime}, {"boot", anchor->boot}};
  return value;
}

std::optional<std::string> AppleRecencyBridge::bootSession(const Clock& clock) {
  std::string session = clock.bootSession();
  if (session.empty()) return std::nullopt;
  return session;
}

AppleRecencyBridge::State AppleRecencyBridge::validated(ByteView bytes) { return stateFrom(parsed(bytes)); }

AppleRecencyBridge::AppleRecencyBridge(fs::path directory, const Clock& clock)
    : directory_(std::move(directory)), epoch_(directory_), clock_(&clock) {}

void AppleRecencyBridge::requireCurrentEpoch() const { epoch_.requireCurrent(); }

std::optional<files::FileVersion> AppleRecencyBridge::version() const {
  files::FileVersion version = files::versionOf(file());
  if (!version.exists) return std::nullopt;
  return version;
}

std::optional<AppleRecencyBridge::State> AppleRecencyBridge::readState(Damage damage) const {
  requireCurrentEpoch();
  std::optional<Bytes> bytes;
  try {
    const std::optional<files::FileVersion> current = version();
    if (!current) return std::nullopt;
    if (!current->regularFile) fail(files::FileError::notRegularFile);
    if (current->size > byteLimit) fail(InputDataError::oversized);
    bytes = files::read(file(), byteLimit);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() != files::FileError::oversized) throw;
    if (damage == Damage::replace) return std::nullopt;
    fail(InputDataError::oversized);
  } catch (const Failure<InputDataError>&) {
    if (damage == Damage::replace) return std::nullopt;
    throw;
  }
  if (damage == Damage::refuse) return validated(*bytes);
  json::Value value;
  try {
    value = parsed(*bytes);
  } catch (const Failure<json::JsonError>&) {
    return std::nullopt;
  }
  requireKnownFormat(value);
  try {
    return stateFrom(value);
  } catch (const Failure<InputDataError>&) {
    return std::nullopt;
  } catch (const Failure<json::JsonError>&) {
    return std::nullopt;
  }
}

std::optional<AppleRecencyBridge::State> AppleRecencyBridge::read() const { return readState(Damage::refuse); }

std::optional<Bytes> AppleRecencyBridge::archive(const encoding::Uuid& group, std::uint64_t epoch) const {
  std::optional<State> state = read();
  if (!state) return std::nullopt;
  if (state->group != group || state->epoch != epoch) fail(InputDataError::invalidRecord);
  return state->archive;
}

void AppleRecencyBridge::update(const Validating& validating, Damage damage, const Body& body) const {
  requireCurrentEpoch();
  if (!validating()) fail(SnapshotStoreError::busy);
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(file(), error))) {
    // Never read through, a link would refuse every change for good.
    const files::FileLock lock = takeLearningLock(directory_ / lockName);
    files::setAsideLink(file());
  }
  const std::optional<files::FileVersion> first = version();
  std::optional<State> state = readState(damage);
  if (version() != first) fail(SnapshotStoreError::busy);

  std::optional<State> next = body(state);
  if (!next) return;
  const std::string text = json::write(next->toJson());
  if (text.size() > byteLimit) fail(InputDataError::oversized);

  requireCurrentEpoch();
  if (!validating()) fail(SnapshotStoreError::busy);
  files::createPrivateFolder(directory_);
  const files::FileLock lock = takeLearningLock(directory_ / lockName);
  requireCurrentEpoch();
  if (!validating()) fail(SnapshotStoreError::busy);
  if (version() != first) fail(SnapshotStoreError::busy);
  files::writeAtomically(file(), bytesOf(text));
}

bool AppleRecencyBridge::mergeIfCurrent(ByteView archive, const encoding::Uuid& group, std::uint64_t epoch,
                                        const Validating& validating) const {
  requireCurrentEpoch();
  if (!version()) return false;
  const Bytes incoming(archive.begin(), archive.end());
  bool merged = false;
  update(validating, Damage::refuse, [&](const std::optional<State>& state) -> std::optional<State> {
    if (!state || state->group != group || state->epoch != epoch) return std::nullopt;
    std::optional<State> next = state;
    next->archive = mergedArchive({state->archive ? &*state->archive : nullptr, &incoming}, state->policy());
    merged = true;
    return next;
  });
  return merged;
}

void AppleRecencyBridge::acceptAuthenticated(const encoding::Uuid& group, std::uint64_t epoch,
                                             const RecentLearningPolicy& policy, double unixSeconds,
                                             double uptime) const {
  const std::optional<std::string> boot = bootSession(*clock_);
  if (!boot) fail(InputDataError::invalidRecord);
  RecentLearningClock(unixSeconds, uptime, *boot);
  update([] { return true; }, Damage::replace, [&](const std::optional<State>& state) -> std::optional<State> {
    const bool sameGroup = state && state->group == group;
    if (sameGroup && (policy.referenceDay() < state->referenceDay || epoch < state->epoch)) {
      fail(InputDataError::invalidRecord);
    }
    const Bytes* kept = sameGroup && state->archive ? &*state->archive : nullptr;
    State next;
    next.group = group;
    next.epoch = epoch;
    next.referenceDay = policy.referenceDay();
    next.windowDays = policy.windowDays();
    next.archive = mergedArchive({kept}, policy);
    next.anchor = Anchor{unixSeconds, uptime, *boot};
    return next;
  });
}

void AppleRecencyBridge::suspend() const {
  update([] { return true; }, Damage::refuse, [](const std::optional<State>& state) -> std::optional<State> {
    if (!state || !state->anchor) return std::nullopt;
    return withoutAnchor(*state);
  });
}

}  // namespace quillix
