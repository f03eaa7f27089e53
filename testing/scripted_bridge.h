#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/engine_bridge.h"

namespace quillix::testing {

// A bridge whose sessions show what the test sets: raw input, preedit, caret,
// selected prefix, unselected start, the visible page and the batch rows.
// It can refuse set-up, the capacity profile, sessions and mode switches,
// logs every call by name and counts the open sessions. A letter key appends
// itself to the raw input and the preedit unless the test handles keys.
class ScriptedBridge final : public EngineBridge {
 public:
  struct Row {
    std::string text;
    std::string comment;
    std::int64_t index = 0;
  };
  struct RememberedPath {
    std::string rawInput;
    std::string selectedPrefix;
    std::string text;
    std::string reading;
    std::optional<std::string> mappedCode;
  };
  struct Session {
    std::string rawInput;
    std::string preedit;
    // Byte offset of the caret in the preedit; -1 stands at its end.
    std::int64_t caret = -1;
    std::string selectedPrefix;
    std::int64_t unselectedStart = -1;
    std::vector<std::string> page;
    std::int64_t pageNumber = 0;
    bool hasNextPage = false;
    std::vector<Row> batch;
    std::string pendingCommit;
    std::string nineDisplay;
    std::string nineReadable;
    bool privateMode = false;
    bool nineKey = false;
    bool asciiMode = false;
    std::vector<int> keys;
    // Every batch read as (offset, limit), and the scan bound of each
    // bounded read.
    std::vector<std::pair<std::int64_t, std::int64_t>> loads;
    std::vector<std::int64_t> scanBounds;
    std::string ninePreferredReading;
    std::string ninePreferredText;
    std::vector<RememberedPath> rememberedPaths;
    std::int64_t predictionStart = -1;
    std::int64_t loadedOffset = 0;
    std::int64_t loadedCount = 0;
    bool pending = false;
  };

  // Refusals and answers the test sets.
  bool refuseInitialize = false;
  int profileResult = 1;
  bool refuseSessions = false;
  bool refuseModeSwitches = false;
  bool refuseCursorMoves = false;
  std::set<std::string> refusedTexts;
  std::function<bool(BridgeSession, int, int)> onKey;
  // Rows of the readings the bridge refuses to show.
  std::set<std::string> refusedReadings;
  // The path priority of a reading (2 when unset); the rows a prediction
  // input gives a probe session, and the inputs it refuses.
  std::function<int(const std::string&)> pathPriority;
  std::map<std::string, std::vector<Row>> predictionRows;
  std::set<std::string> refusedPredictionInputs;
  // Probe sessions: the rows of digits read as initials, of a pinyin probe
  // input and of letters typed into a session, and the probe inputs refused.
  std::map<std::string, std::vector<Row>> initialsRows;
  std::map<std::string, std::vector<Row>> pinyinProbeRows;
  std::map<std::string, std::vector<Row>> typedRows;
  std::set<std::string> refusedProbeInputs;
  // Choosing: what selecting a row, staging input, replacing the pending
  // digits and the remembered path's two operations do (all refused unset).
  std::function<bool(BridgeSession, std::int64_t)> onSelect;
  std::function<bool(BridgeSession, const std::string&, bool nineKey)> onStage;
  std::function<bool(BridgeSession, const std::string&, const std::string&)> onReplacePending;
  std::function<bool(BridgeSession, const RememberedPath&)> onSelectPreferredPrefix;
  std::function<std::string(BridgeSession, const RememberedPath&)> onCommitPreferred;

  // The language model: whether it starts, and the scores it gives.
  bool languageReady = false;
  std::map<std::pair<std::string, std::string>, double> languageScores;

  std::vector<std::string> calls;
  std::map<BridgeSession, Session> sessions;
  // Every session destroyed, in order, as it was when it went.
  std::vector<std::pair<BridgeSession, Session>> destroyed;
  // Every pin call as "reading|text|pinned" or "reading|text|unpinned", in
  // order; `pinned` is the set the calls leave.
  std::vector<std::string> pinCalls;
  std::set<std::pair<std::string, std::string>> pinned;
  // Every phrase learned as "reading|text", and the bridge's answer.
  std::vector<std::string> learnedPhrases;
  int learnPhraseResult = 1;
  // The phrase status of each text (0 unset); every phrase forgotten as
  // "reading|text", and the bridge's answer.
  std::map<std::string, int> phraseStatus;
  std::vector<std::string> forgottenPhrases;
  int forgetPhraseResult = 1;
  // Learning files: every reset as "reading|text|count" and every export and
  // import path, each refused with -2 while a session is open; the failures
  // the test sets (an export by its path) give -1 instead, and every reset
  // with no session open gives `resetAnswer`.
  std::vector<std::string> frequencyResets;
  std::vector<std::string> exports;
  std::vector<std::string> imports;
  std::function<bool(const std::string&)> failExport;
  bool failImport = false;
  int resetAnswer = 1;

  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }
  Session& session(BridgeSession id) { return sessions.at(id); }
  bool initialized() const { return initialized_; }

  bool initialize(const std::string& shared, const std::string& user, bool) override {
    calls.push_back("initialize");
    if (refuseInitialize) return false;
    if (initialized_) return shared == shared_ && user == user_;
    initialized_ = true;
    shared_ = shared;
    user_ = user;
    return true;
  }
  int setLearningCapacityProfile(const std::string& name, int version) override {
    calls.push_back("setLearningCapacityProfile " + name + " " + std::to_string(version));
    return profileResult;
  }
  void finalize() override {
    calls.push_back("finalize");
    initialized_ = false;
    sessions.clear();
  }
  BridgeSession createSession() override {
    calls.push_back("createSession");
    if (!initialized_ || refuseSessions) return 0;
    sessions[++lastSession_] = Session{};
    return lastSession_;
  }
  BridgeSession createPrivateSession(bool nineKey) override {
    calls.push_back(nineKey ? "createPrivateSession nine-key" : "createPrivateSession pinyin");
    if (!initialized_ || refuseSessions || refuseModeSwitches) return 0;
    sessions[++lastSession_] = Session{};
    sessions[lastSession_].privateMode = true;
    sessions[lastSession_].nineKey = nineKey;
    return lastSession_;
  }
  void destroySession(BridgeSession id) override {
    calls.push_back("destroySession");
    if (auto found = sessions.find(id); found != sessions.end()) {
      destroyed.emplace_back(id, std::move(found->second));
      sessions.erase(found);
    }
  }
  std::int64_t activeSessionCount() override { return static_cast<std::int64_t>(sessions.size()); }
  std::uint64_t processMemoryFootprint() override { return 0; }
  std::uint64_t processPeakMemoryFootprint() override { return 0; }

  bool setPrivate(BridgeSession id, bool on) override { return switchMode(id, "setPrivate", &Session::privateMode, on); }
  bool setNineKey(BridgeSession id, bool on) override { return switchMode(id, "setNineKey", &Session::nineKey, on); }
  bool setAsciiMode(BridgeSession id, bool on) override {
    return switchMode(id, "setAsciiMode", &Session::asciiMode, on);
  }

  bool processKey(BridgeSession id, int keycode, int modifiers) override {
    calls.push_back("processKey");
    auto found = sessions.find(id);
    if (found == sessions.end()) return false;
    found->second.keys.push_back(keycode);
    if (onKey) return onKey(id, keycode, modifiers);
    const bool digit = found->second.nineKey && keycode >= '2' && keycode <= '9';
    if ((keycode < 'a' || keycode > 'z') && !digit) return false;
    found->second.rawInput += static_cast<char>(keycode);
    found->second.preedit += static_cast<char>(keycode);
    if (auto typed = typedRows.find(found->second.rawInput); typed != typedRows.end())
      found->second.batch = typed->second;
    return true;
  }
  void clear(BridgeSession id) override {
    calls.push_back("clear");
    if (auto found = sessions.find(id); found != sessions.end()) {
      auto& s = found->second;
      s.rawInput.clear();
      s.preedit.clear();
      s.selectedPrefix.clear();
      s.unselectedStart = -1;
      s.caret = -1;
      s.page.clear();
      s.batch.clear();
    }
  }
  bool movePinyinCursor(BridgeSession id, int) override {
    calls.push_back("movePinyinCursor");
    return sessions.count(id) && !refuseCursorMoves;
  }
  std::string takeCommit(BridgeSession id) override {
    auto found = sessions.find(id);
    if (found == sessions.end()) return {};
    return std::exchange(found->second.pendingCommit, {});
  }
  bool stagePinyinInput(BridgeSession id, const std::string& input) override {
    calls.push_back("stagePinyinInput " + input);
    return sessions.count(id) && onStage && onStage(id, input, false);
  }
  bool stageNineInput(BridgeSession id, const std::string& input) override {
    calls.push_back("stageNineInput " + input);
    return sessions.count(id) && onStage && onStage(id, input, true);
  }
  bool setPredictionInput(BridgeSession id, const std::string& input) override {
    calls.push_back("setPredictionInput " + input);
    auto found = sessions.find(id);
    if (found == sessions.end() || refusedPredictionInputs.count(input)) return false;
    found->second.rawInput = input;
    auto rows = predictionRows.find(input);
    found->second.batch = rows == predictionRows.end() ? std::vector<Row>() : rows->second;
    return true;
  }
  bool setNineInitialsProbeInput(BridgeSession id, const std::string& digits) override {
    return probe(id, "setNineInitialsProbeInput ", digits, initialsRows);
  }
  bool setPinyinProbeInput(BridgeSession id, const std::string& input) override {
    return probe(id, "setPinyinProbeInput ", input, pinyinProbeRows);
  }
  bool replacePendingInput(BridgeSession id, const std::string& expected, const std::string& replacement) override {
    calls.push_back("replacePendingInput " + expected + " " + replacement);
    return sessions.count(id) && onReplacePending && onReplacePending(id, expected, replacement);
  }

  std::string rawInput(BridgeSession id) override { return field(id, &Session::rawInput); }
  std::string preedit(BridgeSession id) override { return field(id, &Session::preedit); }
  std::int64_t preeditCursorUTF8(BridgeSession id) override {
    auto found = sessions.find(id);
    if (found == sessions.end()) return 0;
    const auto length = static_cast<std::int64_t>(found->second.preedit.size());
    return found->second.caret < 0 ? length : std::min(found->second.caret, length);
  }
  bool cursorAtEnd(BridgeSession id) override {
    auto found = sessions.find(id);
    return found != sessions.end() && found->second.caret < 0;
  }
  std::string selectedPrefix(BridgeSession id) override { return field(id, &Session::selectedPrefix); }
  std::int64_t unselectedInputStart(BridgeSession id) override {
    auto found = sessions.find(id);
    return found == sessions.end() ? -1 : found->second.unselectedStart;
  }
  std::int64_t predictionInputStart(BridgeSession id) override {
    auto found = sessions.find(id);
    return found == sessions.end() ? -1 : found->second.predictionStart;
  }
  std::string nineDisplayPreedit(BridgeSession id, const std::string&) override {
    return field(id, &Session::nineDisplay);
  }
  std::string nineReadablePreedit(BridgeSession id, const std::string&) override {
    return field(id, &Session::nineReadable);
  }
  std::int64_t pageNumber(BridgeSession id) override {
    auto found = sessions.find(id);
    return found == sessions.end() ? 0 : found->second.pageNumber;
  }
  bool hasNextPage(BridgeSession id) override {
    auto found = sessions.find(id);
    return found != sessions.end() && found->second.hasNextPage;
  }
  std::int64_t candidateCount(BridgeSession id) override {
    auto found = sessions.find(id);
    return found == sessions.end() ? 0 : static_cast<std::int64_t>(found->second.page.size());
  }
  std::string candidateText(BridgeSession id, std::int64_t row) override {
    auto found = sessions.find(id);
    if (found == sessions.end() || row < 0 || row >= static_cast<std::int64_t>(found->second.page.size())) return {};
    return found->second.page[static_cast<std::size_t>(row)];
  }

  // A bounded read examines one row for each row it returns and stops at
  // its bound, pending while rows it did not reach remain.
  std::int64_t loadCandidateBatchBounded(BridgeSession id, std::int64_t offset, std::int64_t limit,
                                         std::int64_t maximumScanned) override {
    auto found = sessions.find(id);
    if (found != sessions.end()) found->second.scanBounds.push_back(maximumScanned);
    return load(id, offset, limit, std::max<std::int64_t>(maximumScanned, 0));
  }
  std::int64_t loadCandidateBatch(BridgeSession id, std::int64_t offset, std::int64_t limit) override {
    return load(id, offset, limit, std::numeric_limits<std::int64_t>::max());
  }
  bool candidateBatchPending(BridgeSession id) override {
    auto found = sessions.find(id);
    return found != sessions.end() && found->second.pending;
  }
  std::int64_t candidateBatchScanned(BridgeSession id) override {
    auto found = sessions.find(id);
    return found == sessions.end() ? 0 : found->second.loadedCount;
  }
  std::string batchCandidateText(BridgeSession id, std::int64_t row) override {
    const auto* loaded = batchRow(id, row);
    return loaded ? loaded->text : std::string();
  }
  std::string batchCandidateComment(BridgeSession id, std::int64_t row) override {
    const auto* loaded = batchRow(id, row);
    return loaded ? loaded->comment : std::string();
  }
  std::int64_t batchCandidateIndex(BridgeSession id, std::int64_t row) override {
    const auto* loaded = batchRow(id, row);
    return loaded ? loaded->index : -1;
  }
  bool selectCandidateAbsolute(BridgeSession id, std::int64_t index) override {
    calls.push_back("selectCandidateAbsolute " + std::to_string(index));
    return sessions.count(id) && onSelect && onSelect(id, index);
  }

  std::string ninePreferredReading(BridgeSession id) override { return field(id, &Session::ninePreferredReading); }
  std::string ninePreferredText(BridgeSession id) override { return field(id, &Session::ninePreferredText); }
  int nineCandidatePathPriority(BridgeSession, const std::string& reading) override {
    return pathPriority ? pathPriority(reading) : 2;
  }
  int nineRememberVisibleCandidatePath(BridgeSession id, const std::string& raw, const std::string& prefix,
                                       const std::string& text, const std::string& reading,
                                       const std::optional<std::string>& mapped) override {
    auto found = sessions.find(id);
    if (found == sessions.end()) return 0;
    found->second.rememberedPaths.push_back({raw, prefix, text, reading, mapped});
    return 1;
  }
  bool selectNinePreferredPrefix(BridgeSession id, const std::string& raw, const std::string& prefix,
                                 const std::string& text, const std::string& reading) override {
    calls.push_back("selectNinePreferredPrefix");
    return sessions.count(id) && onSelectPreferredPrefix &&
           onSelectPreferredPrefix(id, {raw, prefix, text, reading, std::nullopt});
  }
  std::string commitNinePreferredCandidate(BridgeSession id, const std::string& raw, const std::string& prefix,
                                           const std::string& text, const std::string& reading) override {
    calls.push_back("commitNinePreferredCandidate");
    if (!sessions.count(id) || !onCommitPreferred) return {};
    return onCommitPreferred(id, {raw, prefix, text, reading, std::nullopt});
  }

  bool candidateTextAllowed(const std::string& text) override { return !text.empty() && !refusedTexts.count(text); }
  bool candidateReadingAllowed(const std::string& text, const std::string& reading) override {
    return candidateTextAllowed(text) && !refusedReadings.count(reading);
  }
  int autoPhraseStatus(const std::string& text) override {
    const auto found = phraseStatus.find(text);
    return found == phraseStatus.end() ? 0 : found->second;
  }
  int learnPhrase(const std::string& reading, const std::string& text) override {
    learnedPhrases.push_back(reading + "|" + text);
    return learnPhraseResult;
  }
  int forgetPhrase(const std::string& reading, const std::string& text) override {
    forgottenPhrases.push_back(reading + "|" + text);
    return forgetPhraseResult;
  }

  int exportLearning(const std::string& path) override {
    calls.push_back("exportLearning");
    if (!sessions.empty()) return -2;
    exports.push_back(path);
    return failExport && failExport(path) ? -1 : 0;
  }
  int importLearning(const std::string& path) override {
    calls.push_back("importLearning");
    if (!sessions.empty()) return -2;
    imports.push_back(path);
    return failImport ? -1 : 1;
  }
  bool setWordPinned(const std::string& reading, const std::string& text, bool pin) override {
    pinCalls.push_back(reading + "|" + text + (pin ? "|pinned" : "|unpinned"));
    if (pin)
      pinned.emplace(reading, text);
    else
      pinned.erase({reading, text});
    return initialized_;
  }
  int resetWordFrequency(const std::string& reading, const std::string& text, std::uint64_t count) override {
    calls.push_back("resetWordFrequency");
    if (!sessions.empty()) return -2;
    frequencyResets.push_back(reading + "|" + text + "|" + std::to_string(count));
    return resetAnswer;
  }

  bool languageInitialize(const std::string&) override {
    calls.push_back("languageInitialize");
    return languageReady;
  }
  // Keyed by (context, text); a pair not scripted has no score.
  double languageScore(const std::string& context, const std::string& text) override {
    const auto found = languageScores.find({context, text});
    return found == languageScores.end() ? std::nan("") : found->second;
  }

 private:
  bool probe(BridgeSession id, const char* name, const std::string& input,
             const std::map<std::string, std::vector<Row>>& rows) {
    calls.push_back(name + input);
    auto found = sessions.find(id);
    if (found == sessions.end() || refusedProbeInputs.count(input)) return false;
    found->second.rawInput = input;
    auto given = rows.find(input);
    found->second.batch = given == rows.end() ? std::vector<Row>() : given->second;
    return true;
  }
  bool switchMode(BridgeSession id, const char* name, bool Session::*mode, bool on) {
    calls.push_back(std::string(name) + (on ? " on" : " off"));
    auto found = sessions.find(id);
    if (found == sessions.end() || refuseModeSwitches) return false;
    found->second.*mode = on;
    return true;
  }
  std::string field(BridgeSession id, std::string Session::*member) const {
    auto found = sessions.find(id);
    return found == sessions.end() ? std::string() : found->second.*member;
  }
  std::int64_t load(BridgeSession id, std::int64_t offset, std::int64_t limit, std::int64_t bound) {
    calls.push_back("loadCandidateBatch");
    auto found = sessions.find(id);
    if (found == sessions.end()) return 0;
    auto& s = found->second;
    s.loads.emplace_back(offset, limit);
    s.loadedCount = 0;
    s.pending = false;
    if (offset < 0 || limit < 1) return 0;
    const auto size = static_cast<std::int64_t>(s.batch.size());
    s.loadedOffset = std::min(offset, size);
    const auto wanted = std::min(limit, size - s.loadedOffset);
    s.loadedCount = std::min(wanted, bound);
    s.pending = s.loadedCount < wanted;
    return s.loadedCount;
  }
  const Row* batchRow(BridgeSession id, std::int64_t row) const {
    auto found = sessions.find(id);
    if (found == sessions.end() || row < 0 || row >= found->second.loadedCount) return nullptr;
    return &found->second.batch[static_cast<std::size_t>(found->second.loadedOffset + row)];
  }

  bool initialized_ = false;
  std::string shared_;
  std::string user_;
  BridgeSession lastSession_ = 0;
};

}  // namespace quillix::testing
