#include "app/engine/live/live_bridge.h"

#include <cstdint>
#include <limits>

#include "quillix/bridge.h"

namespace quillix {
namespace {

std::string copied(const char* text) { return text ? std::string(text) : std::string(); }

// The bridge marks "no position" with the largest unsigned value.
std::int64_t position(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? -1
                                                                                       : static_cast<std::int64_t>(value);
}

// Rows and offsets handed to the bridge: a negative one names no row, which
// the bridge's largest value says just as well.
std::uint64_t unsignedRow(std::int64_t row) {
  return row < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(row);
}

}  // namespace

LiveBridge& LiveBridge::shared() {
  static LiveBridge bridge;
  return bridge;
}

bool LiveBridge::initialize(const std::string& sharedFolder, const std::string& userFolder, bool fullDeploy) {
  return qx_initialize(sharedFolder.c_str(), userFolder.c_str(), fullDeploy ? 1 : 0);
}
int LiveBridge::setLearningCapacityProfile(const std::string& name, int version) {
  return qx_set_learning_capacity_profile(name.c_str(), version);
}
void LiveBridge::finalize() { qx_finalize(); }
BridgeSession LiveBridge::createSession() { return qx_create_session(); }
BridgeSession LiveBridge::createPrivateSession(bool nineKey) { return qx_create_private_session(nineKey ? 1 : 0); }
void LiveBridge::destroySession(BridgeSession session) { qx_destroy_session(session); }
std::int64_t LiveBridge::activeSessionCount() { return position(qx_active_session_count()); }
std::uint64_t LiveBridge::processMemoryFootprint() { return qx_process_memory_footprint(); }
std::uint64_t LiveBridge::processPeakMemoryFootprint() { return qx_process_peak_memory_footprint(); }

bool LiveBridge::setPrivate(BridgeSession session, bool enabled) { return qx_set_private(session, enabled) != 0; }
bool LiveBridge::setNineKey(BridgeSession session, bool enabled) { return qx_set_nine_key(session, enabled) != 0; }
bool LiveBridge::setAsciiMode(BridgeSession session, bool enabled) { return qx_set_ascii_mode(session, enabled); }

bool LiveBridge::processKey(BridgeSession session, int keycode, int modifiers) {
  return qx_process_key(session, keycode, modifiers) != 0;
}
void LiveBridge::clear(BridgeSession session) { qx_clear(session); }
bool LiveBridge::movePinyinCursor(BridgeSession session, int delta) { return qx_move_pinyin_cursor(session, delta); }
std::string LiveBridge::takeCommit(BridgeSession session) { return copied(qx_take_commit(session)); }
bool LiveBridge::stagePinyinInput(BridgeSession session, const std::string& input) {
  return qx_stage_pinyin_input(session, input.c_str());
}
bool LiveBridge::stageNineInput(BridgeSession session, const std::string& input) {
  return qx_stage_nine_input(session, input.c_str()) != 0;
}
bool LiveBridge::setPredictionInput(BridgeSession session, const std::string& input) {
  return qx_set_prediction_input(session, input.c_str());
}
bool LiveBridge::setNineInitialsProbeInput(BridgeSession session, const std::string& digits) {
  return qx_set_nine_initials_probe_input(session, digits.c_str()) != 0;
}
bool LiveBridge::setPinyinProbeInput(BridgeSession session, const std::string& input) {
  return qx_set_pinyin_probe_input(session, input.c_str());
}
bool LiveBridge::replacePendingInput(BridgeSession session, const std::string& expected,
                                     const std::string& replacement) {
  return qx_replace_pending_input(session, expected.c_str(), replacement.c_str());
}

std::string LiveBridge::rawInput(BridgeSession session) { return copied(qx_raw_input(session)); }
std::string LiveBridge::preedit(BridgeSession session) { return copied(qx_preedit(session)); }
std::int64_t LiveBridge::preeditCursorUTF8(BridgeSession session) { return position(qx_preedit_cursor_utf8(session)); }
bool LiveBridge::cursorAtEnd(BridgeSession session) { return qx_cursor_at_end(session); }
std::string LiveBridge::selectedPrefix(BridgeSession session) { return copied(qx_selected_prefix(session)); }
std::int64_t LiveBridge::unselectedInputStart(BridgeSession session) {
  return position(qx_unselected_input_start(session));
}
std::int64_t LiveBridge::predictionInputStart(BridgeSession session) {
  return position(qx_prediction_input_start(session));
}
std::string LiveBridge::nineDisplayPreedit(BridgeSession session, const std::string& reading) {
  return copied(qx_nine_display_preedit(session, reading.c_str()));
}
std::string LiveBridge::nineReadablePreedit(BridgeSession session, const std::string& reading) {
  return copied(qx_nine_readable_preedit(session, reading.c_str()));
}
std::int64_t LiveBridge::pageNumber(BridgeSession session) { return qx_page_number(session); }
bool LiveBridge::hasNextPage(BridgeSession session) { return qx_has_next_page(session); }
std::int64_t LiveBridge::candidateCount(BridgeSession session) { return position(qx_candidate_count(session)); }
std::string LiveBridge::candidateText(BridgeSession session, std::int64_t row) {
  return copied(qx_candidate_text(session, unsignedRow(row)));
}

std::int64_t LiveBridge::loadCandidateBatchBounded(BridgeSession session, std::int64_t offset, std::int64_t limit,
                                                   std::int64_t maximumScanned) {
  const auto loaded = position(qx_load_candidate_batch_bounded(session, unsignedRow(offset), unsignedRow(limit),
                                                                unsignedRow(maximumScanned)));
  rowsScanned_ += qx_candidate_batch_scanned(session);
  return loaded;
}
std::int64_t LiveBridge::loadCandidateBatch(BridgeSession session, std::int64_t offset, std::int64_t limit) {
  const auto loaded = position(qx_load_candidate_batch(session, unsignedRow(offset), unsignedRow(limit)));
  rowsScanned_ += qx_candidate_batch_scanned(session);
  return loaded;
}
bool LiveBridge::candidateBatchPending(BridgeSession session) { return qx_candidate_batch_pending(session); }
std::int64_t LiveBridge::candidateBatchScanned(BridgeSession session) {
  return position(qx_candidate_batch_scanned(session));
}
std::string LiveBridge::batchCandidateText(BridgeSession session, std::int64_t row) {
  return copied(qx_batch_candidate_text(session, unsignedRow(row)));
}
std::string LiveBridge::batchCandidateComment(BridgeSession session, std::int64_t row) {
  return copied(qx_batch_candidate_comment(session, unsignedRow(row)));
}
std::int64_t LiveBridge::batchCandidateIndex(BridgeSession session, std::int64_t row) {
  return qx_batch_candidate_index(session, unsignedRow(row));
}
bool LiveBridge::selectCandidateAbsolute(BridgeSession session, std::int64_t index) {
  return qx_select_candidate_absolute(session, unsignedRow(index)) != 0;
}

std::string LiveBridge::ninePreferredReading(BridgeSession session) {
  return copied(qx_nine_preferred_reading(session));
}
std::string LiveBridge::ninePreferredText(BridgeSession session) { return copied(qx_nine_preferred_text(session)); }
int LiveBridge::nineCandidatePathPriority(BridgeSession session, const std::string& reading) {
  return qx_nine_candidate_path_priority(session, reading.c_str());
}
int LiveBridge::nineRememberVisibleCandidatePath(BridgeSession session, const std::string& rawInput,
                                                 const std::string& selectedPrefix, const std::string& text,
                                                 const std::string& reading,
                                                 const std::optional<std::string>& mappedCode) {
  return qx_nine_remember_visible_candidate_path(session, rawInput.c_str(), selectedPrefix.c_str(), text.c_str(),
                                                 reading.c_str(), mappedCode ? mappedCode->c_str() : nullptr);
}
bool LiveBridge::selectNinePreferredPrefix(BridgeSession session, const std::string& rawInput,
                                           const std::string& selectedPrefix, const std::string& text,
                                           const std::string& reading) {
  return qx_select_nine_preferred_prefix(session, rawInput.c_str(), selectedPrefix.c_str(), text.c_str(),
                                         reading.c_str()) != 0;
}
std::string LiveBridge::commitNinePreferredCandidate(BridgeSession session, const std::string& rawInput,
                                                     const std::string& selectedPrefix, const std::string& text,
                                                     const std::string& reading) {
  return copied(qx_commit_nine_preferred_candidate(session, rawInput.c_str(), selectedPrefix.c_str(), text.c_str(),
                                                   reading.c_str()));
}

bool LiveBridge::candidateTextAllowed(const std::string& text) { return qx_candidate_text_allowed(text.c_str()) != 0; }
bool LiveBridge::candidateReadingAllowed(const std::string& text, const std::string& reading) {
  return qx_candidate_reading_allowed(text.c_str(), reading.c_str()) != 0;
}
int LiveBridge::autoPhraseStatus(const std::string& text) { return qx_auto_phrase_status(text.c_str()); }
int LiveBridge::learnPhrase(const std::string& reading, const std::string& text) {
  return qx_learn_phrase(reading.c_str(), text.c_str());
}
int LiveBridge::forgetPhrase(const std::string& reading, const std::string& text) {
  return qx_forget_phrase(reading.c_str(), text.c_str());
}

int LiveBridge::exportLearning(const std::string& path) { return qx_export_learning(path.c_str()); }
int LiveBridge::importLearning(const std::string& path) { return qx_import_learning(path.c_str()); }
bool LiveBridge::setWordPinned(const std::string& reading, const std::string& text, bool pinned) {
  return qx_set_word_pinned(reading.c_str(), text.c_str(), pinned) != 0;
}
int LiveBridge::resetWordFrequency(const std::string& reading, const std::string& text, std::uint64_t count) {
  return qx_reset_word_frequency(reading.c_str(), text.c_str(), count);
}

bool LiveBridge::languageInitialize(const std::string& sharedFolder) {
  return qx_language_initialize(sharedFolder.c_str());
}
double LiveBridge::languageScore(const std::string& context, const std::string& text) {
  return qx_language_score(context.c_str(), text.c_str());
}

}  // namespace quillix
