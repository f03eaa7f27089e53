#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/input_candidate.h"
#include "app/engine/native_engine.h"
#include "app/frontend/mac_input_client.h"
#include "app/services/desktop_candidate_layout.h"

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
  };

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

  NativeEngine& engine() { return *engine_; }
  bool english() const { return english_; }
  const std::string& numericLiteralTail() const { return numericLiteralTail_; }
  const std::string& observedPersonalEpoch() const { return observedPersonalEpoch_; }
  // Told when the rows change outside a key event.
  std::function<void()> candidatesChanged;

 private:
  MacInputSession(std::shared_ptr<NativeEngine> engine, Options options);

  std::optional<bool> handleCapsLock(const std::optional<std::string>& text, std::int64_t keyCode,
                                     std::int64_t flags, MacInputClient& client);
  std::optional<bool> typeNumberLiterally(const std::string& text, MacInputClient& client);
  void keepLiteralTail(std::int32_t keySymbol);
  std::optional<bool> handleComposingKey(std::int32_t keySymbol, std::int64_t flags, MacInputClient& client);
  bool giveToEngine(std::int32_t keySymbol, const std::string& oldComposition, MacInputClient& client);
  void deliver(const std::string& text, MacInputClient& client);

  bool ready() const;
  bool capsLockSwitchOn() const;
  void epochCheck();
  void resetPersonalState();
  void forgetCorrection();
  void disarmEmptyPair();
  void refreshRows();

  std::shared_ptr<NativeEngine> engine_;
  bool english_ = false;
  std::int64_t candidateOffset_ = 0;
  bool expanded_ = false;
  std::int64_t selectedIndex_ = 0;
  DesktopCandidateLayout candidateLayout_;
  std::int64_t rowRevision_ = -1;
  std::vector<InputCandidate> rows_;
  bool navigationLocked_ = false;
  std::optional<bool> capsLockSwitchOverride_;
  std::function<PairingSettings()> symbolPairingSettings_;
  // Raised each time an armed empty-pair deletion is given up.
  std::uint64_t emptyPairGeneration_ = 0;
  bool observedCapsLock_ = false;
  std::string numericLiteralTail_;
  std::function<std::string()> personalEpoch_;
  std::string observedPersonalEpoch_;
  std::function<void()> stopResetObservation_;
  std::function<double()> now_;
};

}  // namespace quillix
