#include "app/frontend/session/mac_input_session.h"

#include <algorithm>
#include <utility>

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/frontend/session/key_symbols.h"
#include "app/services/keyboard_preferences.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/main_queue.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

namespace keys = key_symbols;

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double referenceDateOffset = 978307200;
constexpr std::size_t literalTailLimit = 32;

MacInputSession::Options withDefaults(MacInputSession::Options options) {
  if (!options.now) options.now = [] { return Clock::system().wallTime() - referenceDateOffset; };
  // Every key reads the epoch; the folder it lies in is resolved once.
  if (!options.personalEpoch)
    options.personalEpoch = [storage = PersonalLexiconLocation::directory()] {
      return PersonalDataReset::generation(storage);
    };
  if (!options.observePersonalReset) {
    options.observePersonalReset = [](std::function<void()> handler) -> std::function<void()> {
      const auto token = PersonalDataReset::observe(std::move(handler));
      return [token] { PersonalDataReset::removeObserver(token); };
    };
  }
  if (!options.symbolPairingSettings) {
    options.symbolPairingSettings = [] {
      return MacInputSession::PairingSettings{KeyboardPreferences::autoPairSymbols(),
                                              KeyboardPreferences::caretInsidePairs()};
    };
  }
  if (!options.semanticEnabled) options.semanticEnabled = [] { return KeyboardPreferences::macSemanticEnabled(); };
  if (options.mainQueue == nullptr) options.mainQueue = &dispatch::MainQueue::shared();
  return options;
}

bool isDigit(std::int32_t keySymbol) { return keySymbol >= '0' && keySymbol <= '9'; }

bool onlyLetters(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether the last character before the caret is a number.
bool followsNumber(const std::optional<SurroundingText>& surroundings) {
  if (!surroundings || surroundings->before.empty()) return false;
  const auto scalars = text::scalars(surroundings->before);
  return text::numericType(scalars.back()) != text::NumericType::none;
}

}  // namespace

std::shared_ptr<MacInputSession> MacInputSession::make(std::shared_ptr<NativeEngine> engine, Options options) {
  options = withDefaults(std::move(options));
  const auto observe = std::move(options.observePersonalReset);
  std::shared_ptr<MacInputSession> session(new MacInputSession(std::move(engine), std::move(options)));
  std::weak_ptr<MacInputSession> weak = session;
  session->stopResetObservation_ = observe([weak] {
    if (const auto live = weak.lock()) live->resetPersonalState();
  });
  return session;
}

MacInputSession::MacInputSession(std::shared_ptr<NativeEngine> engine, Options options)
    : engine_(std::move(engine)),
      candidateLayout_(options.candidateLayout),
      capsLockSwitchOverride_(options.capsLockSwitchEnabled),
      symbolPairingSettings_(std::move(options.symbolPairingSettings)),
      personalEpoch_(std::move(options.personalEpoch)),
      observedPersonalEpoch_(personalEpoch_()),
      now_(std::move(options.now)),
      semanticEnabled_(std::move(options.semanticEnabled)),
      choices_(std::move(options.choices)),
      mainQueue_(options.mainQueue),
      beep_(std::move(options.beep)) {
  if (options.semanticDirectory && options.makeRanker) ranker_ = options.makeRanker(*options.semanticDirectory);
}

MacInputSession::~MacInputSession() {
  if (stopResetObservation_) stopResetObservation_();
  stopReranking(false);
  rowWork_.cancel();
}

bool MacInputSession::input(const std::optional<std::string>& text, std::int64_t keyCode, std::int64_t flags,
                            MacInputClient& client) {
  epochCheck();
  if (!ready()) {
    disarmEmptyPair();
    return false;
  }
  if ((flags & (keys::controlFlag | keys::optionFlag | keys::commandFlag)) != 0) {
    forgetCorrection();
    return false;
  }
  if (const auto answer = handleCapsLock(text, keyCode, flags, client)) return *answer;

  const auto keySymbol = keys::translate(keyCode, text);
  if (!keySymbol) {
    forgetCorrection();
    return false;
  }
  const std::string oldComposition = engine_->preedit();
  if (*keySymbol == keys::backSpace && oldComposition.empty() && engine_->rawInput().empty()) {
    if (const auto answer = deleteEmptyPair(client)) return *answer;
  } else {
    disarmEmptyPair();
  }

  if (*keySymbol == keys::returnKey && !oldComposition.empty() && !english_) {
    forgetCorrection();
    stopReranking(true);
    // Nine-key input commits its first row that is not English.
    if (engine_->nineKeyInput()) {
      const auto line = candidateRows();
      const auto first = std::find_if(line.begin(), line.end(), [](const auto& row) { return !row.latinInput; });
      if (first != line.end()) chooseCandidate(*first, client);
      return true;
    }
    const auto taken = engine_->takePendingInput();
    candidateOffset_ = 0;
    expanded_ = false;
    refreshRows();
    deliver(taken, client);
    return true;
  }

  if (ownCommit_) {
    if (const auto answer = ownCommitKey(*keySymbol, text, flags, oldComposition, client)) return *answer;
  }
  if (text && text::graphemeCount(*text) == 1 && SymbolPairing::pairs().contains(*text)) {
    typeOpening(*text, client);
    return true;
  }

  if (!english_ && oldComposition.empty() && text) {
    if (const auto answer = typeNumberLiterally(*text, client)) return *answer;
  }
  keepLiteralTail(*keySymbol);

  if (oldComposition.empty()) {
    if (text && !english_ && onlyLetters(*text)) engine_->setHostContext(client.surroundingText());
    return giveToEngine(*keySymbol, oldComposition, client);
  }
  if (english_) return giveToEngine(*keySymbol, oldComposition, client);
  if (const auto answer = handleComposingKey(*keySymbol, flags, client)) return *answer;
  return giveToEngine(*keySymbol, oldComposition, client);
}

std::optional<bool> MacInputSession::handleCapsLock(const std::optional<std::string>& text, std::int64_t keyCode,
                                                    std::int64_t flags, MacInputClient& client) {
  if (!capsLockSwitchOn()) {
    observedCapsLock_ = false;
    return std::nullopt;
  }
  const bool capsLock = (flags & keys::capsLockFlag) != 0;
  if (capsLock != observedCapsLock_) {
    observedCapsLock_ = capsLock;
    if (capsLock != english_) {
      toggleEnglish(client);
      refreshRows();
    }
  }
  if (keyCode == keys::capsLockKeyCode) return true;
  const auto scalar = keys::singleScalar(text);
  const bool letter = scalar && ((*scalar >= 'a' && *scalar <= 'z') || (*scalar >= 'A' && *scalar <= 'Z'));
  if (!capsLock || !english_ || !letter) return std::nullopt;
  // While Caps Lock switches the language it types no capitals.
  disarmEmptyPair();
  const bool shift = (flags & keys::shiftFlag) != 0;
  const auto lower = static_cast<char>(*scalar | 0x20);
  client.insert(std::string(1, shift ? static_cast<char>(lower - 'a' + 'A') : lower));
  return true;
}

// Digits, and a "." that continues a number, go into the field as typed.
std::optional<bool> MacInputSession::typeNumberLiterally(const std::string& text, MacInputClient& client) {
  if (text.size() != 1) return std::nullopt;
  const char key = text.front();
  if (key == '.') {
    if (numericLiteralTail_.empty() && !followsNumber(client.surroundingText())) return std::nullopt;
  } else if (!isDigit(key)) {
    return std::nullopt;
  }
  numericLiteralTail_ += key;
  if (numericLiteralTail_.size() > literalTailLimit) {
    numericLiteralTail_.erase(0, numericLiteralTail_.size() - literalTailLimit);
  }
  engine_->noteLiteralInput(text);
  client.insert(text);
  refreshRows();
  return true;
}

void MacInputSession::keepLiteralTail(std::int32_t keySymbol) {
  if (keySymbol == keys::backSpace) {
    if (!numericLiteralTail_.empty()) numericLiteralTail_.pop_back();
  } else if (keySymbol != '.' && !isDigit(keySymbol)) {
    numericLiteralTail_.clear();
  }
}

// A BackSpace right after a pair was typed removes the pair when the field
// still proves it empty and untouched; otherwise it is an ordinary key.
std::optional<bool> MacInputSession::deleteEmptyPair(MacInputClient& client) {
  if (!emptySymbolPair_.plan()) return std::nullopt;
  const auto plan = emptySymbolPair_.consume(client.symbolPairContext());
  if (!plan || !client.deleteSymbolPair(*plan)) return std::nullopt;
  forgetCorrection();
  candidateOffset_ = 0;
  refreshRows();
  return true;
}

void MacInputSession::typeOpening(const std::string& opening, MacInputClient& client) {
  const auto settings = symbolPairingSettings_();
  const auto plan = SymbolPairing::plan(opening, settings.autoPair, settings.caretInside);
  finishComposition(client);
  const auto before = client.symbolPairContext();
  const auto token = emptySymbolPair_.generation();
  engine_->noteLiteralInput(plan.text);
  client.insertPair(plan.text, plan.caretBack);
  emptySymbolPair_.arm(opening, plan, before, token);
  if (plan.caretBack > 0) engine_->resetPredictionContext(false);
  refreshRows();
}

// Punctuation after a spelling repair that covers the whole input commits
// the repair first. What the choice commits always reaches the field; when
// a composition is left, the key then goes on to the engine.
bool MacInputSession::commitRepairBeforePunctuation(std::int32_t keySymbol, MacInputClient& client) {
  const auto mark = keys::fullWidthMark(keySymbol);
  if (!mark || !choices_) return false;
  const auto line = candidateRows();
  if (line.empty() || !line.front().pinyinRepair || line.front().pinyinRemainder) return false;
  const auto prefix = engine_->selectedPrefixText();
  const auto commit = choices_->chooseCandidateImpl(line.front());
  choices_->finishExplicitChoice(line.front(), prefix, commit);
  if (commit.empty()) return false;
  if (!engine_->preedit().empty()) {
    deliver(commit, client);
    return false;
  }
  engine_->noteLiteralInput(*mark);
  deliver(commit + *mark, client);
  candidateOffset_ = 0;
  return true;
}

// Keys on an open Chinese composition that the session settles itself.
std::optional<bool> MacInputSession::handleComposingKey(std::int32_t keySymbol, std::int64_t flags,
                                                        MacInputClient& client) {
  refreshRows();
  const bool shift = (flags & keys::shiftFlag) != 0;
  switch (keySymbol) {
    case keys::escape:
      if (!expanded_) return std::nullopt;
      toggleExpanded();
      return true;
    case keys::left:
    case keys::right:
      if (!shift) {
        moveSelection(keySymbol == keys::left ? -1 : 1);
      } else if (engine_->movePinyinCursor(keySymbol == keys::left ? -1 : 1)) {
        refreshRows();
        deliver("", client);
      }
      return true;
    case keys::up:
    case keys::down:
      stopReranking(true);
      if (expanded_) {
        moveSelection(keySymbol == keys::up ? -candidateLayout_.expandedColumns() : candidateLayout_.expandedColumns());
      } else {
        toggleExpanded();
      }
      return true;
    case keys::pageUp:
    case keys::pageDown:
      page(keySymbol == keys::pageUp ? -1 : 1);
      return true;
    default:
      break;
  }
  if (commitRepairBeforePunctuation(keySymbol, client)) return true;
  if (keySymbol == keys::space || (keySymbol >= '1' && keySymbol <= '9')) {
    const auto line = candidateRows();
    if (!line.empty()) {
      std::optional<InputCandidate> row;
      if (keySymbol == keys::space) {
        row = highlightedCandidate();
      } else if (static_cast<std::size_t>(keySymbol - '1') < line.size()) {
        row = line[static_cast<std::size_t>(keySymbol - '1')];
      }
      if (const auto selectable = keyboardSelectable(row, english_)) chooseCandidate(*selectable, client);
      return true;
    }
    const auto typed = engine_->takeReadablePendingInput("") + text::utf8(std::u32string(1, char32_t(keySymbol)));
    engine_->noteLiteralInput(typed);
    deliver(typed, client);
    refreshRows();
    return true;
  }
  return std::nullopt;
}

bool MacInputSession::giveToEngine(std::int32_t keySymbol, const std::string& oldComposition,
                                   MacInputClient& client) {
  const auto result = engine_->key(keySymbol, 0);
  candidateOffset_ = 0;
  refreshRows();
  if (result.handled || !result.commit.empty()) {
    deliver(result.commit, client);
    return result.handled;
  }
  if (engine_->preedit() != oldComposition) deliver("", client);
  return false;
}

void MacInputSession::deliver(const std::string& text, MacInputClient& client) {
  if (!text.empty()) client.insert(text);
  if (text.empty() || !engine_->preedit().empty()) {
    client.mark(engine_->displayedPreedit(""), engine_->compositionCursorUTF16());
  }
}

void MacInputSession::toggleEnglish(MacInputClient& client) {
  epochCheck();
  forgetCorrection();
  candidateOffset_ = 0;
  const auto taken = engine_->switchToEnglish(!english_);
  if (!taken.empty()) client.insert(taken);
  english_ = !english_;
}

void MacInputSession::finishComposition(MacInputClient& client) {
  epochCheck();
  forgetCorrection();
  numericLiteralTail_.clear();
  candidateOffset_ = 0;
  const auto taken = engine_->takePendingInput();
  if (!taken.empty()) client.insert(taken);
}

bool MacInputSession::ready() const {
  return engine_->runtimeReady() && engine_->personalEpoch() == NativeEngine::startRecord().initializedEpoch;
}

bool MacInputSession::capsLockSwitchOn() const {
  return capsLockSwitchOverride_.value_or(KeyboardPreferences::macCapsLockSwitchEnabled());
}

void MacInputSession::epochCheck() {
  if (personalEpoch_() != observedPersonalEpoch_) resetPersonalState();
}

// Everything personal in the session belongs to one epoch; a new epoch
// starts it afresh, composition included.
void MacInputSession::resetPersonalState() {
  observedPersonalEpoch_ = personalEpoch_();
  ownCommit_.reset();
  phraseTracker_.reset();
  disarmEmptyPair();
  stopReranking(false);
  rowWork_.cancel();
  rows_.clear();
  rowsFinal_ = true;
  rowRevision_ = -1;
  candidateOffset_ = 0;
  selectedIndex_ = 0;
  expanded_ = false;
  navigationLocked_ = false;
  numericLiteralTail_.clear();
  for (const auto& open : managementMenus_) {
    if (const auto menu = open.lock()) menu->cancelTrackingAndClear();
  }
  managementMenus_.clear();
  engine_->clear();
  engine_->resetPredictionContext(false);
  if (candidatesChanged) candidatesChanged();
}

void MacInputSession::disarmEmptyPair() { emptySymbolPair_.disarm(); }

}  // namespace quillix
