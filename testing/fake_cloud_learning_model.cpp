#include <algorithm>
#include <cctype>
#include <set>

#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "testing/fake_cloud_learning.h"

namespace quillix::testing {
namespace {

constexpr std::uint64_t kChangesPerPage = 8;

std::vector<CloudLearningTerm> termsOf(const std::map<std::string, CloudLearningTerm>& live) {
  std::vector<CloudLearningTerm> terms;
  for (const auto& [key, term] : live) terms.push_back(term);
  return terms;
}

}  // namespace

// Versions 0 to the seeded model version, all of an empty model; pages of
// the newer algorithm always carry producer watermarks.
void FakeCloudLearning::startModel(GroupState& group) const {
  const bool withProducers = group.state.algorithmVersion == kSharedLexemeDecay;
  const Model empty{
      {}, {}, {}, withProducers ? std::optional(std::vector<CloudLearningProducerWatermark>()) : std::nullopt};
  group.history.assign(group.state.modelVersion + 1, Version{empty, std::nullopt});
}

void FakeCloudLearning::change(const encoding::Uuid& group,
                               const std::function<std::optional<std::string>(Model&)>& apply) {
  std::lock_guard guard(lock_);
  GroupState& held = groups_.at(group);
  Model model = held.history.back().model;
  std::optional<std::string> changedKey = apply(model);
  held.history.push_back(Version{std::move(model), std::move(changedKey)});
  held.state.modelVersion = held.history.size() - 1;
}

void FakeCloudLearning::putTerm(const encoding::Uuid& group, CloudLearningTerm term) {
  change(group, [&](Model& model) -> std::optional<std::string> {
    const std::string key = term.id();
    model.removed.erase(key);
    model.live.insert_or_assign(key, term);
    return key;
  });
}

void FakeCloudLearning::removeTerm(const encoding::Uuid& group, CloudLearningTombstone tombstone) {
  change(group, [&](Model& model) -> std::optional<std::string> {
    const std::string key = tombstone.id();
    model.live.erase(key);
    model.removed.insert_or_assign(key, tombstone);
    return key;
  });
}

void FakeCloudLearning::moveWatermark(const encoding::Uuid& group, CloudLearningWatermark watermark) {
  change(group, [&](Model& model) -> std::optional<std::string> {
    auto& marks = model.watermarks;
    const auto same = std::find_if(marks.begin(), marks.end(), [&](const CloudLearningWatermark& held) {
      return held.deviceID == watermark.deviceID && held.installationID == watermark.installationID;
    });
    if (same == marks.end()) {
      marks.push_back(watermark);
    } else {
      *same = watermark;
    }
    return std::nullopt;
  });
}

void FakeCloudLearning::setProducerWatermarks(const encoding::Uuid& group,
                                              std::optional<std::vector<CloudLearningProducerWatermark>> producers) {
  change(group, [&](Model& model) -> std::optional<std::string> {
    model.producers = producers;
    return std::nullopt;
  });
}

void FakeCloudLearning::bumpGeneration(const encoding::Uuid& group) {
  std::lock_guard guard(lock_);
  GroupState& held = groups_.at(group);
  ++held.state.generation;
  held.state.modelVersion = 0;
  startModel(held);
}

std::string FakeCloudLearning::modelHash(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  const GroupState& held = groups_.at(group);
  return hashOf(held.history.back().model, held.state.generation, held.state.algorithmVersion);
}

std::vector<CloudLearningEvent> FakeCloudLearning::acceptedEvents(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  return groups_.at(group).accepted;
}

void FakeCloudLearning::setPageFault(PageFault fault) {
  std::lock_guard guard(lock_);
  pageFault_ = fault;
  servedAgain_.reset();
}

std::string FakeCloudLearning::hashOf(const Model& model, std::uint64_t generation, const std::string& algorithm) {
  return CloudLearningReplica::hash(generation, termsOf(model.live), model.watermarks, algorithm, model.producers);
}

// The changes of at most eight versions after `fromVersion`, each term as it
// stands at the page's last version, and the model's watermarks and hash there.
std::optional<json::Value> FakeCloudLearning::pageFromModel(const GroupState& group, std::uint64_t fromVersion) const {
  const std::uint64_t current = group.history.size() - 1;
  if (fromVersion > current) return std::nullopt;
  const std::uint64_t toVersion = std::min(current, fromVersion + kChangesPerPage);
  const Model& model = group.history[toVersion].model;
  std::set<std::string> changed;
  for (std::uint64_t version = fromVersion + 1; version <= toVersion; ++version) {
    if (group.history[version].changedKey) changed.insert(*group.history[version].changedKey);
  }

  CloudLearningDelta page;
  page.generation = group.state.generation;
  page.fromVersion = fromVersion;
  page.toVersion = toVersion;
  page.algorithmVersion = group.state.algorithmVersion;
  for (const std::string& key : changed) {
    if (const auto live = model.live.find(key); live != model.live.end()) {
      page.upserts.push_back(live->second);
    } else {
      page.tombstones.push_back(model.removed.at(key));
    }
  }
  page.watermarks = model.watermarks;
  page.producerWatermarks = model.producers;
  page.hasMore = toVersion < current;
  spoil(page, group);
  if (pageFault_ != PageFault::otherModelHash && pageFault_ != PageFault::upperCaseHash) {
    // The hash of what the page now says the model is.
    Model said = model;
    for (const CloudLearningTerm& term : page.upserts) said.live.insert_or_assign(term.id(), term);
    said.watermarks = page.watermarks;
    said.producers = page.producerWatermarks;
    page.modelSHA256 = hashOf(said, page.generation, page.algorithmVersion);
  }
  return toJson(page);
}

void FakeCloudLearning::spoil(CloudLearningDelta& page, const GroupState& group) const {
  const Model& model = group.history[page.toVersion].model;
  switch (pageFault_) {
    case PageFault::otherModelHash:
      page.modelSHA256 = hashOf(model, page.generation + 1, page.algorithmVersion);
      break;
    case PageFault::upperCaseHash:
      page.modelSHA256 = hashOf(model, page.generation, page.algorithmVersion);
      std::transform(page.modelSHA256.begin(), page.modelSHA256.end(), page.modelSHA256.begin(),
                     [](unsigned char c) { return char(std::toupper(c)); });
      break;
    case PageFault::otherFromVersion:
      ++page.fromVersion;
      break;
    case PageFault::lowerTermGeneration:
      if (!page.upserts.empty()) --page.upserts.front().termGeneration;
      break;
    case PageFault::overweight:
      if (!page.upserts.empty()) page.upserts.front().weight = CloudLearningReplica::kLargestWeight + 1;
      break;
    case PageFault::layoutNotShared:
      if (!page.upserts.empty()) page.upserts.front().layout = CloudLearningLayout::pinyin26;
      break;
    case PageFault::twoWatermarksForOne:
      if (!page.watermarks.empty()) page.watermarks.push_back(page.watermarks.front());
      break;
    case PageFault::watermarkAhead:
      if (!page.watermarks.empty()) {
        CloudLearningWatermark& first = page.watermarks.front();
        const auto installation = group.installations.find(first.installationID);
        first.deviceSeq = (installation == group.installations.end() ? 0 : installation->second.receivedDeviceSeq) + 1;
      }
      break;
    case PageFault::otherProducerDigest:
      if (page.producerWatermarks && !page.producerWatermarks->empty()) {
        page.producerWatermarks->front().componentDigest = std::string(64, '0');
      }
      break;
    case PageFault::none:
    case PageFault::servedTwice:
      break;
  }
}

}  // namespace quillix::testing
