#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frontend/controller/imk_client.h"
#include "app/frontend/session/mac_input_session.h"
#include "testing/scripted_text_client.h"

namespace quillix::testing {

// Virtual key codes of the keys tests press; any other key is sent with a
// code outside the session's table, so its text decides.
inline constexpr std::int64_t returnCode = 36;
inline constexpr std::int64_t spaceCode = 49;
inline constexpr std::int64_t deleteCode = 51;
inline constexpr std::int64_t escapeCode = 53;
inline constexpr std::int64_t pageUpCode = 116;
inline constexpr std::int64_t pageDownCode = 121;
inline constexpr std::int64_t leftCode = 123;
inline constexpr std::int64_t rightCode = 124;
inline constexpr std::int64_t downCode = 125;
inline constexpr std::int64_t upCode = 126;
inline constexpr std::int64_t capsLockCode = 57;
inline constexpr std::int64_t textCode = 0;

// An input session over an engine and a scripted client, with the personal
// epoch and the reset observation in the test's hands.
struct InputSessionDriver {
  ScriptedTextClient text;
  std::string epoch = "initial";
  // The session's clock, in seconds.
  double clock = 0;
  std::function<void()> resetHandler;
  int observationsStopped = 0;
  std::shared_ptr<MacInputSession> session;

  using Configure = std::function<void(MacInputSession::Options&)>;

  explicit InputSessionDriver(std::shared_ptr<NativeEngine> engine, std::optional<bool> capsLockSwitch = false,
                              const Configure& configure = {}) {
    MacInputSession::Options options;
    options.capsLockSwitchEnabled = capsLockSwitch;
    options.now = [this] { return clock; };
    options.personalEpoch = [this] { return epoch; };
    options.observePersonalReset = [this](std::function<void()> handler) -> std::function<void()> {
      resetHandler = std::move(handler);
      return [this] { ++observationsStopped; };
    };
    if (configure) configure(options);
    session = MacInputSession::make(std::move(engine), std::move(options));
  }

  bool press(std::optional<std::string> keyText, std::int64_t keyCode = textCode, std::int64_t flags = 0) {
    IMKClient client(text, std::nullopt);
    return session->input(keyText, keyCode, flags, client);
  }
  // Types each letter as its own key; true when every key was consumed.
  bool type(const std::string& letters) {
    bool consumed = true;
    for (char letter : letters) consumed = press(std::string(1, letter)) && consumed;
    return consumed;
  }
  // The application's own BackSpace: removes the character before the caret.
  void applicationDeletes() {
    const auto caret = text.selection().location;
    if (caret > 0) text.insertText("", {caret - 1, 1});
  }
  void choose(const InputCandidate& row) {
    IMKClient client(text, std::nullopt);
    session->chooseCandidate(row, client);
  }
  void toggleEnglish() {
    IMKClient client(text, std::nullopt);
    session->toggleEnglish(client);
  }
};

}  // namespace quillix::testing
