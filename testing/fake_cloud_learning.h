#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_records.h"
#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "kit/cloud/rpc/cloud_learning_event.h"
#include "kit/learningsync/cloud_personal_records.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "testing/loopback_https_server.h"

namespace quillix {
class CloudLearningRequest;
}

namespace quillix::testing {

// The group server's cloud learning service on a loopback server, with state
// the tests seed and read. Every signed request is checked and a failing one
// refused with 403 and a failure body naming why. Operations 1–9 keep state
// per group and installation. Each group keeps a shared model whose versions
// the test drives, one change per version; pulls are answered from it unless
// a page was queued for their version.
class FakeCloudLearning {
 public:
  struct Group {
    bool enabled = true;
    std::uint64_t policyVersion = 1;
    std::uint64_t generation = 1;
    std::uint64_t modelVersion = 0;
    std::string algorithmVersion = "bounded-confirmed-decay-v1";
  };
  struct Consent {
    std::uint64_t version = 0;
    bool enabled = false;
  };
  // One verified request: its operation and body as sent.
  struct Call {
    std::uint8_t operation = 0;
    std::string body;
  };

  // Serves POST {basePath}/v1/learning/rpc ("" for an endpoint without a path).
  explicit FakeCloudLearning(LoopbackHttpsServer& server, std::string basePath = "");

  void seedGroup(const encoding::Uuid& group, Group state);
  // A device of the group that may sign requests, and the installation it runs.
  void seedDevice(const encoding::Uuid& group, const encoding::Uuid& device, Bytes signingPublic,
                  const encoding::Uuid& installation);
  void seedConsent(const encoding::Uuid& group, const encoding::Uuid& installation, Consent consent);
  // The clock against which "issuedAt" is checked, within 300 s.
  void setClock(std::uint64_t now);

  // Ingest refuses this event with this reason.
  void rejectEvent(const encoding::Uuid& event, std::string reason);
  // Pull answers a request from `fromVersion` with this result, once.
  void queuePage(const encoding::Uuid& group, std::uint64_t fromVersion, json::Value result);
  // Ways the pages served from the model can be spoiled, for every page
  // until the fault is cleared with `none`. Unless the fault is about the
  // hash, the page's hash is the right one for what it carries.
  enum class PageFault {
    none,
    otherModelHash,       // the hash of the same terms under another generation
    upperCaseHash,        // the right hash in upper case
    otherFromVersion,     // "from_version" one above the asked one
    servedTwice,          // the next page, and then once more for the pull after it
    lowerTermGeneration,  // the first upsert's term generation one lower
    overweight,           // the first upsert weighs 200,001
    layoutNotShared,      // the first upsert of the "pinyin26" layout
    twoWatermarksForOne,  // the first watermark twice
    watermarkAhead,       // the first watermark one above its installation's received sequence
    otherProducerDigest,  // the first producer watermark with another digest
  };
  void setPageFault(PageFault fault);

  // Changes of the model, each one version: a term added or changed, a term
  // removed at a generation, one installation's watermark moved (set whole,
  // by device and installation), the producer watermarks set.
  void putTerm(const encoding::Uuid& group, CloudLearningTerm term);
  void removeTerm(const encoding::Uuid& group, CloudLearningTombstone tombstone);
  void moveWatermark(const encoding::Uuid& group, CloudLearningWatermark watermark);
  void setProducerWatermarks(const encoding::Uuid& group,
                             std::optional<std::vector<CloudLearningProducerWatermark>> producers);
  // A new generation with an empty model at version 0.
  void bumpGeneration(const encoding::Uuid& group);
  // The hash of the model at its current version.
  std::string modelHash(const encoding::Uuid& group) const;
  // The events ingest accepted, in order, for the test to fold into the model.
  std::vector<CloudLearningEvent> acceptedEvents(const encoding::Uuid& group) const;

  // Components (operations 6 and 7), per producer: a revision (0 while none
  // exists), records merged as the migration merges them, and the digest.
  // A publication answered before gets its receipt again.
  enum class ComponentFault {
    none,
    otherPublication,        // a receipt for another publication id
    otherGeneration,         // a receipt under another generation
    wrongDigest,             // a receipt digest of other records
    negativeChanges,         // changed_records -1
    tooManyChanges,          // changed_records one more than were sent
    shortDigest,             // a 63-character receipt digest
    existsAtRevision0,       // a snapshot that exists at revision 0
    absentWithARecord,       // a snapshot that does not exist but has a record
    oversizedSnapshot,       // a snapshot of 10,001 records
    otherProducer,           // a snapshot of another producer
    tamperedSnapshotDigest,  // a snapshot whose digest is not its records'
  };
  void setComponentFault(ComponentFault fault);
  // Publications carrying a record of this entry id are refused with this
  // status and failure code.
  void refuseRecord(std::string entryID, int status, std::string code);
  // The service already holds the producer's component: these records at this revision.
  void seedComponent(const encoding::Uuid& group, const encoding::Uuid& producer, std::uint64_t revision,
                     const std::vector<LearningEntry>& records);
  // The model now includes the producer's current revision: the pages after
  // this new version carry its producer watermark.
  void includeComponent(const encoding::Uuid& group, const encoding::Uuid& producer);
  // The service's records of a producer's component, and its revision.
  std::vector<LearningEntry> componentRecords(const encoding::Uuid& group, const encoding::Uuid& producer) const;
  std::uint64_t componentRevision(const encoding::Uuid& group, const encoding::Uuid& producer) const;

  // Personal records (operations 8 and 9), per group: each record by its id
  // with the version at which it was last stored; an upload stores a record
  // the group lacks or holds at an older revision, at the group's next
  // version. Faults spoil the answers until cleared with `none`.
  enum class PersonalFault {
    none,
    refused,              // accepted false, applied 0
    overApplied,          // applied one more than were sent
    negativeApplied,      // applied -1
    lastNotApplied,       // the last record of an upload not stored, applied one fewer
    tooManyRecords,       // a page of 257 valid records
    nextBelowAfter,       // next_version one below after_version
    finishedBeforeNext,   // has_more false, version one below next_version
    unfinishedBeforeNext, // has_more true, version one below next_version
    stuck,                // has_more true, next_version equal to after_version
    lowerCaseId,          // the first record's id in lower case
    idNotUuid,            // the first record's id not UUID text
    idOfOtherEntry,       // the first record's id another entry's UUID
  };
  void setPersonalFault(PersonalFault fault);
  std::vector<CloudPersonalRecord> personalRecords(const encoding::Uuid& group) const;
  std::uint64_t personalVersion(const encoding::Uuid& group) const;

  // Changes every answer envelope before it is sent (hostile answers).
  void tamper(std::function<void(json::Value& envelope)> change);

  Group group(const encoding::Uuid& group) const;
  std::optional<Consent> consent(const encoding::Uuid& group, const encoding::Uuid& installation) const;
  std::uint64_t receivedDeviceSeq(const encoding::Uuid& group, const encoding::Uuid& installation) const;
  std::vector<Call> calls() const;
  // Why requests were refused, in order: the codes of the failure bodies.
  std::vector<std::string> refusals() const;

  std::string rpcPattern() const { return basePath_ + "/v1/learning/rpc"; }

  static constexpr std::uint64_t kClockWindow = 300;

 private:
  struct Installation {
    std::optional<Consent> consent;
    std::uint64_t receivedDeviceSeq = 0;
  };
  struct Model {
    std::map<std::string, CloudLearningTerm> live;
    std::map<std::string, CloudLearningTombstone> removed;
    std::vector<CloudLearningWatermark> watermarks;
    std::optional<std::vector<CloudLearningProducerWatermark>> producers;
  };
  // The model at one version and the term key whose change made it.
  struct Version {
    Model model;
    std::optional<std::string> changedKey;
  };
  struct Component {
    std::uint64_t revision = 0;
    std::map<std::string, LearningEntry> records;
    std::map<encoding::Uuid, json::Value> receipts;  // by publication id
  };
  struct StoredPersonal {
    CloudPersonalRecord record;
    std::uint64_t version = 0;
  };
  struct GroupState {
    Group state;
    std::map<std::string, StoredPersonal> personal;
    std::uint64_t personalVersion = 0;
    std::map<encoding::Uuid, Component> components;
    std::vector<Version> history;  // from version 0 to the current one
    std::vector<CloudLearningEvent> accepted;
    std::map<encoding::Uuid, Bytes> devices;
    std::map<encoding::Uuid, encoding::Uuid> installationOf;
    std::map<encoding::Uuid, Installation> installations;
    std::map<std::uint64_t, std::vector<json::Value>> pages;
  };

  Reply rpc(const LoggedRequest& request);
  std::optional<std::string> refusalOf(const CloudLearningRequest& request);
  Reply answer(const CloudLearningRequest& request, GroupState& group);
  json::Value status(GroupState& group, const encoding::Uuid& sender) const;
  Reply configureGroup(const json::Value& body, GroupState& group, const encoding::Uuid& sender);
  Reply configureDevice(const json::Value& body, GroupState& group, const encoding::Uuid& sender);
  Reply ingest(const json::Value& body, GroupState& group);
  Reply pull(const json::Value& body, GroupState& group);
  Reply publishComponents(const json::Value& body, GroupState& group);
  Reply componentSnapshot(const json::Value& body, GroupState& group);
  Reply putPersonal(const json::Value& body, GroupState& group);
  Reply pullPersonal(const json::Value& body, const GroupState& group);
  void startModel(GroupState& group) const;
  void change(const encoding::Uuid& group, const std::function<std::optional<std::string>(Model&)>& apply);
  std::optional<json::Value> pageFromModel(const GroupState& group, std::uint64_t fromVersion) const;
  void spoil(CloudLearningDelta& page, const GroupState& group) const;
  static std::string hashOf(const Model& model, std::uint64_t generation, const std::string& algorithm);
  Reply result(std::uint8_t operation, json::Value result) const;

  std::string basePath_;
  mutable std::mutex lock_;
  std::map<encoding::Uuid, GroupState> groups_;
  std::map<encoding::Uuid, std::string> rejections_;
  std::map<std::string, Reply> refusedRecords_;
  std::function<void(json::Value&)> tamper_;
  PageFault pageFault_ = PageFault::none;
  ComponentFault componentFault_ = ComponentFault::none;
  PersonalFault personalFault_ = PersonalFault::none;
  std::optional<json::Value> servedAgain_;
  std::set<encoding::Uuid> nonces_;
  std::vector<Call> calls_;
  std::vector<std::string> refusals_;
  std::uint64_t clock_ = 0;
};

// A failure body as the service writes it.
std::string cloudFailureBody(const std::string& code);

}  // namespace quillix::testing
