#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "app/engine/rows/input_candidate.h"
#include "app/frontend/menu/candidate_management_menu.h"
#include "app/frontend/session/candidate_reranker.h"
#include "app/frontend/session/mac_input_client.h"
#include "app/frontend/session/session_engine_choices.h"
#include "app/frontend/session/symbol_pairing.h"
#include "app/services/desktop_candidate_layout.h"
#include "kit/lexicon/learned/auto_phrase_tracker.h"
#include "platform/dispatch/dispatch_queue.h"

namespace quillix {

// The input session of one focus: it owns the focus's engine and decides,
// key by key, whether a key becomes composition, committed text or a key
// for the application. Main thread only.
class MacInputSession : public std::enable_shared_from_this<MacInputSession> {
 public:
  struct PairingSettings {
    bool autoPair = true;
    bool caretInside = true;
  };
  // Starts observing personal data resets with the handler; returns what
  // stops the observation.
  using ResetObservation = std::function<std::function<void()>(std::function<void()>)>;

  struct Options {
    DesktopCandidateLayout candidateLayout;
    // Replaces the Caps Lock switch preference when present.
    std::optional<bool> capsLockSwitchEnabled;
    // Empty members take the process's own: the system clock, the personal
    // epoch, its reset observers and the pairing preferences.
    std::function<double()> now;
    std::function<std::string()> personalEpoch;
    ResetObservation observePersonalReset;
    std::function<PairingSettings()> symbolPairingSettings;
    // The semantic model folder and what makes a ranker over it; without
    // both the session never re-ranks.
    std::optional<std::filesystem::path> semanticDirectory;
    std::function<std::shared_ptr<CandidateReranker>(const std::filesystem::path&)> makeRanker;
    // Read at each re-rank; empty: the preference.
    std::function<bool()> semanticEnabled;
    // What chooses and manages rows in the engine; without it no row is
    // chosen, managed or re-ranked.
    std::shared_ptr<SessionEngineChoices> choices;
    // Where the delayed re-rank runs; none: the main queue.
    dispatch::DispatchQueue* mainQueue = nullptr;
    // The system beep of a failed row change.
    std::function<void()> beep;
  };

  // Rows held at most, rows a batch lets the engine scan, and the delay of
  // the re-rank after a rebuild.
  static constexpr std::int64_t rowCap = 1024;
  static constexpr std::int64_t scanBound = 256;
  static constexpr double rerankDelay = 0.12;
  // One slice of the rows' pending work: probes for at most this long (the
  // first whatever it takes); the next slice is queued without delay, and
  // the main queue leaves it for the loop's next turn, so that a key
  // arriving meanwhile waits for one slice at most.
  static constexpr double sliceTime = 0.004;

  static std::shared_ptr<MacInputSession> make(std::shared_ptr<NativeEngine> engine, Options options);
  ~MacInputSession();
  MacInputSession(const MacInputSession&) = delete;
  MacInputSession& operator=(const MacInputSession&) = delete;

  // Handles one key event: true when the input method consumed it, false
  // when the application must receive it.
  bool input(const std::optional<std::string>& text, std::int64_t keyCode, std::int64_t flags,
             MacInputClient& client);
  void toggleEnglish(MacInputClient& client);
  // Commits the composition as readable text and ends it.
  void finishComposition(MacInputClient& client);

  // Rebuilds the rows when the engine changed, from what is ready at once;
  // the probes they still need run after the key, in slices on the main
  // queue, and the finished rows then replace them (`candidatesChanged`
  // when they differ). Every reader runs it first.
  void refreshRows();
  // The same, then finishes the rows' pending work now: what a key or a
  // click that acts on the rows reads first, so that it acts on the rows
  // the finished page shows.
  void settleRows();
  // The rows need no more work.
  bool rowsFinal() const { return rowsFinal_; }
  // The current line: what the digits choose from.
  std::vector<InputCandidate> candidateRows();
  void loadMoreCandidates();
  void applyCandidateLayout(const DesktopCandidateLayout& layout);
  void toggleExpanded();
  void highlightCandidate(const InputCandidate& row);
  std::optional<InputCandidate> highlightedCandidate();
  // The row when Space or a digit may choose it: a mixed English row is
  // chosen only by a click while typing Chinese.
  static std::optional<InputCandidate> keyboardSelectable(const std::optional<InputCandidate>& row, bool english);
  // Commits a row of the engine's current revision into the client.
  void chooseCandidate(const InputCandidate& row, MacInputClient& client);
  // Drops the own commit and what hangs on it.
  void forgetCorrection();
  // The row's pin menu; none for a row that cannot be managed.
  std::shared_ptr<CandidateManagementMenu> managementMenu(const InputCandidate& row, std::function<void()> onChange);

  NativeEngine& engine() { return *engine_; }
  bool english() const { return english_; }
  const std::vector<InputCandidate>& rows() const { return rows_; }
  std::int64_t selectedIndex() const { return selectedIndex_; }
  std::int64_t candidateOffset() const { return candidateOffset_; }
  bool expanded() const { return expanded_; }
  const DesktopCandidateLayout& candidateLayout() const { return candidateLayout_; }
  const CandidateReranker::Metrics& modelMetrics() const { return modelMetrics_; }
  bool hasOwnCommit() const { return ownCommit_.has_value(); }
  const SymbolPairing::EmptyPairDeletion& emptySymbolPair() const { return emptySymbolPair_; }
  const std::string& numericLiteralTail() const { return numericLiteralTail_; }
  const std::string& observedPersonalEpoch() const { return observedPersonalEpoch_; }
  // Told when the rows change outside a key event, and when their pending
  // work finished without changing them.
  std::function<void()> candidatesChanged;
  std::function<void()> rowsFinished;
  // Takes the phrases a run of choices built (text, reading) for learning;
  // empty: the engine choices learn them at once.
  std::function<void(const std::string&, const std::string&)> autoPhraseCommitted;

 private:
  MacInputSession(std::shared_ptr<NativeEngine> engine, Options options);

  // The session's last own commit, kept for correction.
  struct OwnCommit {
    std::string text;
    std::string remaining;
    std::string code;
    std::string context;
    std::string reading;
    std::string epoch;
    MacInputAnchor anchor;
    double time = 0;
    bool retyping = false;
  };

  std::optional<bool> handleCapsLock(const std::optional<std::string>& text, std::int64_t keyCode,
                                     std::int64_t flags, MacInputClient& client);
  std::optional<bool> typeNumberLiterally(const std::string& text, MacInputClient& client);
  void keepLiteralTail(std::int32_t keySymbol);
  std::optional<bool> handleComposingKey(std::int32_t keySymbol, std::int64_t flags, MacInputClient& client);
  bool giveToEngine(std::int32_t keySymbol, const std::string& oldComposition, MacInputClient& client);
  std::optional<bool> deleteEmptyPair(MacInputClient& client);
  void typeOpening(const std::string& opening, MacInputClient& client);
  bool commitRepairBeforePunctuation(std::int32_t keySymbol, MacInputClient& client);
  std::optional<bool> ownCommitKey(std::int32_t keySymbol, const std::optional<std::string>& text,
                                   std::int64_t flags, const std::string& oldComposition, MacInputClient& client);
  bool validateCorrection(MacInputClient& client);
  void recordOwnCommit(const InputCandidate& row, const std::string& commit, const std::optional<std::string>& code,
                       const std::string& context, const std::optional<MacInputAnchor>& before, MacInputClient& client);
  bool manageable(const InputCandidate& row);
  // Hands a phrase the session's run of choices built on for learning.
  void learnBuiltPhrase(const std::string& commit);
  void runManagement(const std::string& epoch, const InputCandidate& row, std::optional<bool> pinned,
                     std::int64_t revision, const std::string& rawInput, const std::function<void()>& onChange);

  std::int64_t lineLength() const;
  std::int64_t pageSize() const;
  std::int64_t batchSize() const;
  void realignOffset();
  void moveSelection(std::int64_t step);
  void page(std::int64_t direction);
  // One slice of the pending work of the revision's rows; dropped when the
  // input changed meanwhile.
  void continueRows(std::int64_t revision);
  void scheduleSlice(std::int64_t revision);
  void adoptFinishedRows(std::vector<InputCandidate> rows);
  void stopReranking(bool lockNavigation);
  void scheduleRerank();
  void runRerank(std::int64_t revision, const std::vector<CandidateReranker::Item>& items,
                 const std::vector<InputCandidate>& eligible);
  void applyRerank(std::int64_t revision, const std::vector<InputCandidate>& eligible,
                   const CandidateReranker::Scores& scores, const CandidateReranker::Metrics& metrics);
  void deliver(const std::string& text, MacInputClient& client);

  bool ready() const;
  bool capsLockSwitchOn() const;
  void epochCheck();
  void resetPersonalState();
  void disarmEmptyPair();

  std::shared_ptr<NativeEngine> engine_;
  bool english_ = false;
  std::int64_t candidateOffset_ = 0;
  bool expanded_ = false;
  std::int64_t selectedIndex_ = 0;
  DesktopCandidateLayout candidateLayout_;
  std::int64_t rowRevision_ = -1;
  std::vector<InputCandidate> rows_;
  bool rowsFinal_ = true;
  dispatch::ScheduledWork rowWork_;
  bool navigationLocked_ = false;
  std::optional<bool> capsLockSwitchOverride_;
  std::function<PairingSettings()> symbolPairingSettings_;
  SymbolPairing::EmptyPairDeletion emptySymbolPair_;
  bool observedCapsLock_ = false;
  std::string numericLiteralTail_;
  std::function<std::string()> personalEpoch_;
  std::string observedPersonalEpoch_;
  std::function<void()> stopResetObservation_;
  std::function<double()> now_;
  std::optional<OwnCommit> ownCommit_;
  AutoPhraseTracker phraseTracker_;
  std::vector<std::weak_ptr<CandidateManagementMenu>> managementMenus_;
  std::shared_ptr<CandidateReranker> ranker_;
  dispatch::ScheduledWork rankWork_;
  CandidateReranker::Metrics modelMetrics_;
  std::function<bool()> semanticEnabled_;
  std::shared_ptr<SessionEngineChoices> choices_;
  dispatch::DispatchQueue* mainQueue_;
  std::function<void()> beep_;
};

}  // namespace quillix
