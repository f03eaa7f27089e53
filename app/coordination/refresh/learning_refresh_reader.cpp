#include "app/coordination/refresh/learning_refresh_reader.h"

#include <exception>
#include <string>
#include <vector>

#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/recency/recent_learning_clock.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/files/file_io.h"

namespace quillix {

namespace {

constexpr std::string_view sharedRecencyName = "shared-v2";
constexpr std::string_view legacyName = "legacy-local";

// Any reason to give up on the evaluation.
struct Unknown {};

std::string fingerprintOf(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return encoding::hex(crypto::sha256(bytesOf(joined)));
}

// Whether the runtime file holds an unfinished import; its journal and
// recency state must both restore.
bool runtimeImportPending(ByteView bytes) {
  const RuntimeState state = RuntimeState::decode(bytes);
  const LearningImportJournal journal = LearningImportJournal::restore(state.journal);
  RecencyCoordinator(state.recency, LearningCapacityProfiles::expanded10000());
  return journal.pending().has_value();
}

// Whether the shared recency file's anchor vouches for the day now.
bool clockCurrent(const AppleRecencyBridge::State& state, const Clock& clock) {
  if (!state.anchor) return false;
  const AppleRecencyBridge::Anchor& anchor = *state.anchor;
  const std::optional<std::string> boot = AppleRecencyBridge::bootSession(clock);
  const double uptime = clock.uptime();
  if (!boot || *boot != anchor.boot) return false;
  if (!(uptime >= anchor.uptime && uptime <= anchor.uptime + LearningRefreshReader::anchorLifetime)) return false;
  RecentLearningClock recencyClock(anchor.unixSeconds, anchor.uptime, anchor.boot);
  return recencyClock.day(clock.wallTime(), uptime, *boot).has_value();
}

LearningRefreshPreparation evaluated(const LearningRefreshRequest& request, const Clock& clock) {
  std::vector<std::string> full{request.context};
  std::vector<std::string> external{request.context};
  LearningRefreshPreparation preparation;
  preparation.request = request;
  preparation.stamps.emplace();
  bool runtimeRead = false;
  bool importPending = false;

  for (const LearningRefreshSource& source : request.sources) {
    const LearningRefreshStamp before = LearningRefreshStamp::read(source.url);
    std::string value = "absent";
    if (before.exists) {
      if (source.maximum < 0 || before.size > static_cast<std::uint64_t>(source.maximum)) throw Unknown{};
      const Bytes bytes = files::read(source.url, static_cast<std::size_t>(source.maximum));
      if (source.runtime) {
        runtimeRead = true;
        importPending = runtimeImportPending(bytes) || importPending;
      }
      if (source.name == sharedRecencyName) {
        const AppleRecencyBridge::State state = AppleRecencyBridge::validated(bytes);
        const bool current = clockCurrent(state, clock);
        if (current) preparation.validUntilUptime = state.anchor->uptime + LearningRefreshReader::anchorLifetime;
        const std::string line = std::string("authenticated-clock-current:") + (current ? "true" : "false");
        full.push_back(line);
        external.push_back(line);
      }
      value = encoding::hex(crypto::sha256(bytes));
    }
    const LearningRefreshStamp after = LearningRefreshStamp::read(source.url);
    if (after != before) throw Unknown{};
    preparation.stamps->push_back(after);
    const std::string line = source.name + ":" + value;
    full.push_back(line);
    if (!source.runtime && source.name != legacyName) external.push_back(line);
  }

  preparation.pending = !runtimeRead || importPending;
  preparation.fingerprint = fingerprintOf(full);
  preparation.externalFingerprint = fingerprintOf(external);
  return preparation;
}

}  // namespace

LearningRefreshPreparation LearningRefreshReader::evaluate(const LearningRefreshRequest& request,
                                                           const Clock& clock) {
  try {
    return evaluated(request, clock);
  } catch (...) {
    return LearningRefreshPreparation::unknown(request);
  }
}

bool LearningRefreshReader::unchangedFiles(const LearningRefreshPreparation& preparation) {
  if (!preparation.stamps || preparation.stamps->size() != preparation.request.sources.size()) return false;
  for (std::size_t i = 0; i < preparation.stamps->size(); ++i) {
    try {
      if (LearningRefreshStamp::read(preparation.request.sources[i].url) != (*preparation.stamps)[i]) return false;
    } catch (...) {
      return false;
    }
  }
  return true;
}

}  // namespace quillix
