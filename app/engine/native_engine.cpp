#include "app/engine/native_engine.h"

#include <exception>
#include <system_error>

#include "app/coordination/pinyin_syllable_list.h"
#include "app/engine/engine_failure.h"
#include "app/engine/rows/candidate_admission.h"
#include "app/engine/storage_epoch.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/defaults/defaults.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/paths/paths.h"

namespace quillix {

NativeEngine::StartRecord& NativeEngine::startRecord() {
  static StartRecord record;
  return record;
}

std::shared_ptr<NativeEngine> NativeEngine::make(EngineOptions options, EngineServices services) {
  std::shared_ptr<NativeEngine> engine(new NativeEngine(std::move(options), std::move(services)));
  try {
    engine->start(engine->options_.sharedResources, engine->options_.storageBase);
  } catch (const std::exception&) {
    engine->runtimeReady.set(false);
  }
  engine->registerResetObserver();
  return engine;
}

NativeEngine::NativeEngine(EngineOptions options, EngineServices services)
    : options_(std::move(options)), services_(std::move(services)), bridge_(*services_.bridge) {
  // The bridge's own filter runs first, so a text it refuses never reaches
  // the given test (which may be costly, as a glyph lookup is).
  auto given = options_.candidateIsDisplayable ? options_.candidateIsDisplayable : services_.glyphsSupported;
  if (!given) given = [](const std::string&) { return true; };
  candidateIsDisplayable_ = [bridge = &bridge_, given = std::move(given)](const std::string& text) {
    return AppleCandidateAdmission::allows(*bridge, text, given);
  };
}

NativeEngine::~NativeEngine() {
  if (resetObserver_) services_.reset->removeObserver(*resetObserver_);
  if (composition_.personalEpoch == startRecord().initializedEpoch) {
    context_.releasePredictionProbe(true);
    probes_.release(true);
    if (composition_.session != 0) bridge_.destroySession(composition_.session);
  }
}

void NativeEngine::registerResetObserver() {
  std::weak_ptr<NativeEngine> weak = weak_from_this();
  auto post = services_.postToMain;
  resetObserver_ = services_.reset->observe([weak, post] {
    post([weak] {
      if (auto engine = weak.lock()) engine->handleObservedReset();
    });
  });
}

void NativeEngine::handleObservedReset() {
  const bool wasReady = runtimeReady();
  refreshResetBarrier();
  // A finished engine stays finished under the new epoch.
  if (!wasReady) finish();
}

bool NativeEngine::isUsable() const { return runtimeReady() && composition_.personalEpoch == startRecord().initializedEpoch; }

std::string NativeEngine::currentPersonalEpoch() const {
  if (options_.storageBase) return epochOfStorageFolder(*options_.storageBase);
  return services_.reset->generation();
}

void NativeEngine::start(const std::optional<std::filesystem::path>& sharedResources,
                         const std::optional<std::filesystem::path>& storageBase) {
  auto& record = startRecord();

  std::filesystem::path shared;
  if (sharedResources) {
    shared = *sharedResources;
  } else {
    const auto resources = paths::resourcesFolder();
    if (!resources || !std::filesystem::is_directory(*resources / "Rime")) fail(EngineFailure::resourceMissing);
    shared = *resources / "Rime";
  }
  const auto storage = storageBase ? *storageBase : paths::storageFolder();

  const auto epoch = currentPersonalEpoch();
  if (services_.reset->needsApply(storage, epoch)) {
    bridge_.finalize();
    record = StartRecord{};
    record.initializedEpoch = epoch;
  }
  services_.reset->applyLocal(storage, epoch,
                              options_.storageBase ? options_.storageBase : std::optional(paths::storageFolder()));
  composition_.personalEpoch = epoch;

  const auto user = storage / "Rime";
  files::createPrivateFolder(user);
  baseURL_ = storage;
  personal_.open(storage);
  personal_.forget();
  schedulePersonalLexiconRefresh();

  const auto semantic = shared.parent_path() / "semantic";
  nineLexicon_.reset();
  if (options_.useLexicon) {
    try {
      nineLexicon_ = std::make_shared<const NineKeyLexicon>(semantic / "nine-lexicon.bin");
    } catch (const std::exception&) {
      nineLexicon_.reset();
    }
  }
  if (options_.useSemantic) semanticRanker_ = std::make_unique<SemanticRanker>(semantic);
  if (auto syllables = pinyin_syllable_list::read(semantic / pinyin_syllable_list::fileName))
    completeSyllables_ = std::move(*syllables);
  repair_.loadCorrector();
  continuationLexicon_.reset();
  try {
    continuationLexicon_ = std::make_unique<ContinuationLexicon>(semantic / "continuation.bin");
  } catch (const std::exception&) {
    // The engine runs without next words.
  }

  choices_.load(storage);
  words_.open(services_.makeCoordination(storage, defaults::Defaults::appGroup()));

  if (record.initialized) {
    if (record.initializedPath != user.string() || record.initializedSharedPath != shared.string())
      fail(EngineFailure::initializeFailed);
  } else {
    if (!bridge_.initialize(shared.string(), user.string(), false)) fail(EngineFailure::initializeFailed);
    const auto& profile = LearningCapacityProfiles::expanded10000();
    if (bridge_.setLearningCapacityProfile(profile.id(), static_cast<int>(profile.version())) != 1)
      fail(EngineFailure::initializeFailed);
    record.initialized = true;
    record.initializedPath = user.string();
    record.initializedSharedPath = shared.string();
    record.initializedEpoch = composition_.personalEpoch;
  }

  composition_.session = bridge_.createSession();
  if (composition_.session == 0) fail(EngineFailure::sessionFailed);
  runtimeReady.set(true);
  languageModelReady_ = bridge_.languageInitialize(shared.string());
  commonWords_ = CommonWordPrior::open(shared / "essay.txt");

  words_.readManagedEntries();
  applyPins();
  reload();
}

bool NativeEngine::refreshResetBarrier() {
  const auto epoch = currentPersonalEpoch();
  if (epoch == composition_.personalEpoch) return isUsable();

  auto& record = startRecord();
  checkpoints_.markChanged();
  // The first engine to notice restarts the bridge; later ones find the
  // epoch already current.
  if (record.initializedEpoch != epoch) {
    bridge_.finalize();
    record = StartRecord{};
    record.initializedEpoch = epoch;
  }
  if (services_.clearGlyphCoverage) services_.clearGlyphCoverage();
  // The finalise dropped the session; its id is stale, not to be destroyed.
  composition_.session = 0;
  context_.releasePredictionProbe(false);
  probes_.release(false);
  choices_.discard();
  words_.close();
  personal_.close();
  personal_.forget();
  context_.reset(false);
  ++composition_.revision;
  invalidatePrediction();

  try {
    start(options_.sharedResources, options_.storageBase);
  } catch (const std::exception&) {
    runtimeReady.set(false);
    return false;
  }
  restoreModes();
  reload();
  return isUsable();
}

void NativeEngine::restoreModes() {
  bridge_.setNineKey(composition_.session, composition_.nineKeyInput);
  bridge_.setPrivate(composition_.session, composition_.privacyMode);
  bridge_.setAsciiMode(composition_.session, composition_.englishInput);
}

void NativeEngine::reload() {
  mixedEnglish_.forget();
  invalidatePrediction();
  ++composition_.revision;
  preedit.set(bridge_.preedit(composition_.session));
  if (preedit().empty()) {
    context_.forgetHostContext();
    releaseProbes();
  }
  page.set(bridge_.pageNumber(composition_.session));
  hasNextPage.set(bridge_.hasNextPage(composition_.session));
  std::vector<std::string> texts;
  const auto count = bridge_.candidateCount(composition_.session);
  for (std::int64_t row = 0; row < count; ++row) {
    auto text = bridge_.candidateText(composition_.session, row);
    if (candidateIsDisplayable_(text)) texts.push_back(std::move(text));
  }
  candidates.set(std::move(texts));
}

bool NativeEngine::privacy(bool enabled) {
  if (!refreshResetBarrier()) return false;
  checkpoints_.markChanged();
  const bool ok = bridge_.setPrivate(composition_.session, enabled);
  if (ok) {
    // Every engine states its mode when it starts: only a switch breaks the
    // chain of dated observations, or no hidden checkpoint would ever follow
    // the one before it.
    if (words_.coordinator() && enabled != composition_.privacyMode) {
      words_.coordinator()->forgetPreviousRecencyObservation();
    }
    composition_.privacyMode = enabled;
    context_.reset(false);
    ++composition_.revision;
    invalidatePrediction();
    bridge_.setAsciiMode(composition_.session, composition_.englishInput);
  }
  reload();
  return ok;
}

void NativeEngine::finish() {
  checkpoints_.markChanged();
  personal_.forget();
  context_.forgetHostContext();
  invalidatePrediction();
  releasePredictionProbe();
  releaseProbes();
  if (composition_.session != 0) {
    // After a finalise the id is stale and must not be destroyed.
    if (composition_.personalEpoch == startRecord().initializedEpoch) bridge_.destroySession(composition_.session);
    composition_.session = 0;
  }
  runtimeReady.set(false);
}

bool NativeEngine::setNineKeyInputForTesting(bool enabled) {
  if (!isUsable() || !bridge_.setNineKey(composition_.session, enabled)) return false;
  composition_.nineKeyInput = enabled;
  reload();
  return true;
}

void NativeEngine::resetStartRecordForTesting(EngineBridge& bridge) {
  bridge.finalize();
  startRecord() = StartRecord{};
}

}  // namespace quillix
