#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillix {

using BridgeSession = std::uint64_t;

// The engine's view of the bridge: one member per bridge call the engine
// makes. Texts are owned copies taken at once; positions and counts are
// signed, with -1 where the bridge reports no position, so that every
// "negative means none" rule reads as written.
class EngineBridge {
 public:
  virtual ~EngineBridge() = default;

  // Process and sessions.
  virtual bool initialize(const std::string& sharedFolder, const std::string& userFolder, bool fullDeploy) = 0;
  virtual int setLearningCapacityProfile(const std::string& name, int version) = 0;
  virtual void finalize() = 0;
  virtual BridgeSession createSession() = 0;
  // A private session in the given mode, opened with one schema switch.
  virtual BridgeSession createPrivateSession(bool nineKey) = 0;
  virtual void destroySession(BridgeSession session) = 0;
  virtual std::int64_t activeSessionCount() = 0;
  virtual std::uint64_t processMemoryFootprint() = 0;
  virtual std::uint64_t processPeakMemoryFootprint() = 0;

  // Modes of a session.
  virtual bool setPrivate(BridgeSession session, bool enabled) = 0;
  virtual bool setNineKey(BridgeSession session, bool enabled) = 0;
  virtual bool setAsciiMode(BridgeSession session, bool enabled) = 0;

  // Keys and input.
  virtual bool processKey(BridgeSession session, int keycode, int modifiers) = 0;
  virtual void clear(BridgeSession session) = 0;
  virtual bool movePinyinCursor(BridgeSession session, int delta) = 0;
  virtual std::string takeCommit(BridgeSession session) = 0;
  virtual bool stagePinyinInput(BridgeSession session, const std::string& input) = 0;
  virtual bool stageNineInput(BridgeSession session, const std::string& input) = 0;
  virtual bool setPredictionInput(BridgeSession session, const std::string& input) = 0;
  virtual bool setNineInitialsProbeInput(BridgeSession session, const std::string& digits) = 0;
  virtual bool setPinyinProbeInput(BridgeSession session, const std::string& input) = 0;
  virtual bool replacePendingInput(BridgeSession session, const std::string& expected,
                                   const std::string& replacement) = 0;

  // Composition state.
  virtual std::string rawInput(BridgeSession session) = 0;
  virtual std::string preedit(BridgeSession session) = 0;
  virtual std::int64_t preeditCursorUTF8(BridgeSession session) = 0;
  virtual bool cursorAtEnd(BridgeSession session) = 0;
  virtual std::string selectedPrefix(BridgeSession session) = 0;
  virtual std::int64_t unselectedInputStart(BridgeSession session) = 0;
  virtual std::int64_t predictionInputStart(BridgeSession session) = 0;
  virtual std::string nineDisplayPreedit(BridgeSession session, const std::string& reading) = 0;
  virtual std::string nineReadablePreedit(BridgeSession session, const std::string& reading) = 0;
  virtual std::int64_t pageNumber(BridgeSession session) = 0;
  virtual bool hasNextPage(BridgeSession session) = 0;
  virtual std::int64_t candidateCount(BridgeSession session) = 0;
  virtual std::string candidateText(BridgeSession session, std::int64_t row) = 0;

  // Candidate batches.
  virtual std::int64_t loadCandidateBatchBounded(BridgeSession session, std::int64_t offset, std::int64_t limit,
                                                 std::int64_t maximumScanned) = 0;
  virtual std::int64_t loadCandidateBatch(BridgeSession session, std::int64_t offset, std::int64_t limit) = 0;
  virtual bool candidateBatchPending(BridgeSession session) = 0;
  virtual std::int64_t candidateBatchScanned(BridgeSession session) = 0;
  virtual std::string batchCandidateText(BridgeSession session, std::int64_t row) = 0;
  virtual std::string batchCandidateComment(BridgeSession session, std::int64_t row) = 0;
  virtual std::int64_t batchCandidateIndex(BridgeSession session, std::int64_t row) = 0;
  virtual bool selectCandidateAbsolute(BridgeSession session, std::int64_t index) = 0;

  // The remembered nine-key path.
  virtual std::string ninePreferredReading(BridgeSession session) = 0;
  virtual std::string ninePreferredText(BridgeSession session) = 0;
  virtual int nineCandidatePathPriority(BridgeSession session, const std::string& reading) = 0;
  virtual int nineRememberVisibleCandidatePath(BridgeSession session, const std::string& rawInput,
                                               const std::string& selectedPrefix, const std::string& text,
                                               const std::string& reading,
                                               const std::optional<std::string>& mappedCode) = 0;
  virtual bool selectNinePreferredPrefix(BridgeSession session, const std::string& rawInput,
                                         const std::string& selectedPrefix, const std::string& text,
                                         const std::string& reading) = 0;
  virtual std::string commitNinePreferredCandidate(BridgeSession session, const std::string& rawInput,
                                                   const std::string& selectedPrefix, const std::string& text,
                                                   const std::string& reading) = 0;

  // Filters and phrases; no session.
  virtual bool candidateTextAllowed(const std::string& text) = 0;
  virtual bool candidateReadingAllowed(const std::string& text, const std::string& reading) = 0;
  virtual int autoPhraseStatus(const std::string& text) = 0;
  virtual int learnPhrase(const std::string& reading, const std::string& text) = 0;
  virtual int forgetPhrase(const std::string& reading, const std::string& text) = 0;

  // Learning; every one is refused while a session is open.
  virtual int exportLearning(const std::string& path) = 0;
  virtual int importLearning(const std::string& path) = 0;
  virtual bool setWordPinned(const std::string& reading, const std::string& text, bool pinned) = 0;
  virtual int resetWordFrequency(const std::string& reading, const std::string& text, std::uint64_t count) = 0;

  // Language scoring.
  virtual bool languageInitialize(const std::string& sharedFolder) = 0;
  virtual double languageScore(const std::string& context, const std::string& text) = 0;
};

}  // namespace quillix
