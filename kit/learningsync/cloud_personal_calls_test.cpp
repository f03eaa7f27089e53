#include "kit/learningsync/cloud_personal_calls.h"

#include <gtest/gtest.h>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_request.h"
#include "kit/learning/input_data_error.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;
using PersonalFault = testing::FakeCloudLearning::PersonalFault;

CloudPersonalRecord wireRecord(unsigned id, std::string trigger = "ab", std::string text = "词") {
  const std::string device = uuidOf(0x101).text();
  const PersonalLexiconSync::Record record{
      testing::wordEntry(id, std::move(trigger), std::move(text)), false, {2, device}, {1, device}};
  return CloudPersonalRecord(uuidOf(id).text(), record);
}

std::vector<CloudPersonalRecord> wireRecords(unsigned count, unsigned first = 1) {
  std::vector<CloudPersonalRecord> records;
  for (unsigned id = first; id < first + count; ++id) records.push_back(wireRecord(id));
  return records;
}

class CloudPersonalCallsTest : public testing::CloudLearningFixture {
 protected:
  CloudPersonalPutResult put(const std::vector<CloudPersonalRecord>& records, std::uint64_t generation = kGeneration) {
    return putPersonal(client, records, generation, kConsentVersion, installation, group, self, kNow);
  }
  CloudPersonalPage pull(std::uint64_t after, std::uint64_t generation = kGeneration) {
    return pullPersonal(client, after, generation, kConsentVersion, installation, group, self, kNow);
  }
  // Every page from `after` on, as the sync pass pages them.
  std::vector<CloudPersonalRecord> pullAll(std::uint64_t after = 0) {
    std::vector<CloudPersonalRecord> records;
    for (bool more = true; more;) {
      const CloudPersonalPage page = pull(after);
      records.insert(records.end(), page.records.begin(), page.records.end());
      after = page.nextVersion;
      more = page.hasMore;
    }
    return records;
  }
};

TEST_F(CloudPersonalCallsTest, UploadArgumentsAreCheckedBeforeAnythingIsSent) {
  const struct {
    const char* name;
    std::size_t count;
    std::uint64_t generation;
  } refused[] = {{"none", 0, kGeneration}, {"257 records", 257, kGeneration}, {"generation 0", 1, 0}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(put(wireRecords(unsigned(c.count)), c.generation), CloudLearningError::invalid);
  }
  EXPECT_TRUE(service.calls().empty());
  EXPECT_TRUE(service.refusals().empty());

  const CloudPersonalPutResult result = put(wireRecords(256));
  EXPECT_EQ(result, (CloudPersonalPutResult{true, 256, 256}));
  EXPECT_EQ(service.personalRecords(group).size(), 256u);
}

TEST_F(CloudPersonalCallsTest, BodiesCarryTheirMembersInSortedOrderAndTheFixedLimit) {
  put({wireRecord(1, "a/b")});
  pull(0, 0);
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::string id = installation.text();
  EXPECT_EQ(calls[0].operation, 8);
  EXPECT_TRUE(calls[0].body.starts_with(R"({"consent_version":3,"generation":2,"installation_id":")" + id +
                                        R"(","records":[{"created":)"))
      << calls[0].body;
  EXPECT_NE(calls[0].body.find(R"("id":")" + uuidOf(1).text() + R"(","revision")"), std::string::npos);
  EXPECT_NE(calls[0].body.find(R"("trigger":"a/b")"), std::string::npos);
  EXPECT_EQ(calls[1].operation, 9);
  EXPECT_EQ(calls[1].body,
            R"({"after_version":0,"consent_version":3,"generation":0,"installation_id":")" + id + R"(","limit":256})");
}

TEST_F(CloudPersonalCallsTest, UploadAnswersMustBeAcceptedAndApplyNoMoreThanWasSent) {
  const struct {
    PersonalFault fault;
    bool passes;
  } cases[] = {
      {PersonalFault::none, true},
      {PersonalFault::refused, false},
      {PersonalFault::overApplied, false},
      {PersonalFault::negativeApplied, false},
  };
  unsigned next = 1;
  for (const auto& c : cases) {
    service.setPersonalFault(c.fault);
    const auto records = wireRecords(2, next);
    next += 2;
    if (c.passes) {
      EXPECT_EQ(put(records).applied, 2);
    } else {
      SCOPED_TRACE(int(c.fault));
      EXPECT_FAILURE(put(records), CloudLearningError::invalid);
    }
  }
  // Applied below the number sent still passes: the service held newer revisions.
  service.setPersonalFault(PersonalFault::none);
  EXPECT_EQ(put(wireRecords(2, 1)).applied, 0);
}

TEST_F(CloudPersonalCallsTest, DownloadAnswersAreCheckedAgainstTheVersionAskedFor) {
  put(wireRecords(3));
  const struct {
    const char* name;
    PersonalFault fault;
    std::uint64_t after;
    bool passes;
  } cases[] = {
      {"empty page at the end", PersonalFault::none, 3, true},
      {"whole page", PersonalFault::none, 0, true},
      {"next below after", PersonalFault::nextBelowAfter, 3, false},
      {"more to come, version behind", PersonalFault::unfinishedBeforeNext, 0, true},
      {"finished, version behind", PersonalFault::finishedBeforeNext, 0, false},
      {"257 records", PersonalFault::tooManyRecords, 3, false},
      {"more promised, no progress", PersonalFault::stuck, 1, false},
  };
  for (const auto& c : cases) {
    service.setPersonalFault(c.fault);
    if (c.passes) {
      EXPECT_NO_THROW(pull(c.after)) << c.name;
    } else {
      SCOPED_TRACE(c.name);
      EXPECT_FAILURE(pull(c.after), CloudLearningError::invalid);
    }
  }
  service.setPersonalFault(PersonalFault::none);
  EXPECT_EQ(pull(3), (CloudPersonalPage{{}, 3, 3, false}));
  const CloudPersonalPage whole = pull(0);
  EXPECT_EQ(whole.records, wireRecords(3));
  EXPECT_EQ(whole.nextVersion, 3u);
}

TEST_F(CloudPersonalCallsTest, DownloadedIdsMustNameTheirEntries) {
  put(wireRecords(3));
  const struct {
    PersonalFault fault;
    bool accepted;
  } cases[] = {{PersonalFault::lowerCaseId, true}, {PersonalFault::idNotUuid, false}, {PersonalFault::idOfOtherEntry, false}};
  for (const auto& c : cases) {
    service.setPersonalFault(c.fault);
    const CloudPersonalPage page = pull(0);
    if (c.accepted) {
      EXPECT_EQ(CloudPersonalProgress::incoming(page.records).records.count(uuidOf(1).text()), 1u);
    } else {
      SCOPED_TRACE(int(c.fault));
      EXPECT_FAILURE(CloudPersonalProgress::incoming(page.records), CloudLearningError::invalid);
    }
  }
}

TEST_F(CloudPersonalCallsTest, PagesOfTheLargestSetAddUpToMoreThanASetMayHold) {
  const auto records = wireRecords(4001);
  for (const auto& slice : uploadSlices(records, kGeneration, kConsentVersion, installation)) put(slice);
  const auto pulled = pullAll();
  EXPECT_EQ(pulled.size(), 4001u);
  EXPECT_FAILURE(CloudPersonalProgress::incoming(pulled), InputDataError::oversized);
}

TEST_F(CloudPersonalCallsTest, SlicesKeepEveryUploadWithinItsCountAndBodyLimits) {
  std::vector<std::size_t> sizes;
  for (const auto& slice : uploadSlices(wireRecords(600), kGeneration, kConsentVersion, installation)) {
    sizes.push_back(slice.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 88}));
  EXPECT_TRUE(uploadSlices({}, kGeneration, kConsentVersion, installation).empty());

  std::vector<CloudPersonalRecord> large;
  for (unsigned id = 1; id <= 256; ++id) large.push_back(wireRecord(id, std::string(192, 't'), std::string(2048, 'w')));
  const auto slices = uploadSlices(large, kGeneration, kConsentVersion, installation);
  EXPECT_GE(slices.size(), 2u);
  std::vector<CloudPersonalRecord> joined;
  for (const auto& slice : slices) {
    joined.insert(joined.end(), slice.begin(), slice.end());
    EXPECT_EQ(put(slice).applied, std::int64_t(slice.size()));
  }
  EXPECT_EQ(joined, large);
  for (const auto& call : service.calls()) EXPECT_LE(call.body.size(), kCloudLearningBodyLimit);
  EXPECT_TRUE(service.refusals().empty());
  EXPECT_EQ(service.personalRecords(group).size(), 256u);

  EXPECT_FAILURE(uploadSlices({wireRecord(1, "t", std::string(kCloudLearningBodyLimit, 'w'))}, kGeneration,
                              kConsentVersion, installation),
                 CloudLearningError::invalid);
}

TEST_F(CloudPersonalCallsTest, RecordsReachAnotherDeviceAndOnlyChangesGoBack) {
  const DeviceIdentity other = testing::fixedIdentity(2);
  const encoding::Uuid otherInstallation = uuidOf(0xC3);
  service.seedDevice(group, other.device(), other.signingKey().publicKey().raw(), otherInstallation);
  service.seedConsent(group, otherInstallation, {kConsentVersion, true});

  PersonalLexiconSync setA;
  for (const auto& record : wireRecords(3)) setA.records.emplace(record.id, record.record());
  CloudPersonalProgress progressA("A");
  const auto pendingA = progressA.pending(setA);
  put(pendingA);
  for (const auto& record : pendingA) progressA.acked[record.id] = CloudPersonalProgress::digest(record.record());

  const CloudPersonalPage page =
      pullPersonal(client, 0, kGeneration, kConsentVersion, otherInstallation, group, other, kNow);
  const PersonalLexiconSync setB = CloudPersonalProgress::incoming(page.records);
  EXPECT_EQ(setB, setA);
  CloudPersonalProgress progressB("B");
  for (const auto& record : page.records) {
    progressB.acked[record.entry.id.text()] = CloudPersonalProgress::digest(record.record());
  }
  progressB.pulled = page.nextVersion;
  EXPECT_TRUE(progressB.pending(setB).empty());

  EXPECT_TRUE(progressA.pending(setA).empty());
  setA.records[uuidOf(2).text()].entry.trigger = "changed";
  EXPECT_EQ(progressA.pending(setA), (std::vector<CloudPersonalRecord>{{uuidOf(2).text(), setA.records[uuidOf(2).text()]}}));
}

}  // namespace
}  // namespace quillix
