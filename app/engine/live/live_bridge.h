#pragma once

#include <cstdint>

#include "app/engine/engine_bridge.h"

namespace quillix {

// The engine bridge itself: every member forwards to its bridge call, copies
// the returned text at once and maps the bridge's "no position" to -1. The
// process has one bridge, so one object serves every engine.
class LiveBridge final : public EngineBridge {
 public:
  static LiveBridge& shared();

  bool initialize(const std::string& sharedFolder, const std::string& userFolder, bool fullDeploy) override;
  int setLearningCapacityProfile(const std::string& name, int version) override;
  void finalize() override;
  BridgeSession createSession() override;
  BridgeSession createPrivateSession(bool nineKey) override;
  void destroySession(BridgeSession session) override;
  std::int64_t activeSessionCount() override;
  std::uint64_t processMemoryFootprint() override;
  std::uint64_t processPeakMemoryFootprint() override;
  bool setPrivate(BridgeSession session, bool enabled) override;
  bool setNineKey(BridgeSession session, bool enabled) override;
  bool setAsciiMode(BridgeSession session, bool enabled) override;
  bool processKey(BridgeSession session, int keycode, int modifiers) override;
  void clear(BridgeSession session) override;
  bool movePinyinCursor(BridgeSession session, int delta) override;
  std::string takeCommit(BridgeSession session) override;
  bool stagePinyinInput(BridgeSession session, const std::string& input) override;
  bool stageNineInput(BridgeSession session, const std::string& input) override;
  bool setPredictionInput(BridgeSession session, const std::string& input) override;
  bool setNineInitialsProbeInput(BridgeSession session, const std::string& digits) override;
  bool setPinyinProbeInput(BridgeSession session, const std::string& input) override;
  bool replacePendingInput(BridgeSession session, const std::string& expected, const std::string& replacement) override;
  std::string rawInput(BridgeSession session) override;
  std::string preedit(BridgeSession session) override;
  std::int64_t preeditCursorUTF8(BridgeSession session) override;
  bool cursorAtEnd(BridgeSession session) override;
  std::string selectedPrefix(BridgeSession session) override;
  std::int64_t unselectedInputStart(BridgeSession session) override;
  std::int64_t predictionInputStart(BridgeSession session) override;
  std::string nineDisplayPreedit(BridgeSession session, const std::string& reading) override;
  std::string nineReadablePreedit(BridgeSession session, const std::string& reading) override;
  std::int64_t pageNumber(BridgeSession session) override;
  bool hasNextPage(BridgeSession session) override;
  std::int64_t candidateCount(BridgeSession session) override;
  std::string candidateText(BridgeSession session, std::int64_t row) override;
  std::int64_t loadCandidateBatchBounded(BridgeSession session, std::int64_t offset, std::int64_t limit, std::int64_t maximumScanned) override;
  std::int64_t loadCandidateBatch(BridgeSession session, std::int64_t offset, std::int64_t limit) override;
  bool candidateBatchPending(BridgeSession session) override;
  std::int64_t candidateBatchScanned(BridgeSession session) override;
  std::string batchCandidateText(BridgeSession session, std::int64_t row) override;
  std::string batchCandidateComment(BridgeSession session, std::int64_t row) override;
  std::int64_t batchCandidateIndex(BridgeSession session, std::int64_t row) override;
  bool selectCandidateAbsolute(BridgeSession session, std::int64_t index) override;
  std::string ninePreferredReading(BridgeSession session) override;
  std::string ninePreferredText(BridgeSession session) override;
  int nineCandidatePathPriority(BridgeSession session, const std::string& reading) override;
  int nineRememberVisibleCandidatePath(BridgeSession session, const std::string& rawInput, const std::string& selectedPrefix, const std::string& text, const std::string& reading, const std::optional<std::string>& mappedCode) override;
  bool selectNinePreferredPrefix(BridgeSession session, const std::string& rawInput, const std::string& selectedPrefix, const std::string& text, const std::string& reading) override;
  std::string commitNinePreferredCandidate(BridgeSession session, const std::string& rawInput, const std::string& selectedPrefix, const std::string& text, const std::string& reading) override;
  bool candidateTextAllowed(const std::string& text) override;
  bool candidateReadingAllowed(const std::string& text, const std::string& reading) override;
  int autoPhraseStatus(const std::string& text) override;
  int learnPhrase(const std::string& reading, const std::string& text) override;
  int forgetPhrase(const std::string& reading, const std::string& text) override;
  int exportLearning(const std::string& path) override;
  int importLearning(const std::string& path) override;
  bool setWordPinned(const std::string& reading, const std::string& text, bool pinned) override;
  int resetWordFrequency(const std::string& reading, const std::string& text, std::uint64_t count) override;
  bool languageInitialize(const std::string& sharedFolder) override;
  double languageScore(const std::string& context, const std::string& text) override;

  // librime rows examined by every batch read so far, for measuring what a
  // page cost. Main queue only, like the engines.
  std::uint64_t rowsScanned() const { return rowsScanned_; }

 private:
  std::uint64_t rowsScanned_ = 0;
};

}  // namespace quillix
