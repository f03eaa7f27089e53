#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/coordination/learning_checkpoint_gate.h"
#include "app/coordination/learning_coordination.h"
#include "app/coordination/refresh/learning_refresh_preparation.h"
#include "app/engine/choice/choice_memory_keeper.h"
#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/initials/initials_rows.h"
#include "app/engine/learning/learned_words.h"
#include "app/engine/learning/native_checkpoint_runner.h"
#include "app/engine/learning/personal_lexicon_loader.h"
#include "app/engine/learning/while_alive.h"
#include "app/engine/ordering/common_order_rows.h"
#include "app/engine/ordering/common_word_prior.h"
#include "app/engine/ordering/semantic_ranker.h"
#include "app/engine/personal_reset_access.h"
#include "app/engine/prediction/prediction_context.h"
#include "app/engine/published.h"
#include "app/engine/repair/repair_rows.h"
#include "app/engine/rows/candidate_page_reads.h"
#include "app/engine/rows/composition_probes.h"
#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/mixed_english_rows.h"
#include "app/engine/rows/revision_rows.h"
#include "app/engine/rows/source_reads.h"
#include "app/engine/rows/supplementary_rows.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "kit/lexicon/context/continuation_lexicon.h"
#include "kit/lexicon/context/surrounding_text.h"
#include "kit/lexicon/nine_key/nine_key_choice_memory.h"
#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What an engine is made with.
struct EngineOptions {
  // librime's shared data; absent: the bundle's "Rime" resource folder.
  std::optional<std::filesystem::path> sharedResources;
  // The user's storage folder; absent: the application's storage folder.
  std::optional<std::filesystem::path> storageBase;
  bool useSemantic = true;
  bool useLexicon = true;
  // Stored and read by nothing.
  bool expandedShortRecall = true;
  bool expandedSentenceRecall = true;
  bool cachePredictionQueries = true;
  bool retainPredictionProbe = false;
  // English completions of a prefix, for mixed English; may be empty.
  std::function<std::vector<std::string>(const std::string&)> mixedEnglishProvider;
  // The display test of candidate texts; empty: the services' default.
  std::function<bool(const std::string&)> candidateIsDisplayable;
};

// The process's pieces an engine is wired to.
struct EngineServices {
  EngineBridge* bridge = nullptr;
  PersonalResetAccess* reset = nullptr;
  LearningCoordinationFactory makeCoordination;
  // Queues work on the main queue, where all engine state lives.
  std::function<void(std::function<void()>)> postToMain;
  // The candidate font's glyph coverage: the default display test, and the
  // cache emptied when the personal epoch changes.
  std::function<bool(const std::string&)> glyphsSupported;
  std::function<void()> clearGlyphCoverage;
  // The wall clock of own-commit replacements; none: the system's.
  const Clock* clock = nullptr;
};

// One composition engine per input session: it owns one bridge session,
// starts the process's librime runtime once, restarts in place when the
// personal epoch changes, turns keys into commits and publishes the
// composition. Main queue only.
class NativeEngine : public std::enable_shared_from_this<NativeEngine> {
 public:
  // What the process's bridge was started with, shared by every engine.
  struct StartRecord {
    bool initialized = false;
    std::optional<std::string> initializedPath;
    std::optional<std::string> initializedSharedPath;
    std::string initializedEpoch = "initial";
  };
  static StartRecord& startRecord();

  struct KeyResult {
    bool handled = false;
    std::string commit;
  };
  using LatinDisplay = MixedEnglishRows::LatinDisplay;

  // Never throws: a start that fails leaves the engine not usable.
  static std::shared_ptr<NativeEngine> make(EngineOptions options, EngineServices services);
  ~NativeEngine();
  NativeEngine(const NativeEngine&) = delete;
  NativeEngine& operator=(const NativeEngine&) = delete;

  // Published values.
  Published<std::string> preedit;
  Published<std::vector<std::string>> candidates;
  // The engine has a working bridge session.
  Published<bool> runtimeReady{false};
  Published<std::int64_t> page{0};
  Published<bool> hasNextPage{false};

  bool isUsable() const;
  const std::string& personalEpoch() const { return composition_.personalEpoch; }
  std::int64_t revision() const { return composition_.revision; }
  bool privacyMode() const { return composition_.privacyMode; }
  bool englishInput() const { return composition_.englishInput; }
  bool nineKeyInput() const { return composition_.nineKeyInput; }
  bool mixedEnglishEnabled() const { return mixedEnglish_.enabled(); }
  // How the mixed English rows of the current revision are placed and shown.
  bool mixedLeads() const { return mixedEnglish_.leads(); }
  bool mixedChinesePriority() const { return mixedEnglish_.chinesePriority(); }
  bool mixedLatinDisplayAllowed() const { return mixedEnglish_.latinDisplayAllowed(); }
  const std::optional<std::filesystem::path>& baseURL() const { return baseURL_; }
  const std::set<std::string>& completeSyllables() const { return completeSyllables_; }
  bool languageModelReady() const { return languageModelReady_; }
  const std::vector<LearningEntry>& managedEntries() const { return words_.managedEntries(); }
  const SemanticRanker* semanticRanker() const { return semanticRanker_.get(); }
  // Held for prediction; nothing queries it yet.
  const ContinuationLexicon* continuationLexicon() const { return continuationLexicon_.get(); }
  const LearningCheckpointGate& learningCheckpointGate() const { return checkpoints_.gate(); }
  void markNativeLearningChanged() { checkpoints_.markChanged(); }

  // Learning refresh and native checkpoints. A refresh asks whether the
  // learning files changed since the last clean checkpoint; a checkpoint
  // lends the bridge to the coordination by closing the engine's session
  // around each export and import and reopening it with its modes.
  using PendingLearningMetadata = NativeCheckpointRunner::PendingMetadata;
  // Whether the checkpoint committed with nothing pending and nothing
  // changed by others, or why it failed.
  using LearningSyncResult = NativeCheckpointRunner::SyncResult;
  using LearningSync = NativeCheckpointRunner::Sync;
  std::string learningRefreshContext(const std::optional<SnapshotPublisher>& publish) const;
  bool learningRefreshIdentityIsCurrent(const LearningRefreshPreparation& preparation,
                                        const std::optional<SnapshotPublisher>& publish) const;
  // The completion runs later on the main queue.
  void prepareLearningRefresh(const std::optional<SnapshotPublisher>& publish,
                              std::function<bool()> maintenancePermitted,
                              std::function<void(LearningRefreshPreparation)> completion);
  // A refused start completes with busy before returning.
  void synchronizeLearningInBackground(LearningSync sync);
  void adoptPendingLearningMetadataIfIdle();
  const encoding::Uuid& learningRefreshOwner() const { return checkpoints_.owner(); }
  bool learningRunInProgress() const { return checkpoints_.runInProgress(); }
  const std::optional<LearningRefreshPreparation>& lastCompletedLearningPreparation() const {
    return checkpoints_.lastCompletedPreparation();
  }
  const std::optional<PendingLearningMetadata>& pendingLearningMetadata() const { return checkpoints_.pendingMetadata(); }

  // The personal lexicon the rows read. A load runs off the main queue and
  // is started at every new composition; its value is adopted only while
  // nothing is composed. A missing or unusable file empties it at once.
  const PersonalLexicon& personalLexicon() const { return personal_.lexicon(); }
  const std::optional<PersonalLexiconSnapshot>& personalLexiconSnapshot() const { return personal_.snapshot(); }
  bool personalLexiconLoading() const { return personal_.loading(); }
  std::uint64_t personalLexiconRequest() const { return personal_.request(); }
  void schedulePersonalLexiconRefresh();
  void adoptPendingPersonalLexiconIfIdle();

  // The engine's share of a confirmed personal data reset, after the new
  // epoch was written: shuts the bridge down, forgets the process's start
  // and deletes the storage folder's personal data. Main queue; throws the
  // deletion's errors. Live engines restart at their next key.
  static void clearOwnedDataAfterConfirmedReset(EngineBridge& bridge, PersonalResetAccess& reset,
                                                const std::optional<std::filesystem::path>& storage);
  // The same with the process's bridge, reset and storage folder.
  static void clearOwnedDataAfterConfirmedReset();

  // Lifecycle.
  bool privacy(bool enabled);
  void finish();
  std::string currentPersonalEpoch() const;

  // Keys and the composition.
  KeyResult key(std::int32_t keycode, std::int32_t modifiers);
  void clear();
  bool movePinyinCursor(std::int64_t offset);
  std::string switchToEnglish(bool english);
  bool setMixedEnglishEnabled(bool enabled);
  std::string takePendingInput();
  std::string takeReadablePendingInput(const std::string& reading);
  std::string displayedPreedit(const std::string& reading);
  std::int64_t compositionCursorUTF16();
  std::string rawInput() const;
  std::string selectedPrefixText() const;
  std::optional<LatinDisplay> latinDisplay();
  std::optional<std::string> keyAlignedCompositionDisplay(const std::string& reading) const;
  static std::vector<std::string> readingParts(const std::string& reading);

  // Context for ranking. The host context is taken only between
  // compositions; literal input joins the engine's own context.
  void setHostContext(const std::optional<SurroundingText>& context);
  void noteLiteralInput(const std::string& text);
  void resetPredictionContext(bool preservingReplacement);
  SurroundingText modelContext() const;
  const std::string& ownContext() const { return context_.ownContext(); }
  const std::optional<SurroundingText>& hostContext() const { return context_.hostContext(); }
  const std::optional<PendingReplacement>& replacement() const { return context_.replacement(); }
  const PredictionState& prediction() const { return context_.prediction(); }
  const NineKeyPreparationWorker& ninePreparationWorker() const { return context_.ninePreparationWorker(); }

  // The rows of the panel: a slice of the admitted rows of this input
  // revision, read 64 at a time from the ordered source. Incremental reads
  // do at most one chunk of work and scan at most the given bridge rows.
  std::vector<InputCandidate> candidateBatch(std::int64_t offset, std::int64_t limit, bool incremental,
                                             std::int64_t maximumScannedRows);
  // The same rows read with at most `probes` of the probes the rows need
  // that no key's answer waits for (spelling repairs, nine-key recoveries
  // and prefix completions); incomplete when one was left out, and then
  // nothing read is kept, so the next read builds every row again.
  struct BoundedBatch {
    std::vector<InputCandidate> rows;
    bool complete = true;
  };
  BoundedBatch boundedCandidateBatch(std::int64_t offset, std::int64_t limit, std::int64_t maximumScannedRows,
                                     std::int64_t probes);
  // Runs at most `probes` more of those probes for the current input, and
  // after the first none once `until` has passed, building no page;
  // whether none is left, so that the next read of the rows waits for none.
  bool probeAhead(std::int64_t probes,
                  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
  // After the last call: more rows can be had; the slice is short because
  // work was put off.
  bool candidateBatchCanContinue() const { return pageReads_.canContinue(); }
  bool candidateBatchWasDeferred() const { return pageReads_.wasDeferred(); }
  // Rows a semantic re-ranker may move.
  bool canContextRank(const InputCandidate& candidate) const;
  bool canSemanticRank(const InputCandidate& candidate) const;
  // The shown rows with the re-ranked ones put back within their match
  // tier: a ranked row only takes a place a row of its own tier held.
  // Without input, repair rows and the others form the two tiers.
  static std::vector<InputCandidate> mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                            const std::vector<InputCandidate>& ranked,
                                                            const std::optional<std::string>& input);

  // A row's reading in canonical syllables joined by blanks; none when its
  // comment is not a plain pinyin reading.
  static std::optional<std::string> candidateReading(const InputCandidate& candidate);
  bool isPinned(const InputCandidate& candidate) const;
  // Rows the candidate menu may pin, unpin or reset.
  bool canManage(const InputCandidate& candidate) const;
  // Whether a pin of the row would bring it forward for this input: the
  // bridge finds pinned words only among the first rows of its list, while
  // rows the engine makes itself lead wherever they came from.
  static bool canPin(const InputCandidate& candidate);
  // Learns a phrase built from several choices; false when the text may not
  // be learned, the reading is empty, in privacy mode, when librime counted
  // the phrase from its own last commit already, or when the bridge refuses.
  bool learnAutoPhrase(const std::string& text, const std::string& reading);
  // Forgets an automatically learned phrase in the coordination, the bridge
  // and the choice memory; false on any failure, never throws.
  bool forgetAutoPhrase(const std::string& text, const std::string& reading);
  // Pins (true), unpins (false) or resets the learned frequency (none) of a
  // manageable row. Throws invalidRecord for a row it cannot manage and the
  // coordination's errors; a frequency reset reaches the bridge's user
  // dictionary at the next native checkpoint.
  void manage(const InputCandidate& candidate, std::optional<bool> pinned);
  // The bridge's phrase status of a text: -1 error, 0 not eligible, 1 a
  // phrase of the list, 2 eligible and not listed. Any thread.
  static int autoPhraseStatus(EngineBridge& bridge, const std::string& text);
  EngineBridge& bridge() const { return bridge_; }
  // Replaces this engine's pins in the bridge with the pinned words of the
  // managed entries; the bridge refreshes open sessions itself.
  void applyPins();
  // Common words that continue the typed keypad digits by one to four keys.
  std::vector<InputCandidate> ninePrefixCompletions();
  // Rows read from the typed keys as the initials of a word's syllables; for
  // pinyin input the rare completions when there are any.
  std::vector<InputCandidate> initialsCandidates() { return initials_.rows(sourceReads()); }
  // Common characters whose syllable continues two to five typed letters,
  // when the letters spelled in full give only rare characters.
  std::vector<InputCandidate> rareFullSpellingCompletions() { return rareCompletions_.rows(sourceReads()); }
  bool fullySpelled(const std::string& reading) const;
  // The selected prefix and the input after it; none when the bridge's
  // start is missing while a prefix is selected, or beyond the input.
  struct PinyinDraft {
    std::string prefix;
    std::string input;
    std::int64_t offset = 0;
  };
  std::optional<PinyinDraft> activePinyinDraft() const;
  // The typed keys have a remembered choice or a freshly rejected own
  // commit, so homophones are put in the user's order.
  bool hasHomophonePreference() const;
  // Rows of one reading reordered among their own places: a freshly
  // rejected text last, then by remembered choice, most recent first.
  std::vector<InputCandidate> homophoneOrder(std::vector<InputCandidate> rows) const;
  // Tells the bridge which reading the first row shown in nine-key mode
  // spells, so its own selection keys follow what the user sees; refused
  // for a row of another revision or input. The candidate batch calls it.
  bool rememberPublishedNineCandidate(const InputCandidate& candidate);

  // Choosing a row: the commit text, empty when the row was refused or only
  // extended the selected prefix. `chooseCandidate` is the three steps in
  // one; a front end that reads the prefix itself calls the other two.
  std::string chooseCandidate(const InputCandidate& candidate);
  std::string chooseCandidateImpl(const InputCandidate& candidate);
  void finishExplicitChoice(const InputCandidate& candidate, const std::string& previousPrefix,
                            const std::string& commit);
  std::string chooseAbsolute(std::int64_t index, bool trackExplicit);
  // A temporary session in which the plan's text was chosen piece by piece
  // and committed; the caller adopts or destroys it.
  std::optional<BridgeSession> stageAssembly(const AssemblyPlan& plan, bool nineKey);
  bool predictionEligible();

  // The choice memory: what a choice records, the own commit the user
  // deleted, and the writes of its file.
  void rememberChoice(const std::string& code, const InputCandidate& candidate, const std::string& context,
                      bool corrected);
  void noteFullyDeletedOwnCommit(const std::string& code, const std::string& context,
                                 const std::optional<std::string>& rejectedText,
                                 const std::optional<std::string>& reading);
  // Writes at once, waiting at most 2 s for another holder of the learning
  // lock; throws, and leaves `choiceMemory` for the caller to replace.
  void saveChoiceMemory(const NineKeyChoiceMemory& memory);
  // The write of one memory under the learning lock of `base`, skipped when
  // the personal epoch is no longer `epoch`; waits for the lock.
  static void persistChoices(const NineKeyChoiceMemory& memory, const std::filesystem::path& base,
                             const std::string& epoch, const std::optional<std::filesystem::path>& storage,
                             PersonalResetAccess& reset);
  bool choiceMemoryWritable() const { return choices_.writable(); }

  // Commit bookkeeping and the words the user asked to learn again.
  using StagedRelearnChoice = LearnedWords::StagedRelearnChoice;
  static constexpr std::size_t pendingRelearnLimit = LearnedWords::pendingRelearnLimit;
  void observeCommit(const std::string& commit);
  // A commit the bridge made of this session's composition, which librime
  // has already counted in its user dictionary.
  void observeBridgeCommit(const std::string& commit);
  std::optional<LearningEntry> explicitRelearnRow(const InputCandidate& candidate) const;
  void enqueueExplicitRelearn(const LearningEntry& entry);
  const std::vector<StagedRelearnChoice>& stagedRelearnChoices() const { return words_.stagedRelearnChoices(); }
  const std::map<std::string, LearningEntry>& pendingRelearnIntents() const { return words_.pendingRelearnIntents(); }
  bool managementPending() const { return words_.managementPending(); }

  const NineKeyLexicon* nineLexicon() const { return nineLexicon_.get(); }
  CommonWordPrior* commonWords() const { return commonWords_.get(); }
  const NineKeyChoiceMemory& choiceMemory() const { return choices_.memory(); }

  // Test hooks: nothing in the system composes nine-key input, and tests
  // that start over need the bridge and the start record as a new process
  // has them.
  bool setNineKeyInputForTesting(bool enabled);
  static void resetStartRecordForTesting(EngineBridge& bridge);
  // Nothing here fills the sentence prediction; tests of its choices do.
  PredictionState& predictionForTesting() { return context_.predictionForTesting(); }
  // Returns once every choice memory write queued so far has run.
  static void waitForChoicePersistenceForTesting();

 private:
  NativeEngine(EngineOptions options, EngineServices services);
  void registerResetObserver();
  void handleObservedReset();

  void start(const std::optional<std::filesystem::path>& sharedResources,
             const std::optional<std::filesystem::path>& storageBase);
  bool refreshResetBarrier();
  void reload();
  void invalidatePrediction();
  void releasePredictionProbe();
  void restoreModes();
  // Hands out the guard of work that comes back after a call returns.
  WhileAlive whileAlive();

  // The layers of the candidate source, top first.
  std::vector<InputCandidate> nativeBatch(std::int64_t offset, std::int64_t limit);
  std::vector<InputCandidate> orderedCandidateBatch(std::int64_t offset, std::int64_t limit);
  std::vector<InputCandidate> baseOrderedCandidateBatch(std::int64_t offset, std::int64_t limit);
  std::vector<InputCandidate> unrankedCandidateBatch(std::int64_t offset, std::int64_t limit);
  std::vector<InputCandidate> baseCandidateBatch(std::int64_t offset, std::int64_t limit);
  bool isProtected(const InputCandidate& candidate) const;
  bool refusedForRanking(const InputCandidate& candidate) const;
  // A deferred read leaves every derived source to be built afresh.
  void markSourcesStale();
  // A read short of deferrable probes leaves only the sources that read
  // them, and those built over them, to be built afresh.
  void markProbedSourcesStale();

  // Sources and orderings beneath the layers.
  std::vector<InputCandidate> personalCandidates();
  std::vector<InputCandidate> mixedCandidates();
  std::vector<InputCandidate> supplementaryCandidates();
  // What the mixed English rows read from the rest of the engine.
  MixedEnglishRows::Reads mixedEnglishReads();
  // The completions `ninePrefixCompletions` keeps for the revision.
  std::vector<InputCandidate> searchNinePrefixCompletions();
  // A text of one character for each syllable of a fully spelled reading.
  bool readsEveryCharacter(const std::string& text, const std::string& reading) const;
  // Typo repairs of pinyin input, and the words that a prefix of nine-key
  // input still spells.
  std::vector<InputCandidate> pinyinRepairCandidates() { return repair_.pinyinRepairs(sourceReads()); }
  std::vector<InputCandidate> partialRecoveryCandidates() { return repair_.partialRecoveries(sourceReads()); }
  // What the sources beside the bridge's rows ask of the engine as they build.
  SourceReads sourceReads();
  std::vector<InputCandidate> coreCandidateBatch(std::int64_t offset, std::int64_t limit);
  std::vector<InputCandidate> rawCoreCandidateBatch(std::int64_t offset, std::int64_t limit);
  // Pinyin input with repair or initials rows: the bridge rows that spell or
  // cover the input lead them, and the other bridge rows follow.
  std::vector<InputCandidate> pinyinCoreBatch(const std::vector<InputCandidate>& repair,
                                              const std::vector<InputCandidate>& initials, std::int64_t offset,
                                              std::int64_t limit);
  // No bridge row: the pool of recovered and initials rows, pinned ones and
  // those covering the whole unselected input first.
  std::vector<InputCandidate> rowlessCoreBatch(const std::vector<InputCandidate>& pool, std::int64_t offset,
                                               std::int64_t limit);
  static constexpr std::int64_t homophoneHeadRows = 64;
  // The current rejected (text, reading identity) for the code; none when
  // no replacement of this code and context is current or it lacks either.
  std::optional<std::pair<std::string, std::string>> rejectedHomophone(const std::string& code) const;
  // How common a text is (0 without the prior), and the language model's
  // score of it without context (not a number when the model is not ready).
  std::uint64_t prior(const std::string& text) const;
  double plainScore(const std::string& text);
  std::vector<InputCandidate> preferenceNativeHead(std::int64_t limit);
  std::vector<InputCandidate> repeatedKeyOrder(std::vector<InputCandidate> rows);
  std::vector<InputCandidate> commonExpressionOrder(std::vector<InputCandidate> rows);
  std::vector<InputCandidate> recentExpressionOrder(std::vector<InputCandidate> rows);
  std::string trimmedSelectedPrefix() const;

  // The ways of choosing a row, by its origin.
  std::string chooseRememberedPath(const InputCandidate& candidate);
  std::string chooseInitials(const InputCandidate& candidate);
  std::string chooseRepair(const InputCandidate& candidate);
  std::string choosePartialRecovery(const InputCandidate& candidate);
  std::string choosePersonal(const InputCandidate& candidate);
  std::string chooseMixedEnglish(const InputCandidate& candidate);
  std::string chooseSupplementary(const InputCandidate& candidate);
  // Commits the selected prefix and the row's text and empties the input.
  std::string commitDirectly(const InputCandidate& candidate);
  // Types each byte of `text` into a session; whether its raw input is then
  // exactly `text`.
  bool typeInto(BridgeSession target, const std::string& text);
  std::string chooseBridgeRow(const InputCandidate& candidate);
  std::string choosePredictionReplacement(const InputCandidate& candidate, const std::optional<std::string>& code,
                                          const std::string& context);
  std::string chooseAssembly(const InputCandidate& candidate, const std::optional<std::string>& code,
                             const std::string& context);
  bool sourceMatches(const InputCandidate& candidate) const;
  void adoptSession(BridgeSession temporary);
  double now() const;
  double uptime() const;
  const Clock& clock() const;

  // Word management: the coordination's journal re-read after a change, and
  // the learned words a checkpoint left waiting dropped.
  void adoptManagedChange(const std::string& reading, const std::string& text);

  // The queue of learning work, and what a native checkpoint run needs of
  // this engine to lend its session.
  static dispatch::SerialQueue& learningRefreshQueue();
  NativeCheckpointRunner::Host checkpointHost();

  EngineOptions options_;
  EngineServices services_;
  EngineBridge& bridge_;

  // Session and modes.
  CompositionState composition_;
  std::optional<std::filesystem::path> baseURL_;
  std::optional<encoding::Uuid> resetObserver_;

  // Resources loaded by start.
  std::unique_ptr<SemanticRanker> semanticRanker_;
  std::set<std::string> completeSyllables_;
  std::unique_ptr<ContinuationLexicon> continuationLexicon_;
  bool languageModelReady_ = false;
  std::function<bool(const std::string&)> candidateIsDisplayable_;
  std::shared_ptr<const NineKeyLexicon> nineLexicon_;
  std::unique_ptr<CommonWordPrior> commonWords_;

  // Context and prediction.
  PredictionContext context_{bridge_};

  // The candidate page and its reads.
  CandidatePageReads pageReads_{bridge_, composition_};

  // Caches of derived sources, each stamped with the revision it was built
  // for (-1: build again).
  CommonOrderRows commonRows_;
  RevisionRows prefixCompletionRows_;
  RevisionRows preferenceNativeRows_;
  // The private probe sessions of this composition and the rows they gave.
  CompositionProbes probes_{bridge_};
  // Forgets the probed rows and closes the probe sessions.
  void releaseProbes() { probes_.release(composition_.personalEpoch == startRecord().initializedEpoch); }
  RareCompletionRows rareCompletions_{bridge_, composition_, context_, completeSyllables_, commonWords_,
                                      candidateIsDisplayable_};
  InitialsRows initials_{bridge_, composition_, probes_, rareCompletions_, completeSyllables_};
  RepairRows repair_{bridge_, composition_, probes_, context_, completeSyllables_, nineLexicon_, languageModelReady_};

  // The mixed English rows of one revision and how they are placed, and
  // the supplementary lexicon's rows.
  MixedEnglishRows mixedEnglish_{bridge_, composition_, options_.mixedEnglishProvider};
  SupplementaryRows supplementary_{bridge_, composition_};

  // The personal lexicon and its background load.
  PersonalLexiconLoader personal_{composition_, learningRefreshQueue(), services_.postToMain};

  // Learning.
  LearnedWords words_{bridge_};
  // The last commit when librime made and counted it, else empty: learning
  // it again as a built phrase would count the one commit twice.
  std::string bridgeCountedCommit_;
  ChoiceMemoryKeeper choices_{composition_, baseURL_, options_.storageBase, services_.reset};
  NativeCheckpointRunner checkpoints_{composition_, bridge_, words_, clock(), options_.storageBase,
                                      learningRefreshQueue(), services_.postToMain, checkpointHost()};
};

}  // namespace quillix
