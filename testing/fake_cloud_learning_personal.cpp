#include "platform/json/json_read.h"
#include "testing/fake_cloud_learning.h"
#include "testing/learning_sync_fixtures.h"

namespace quillix::testing {
namespace {

// A valid record of its own entry, for pages padded past their limit.
CloudPersonalRecord paddingRecord(unsigned n) {
  PersonalLexiconSync::Record record;
  record.entry.id = encoding::Uuid::random();
  record.entry.text = "padding" + std::to_string(n);
  record.entry.trigger = "pad";
  record.revision = {1, record.entry.id.text()};
  record.created = record.revision;
  return CloudPersonalRecord(record.entry.id.text(), record);
}

}  // namespace

void FakeCloudLearning::setPersonalFault(PersonalFault fault) {
  std::lock_guard guard(lock_);
  personalFault_ = fault;
}

std::vector<CloudPersonalRecord> FakeCloudLearning::personalRecords(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  std::vector<CloudPersonalRecord> records;
  for (const auto& [id, stored] : groups_.at(group).personal) records.push_back(stored.record);
  return records;
}

std::uint64_t FakeCloudLearning::personalVersion(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  return groups_.at(group).personalVersion;
}

Reply FakeCloudLearning::putPersonal(const json::Value& body, GroupState& group) {
  std::vector<CloudPersonalRecord> records;
  for (const json::Value& record : json::asArray(json::member(body, "records"))) {
    records.push_back(CloudPersonalRecord::fromJson(record));
  }
  if (personalFault_ == PersonalFault::lastNotApplied && !records.empty()) records.pop_back();
  std::int64_t applied = 0;
  for (const CloudPersonalRecord& record : records) {
    const auto held = group.personal.find(record.id);
    if (held != group.personal.end() && !(held->second.record.revision < record.revision)) continue;
    group.personal.insert_or_assign(record.id, StoredPersonal{record, ++group.personalVersion});
    ++applied;
  }
  CloudPersonalPutResult answer{true, applied, group.personalVersion};
  switch (personalFault_) {
    case PersonalFault::refused:
      answer = {false, 0, group.personalVersion};
      break;
    case PersonalFault::overApplied:
      answer.applied = std::int64_t(records.size()) + 1;
      break;
    case PersonalFault::negativeApplied:
      answer.applied = -1;
      break;
    default:
      break;
  }
  return result(8, toJson(answer));
}

Reply FakeCloudLearning::pullPersonal(const json::Value& body, const GroupState& group) {
  const auto after = json::read<std::uint64_t>(body, "after_version");
  const auto limit = json::read<std::int64_t>(body, "limit");
  std::map<std::uint64_t, const CloudPersonalRecord*> later;
  for (const auto& [id, stored] : group.personal) {
    if (stored.version > after) later.emplace(stored.version, &stored.record);
  }
  CloudPersonalPage page{{}, after, group.personalVersion, false};
  for (const auto& [version, record] : later) {
    if (std::int64_t(page.records.size()) == limit) {
      page.hasMore = true;
      break;
    }
    page.records.push_back(*record);
    page.nextVersion = version;
  }
  switch (personalFault_) {
    case PersonalFault::tooManyRecords:
      while (page.records.size() <= 256) page.records.push_back(paddingRecord(unsigned(page.records.size())));
      break;
    case PersonalFault::nextBelowAfter:
      page.nextVersion = after - 1;
      break;
    case PersonalFault::finishedBeforeNext:
      page.hasMore = false;
      page.version = page.nextVersion - 1;
      break;
    case PersonalFault::unfinishedBeforeNext:
      page.hasMore = true;
      page.version = page.nextVersion - 1;
      break;
    case PersonalFault::stuck:
      page.hasMore = true;
      page.nextVersion = after;
      break;
    case PersonalFault::lowerCaseId:
      page.records.at(0).id = lowerCased(page.records.at(0).id);
      break;
    case PersonalFault::idNotUuid:
      page.records.at(0).id = "not-a-uuid";
      break;
    case PersonalFault::idOfOtherEntry:
      page.records.at(0).id = encoding::Uuid::random().text();
      break;
    default:
      break;
  }
  return result(9, toJson(page));
}

}  // namespace quillix::testing
