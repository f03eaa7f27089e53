#include <algorithm>

#include "app/desktopclipboard/automatic/apple_clipboard_once.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"
#include "platform/pasteboard/pasteboard.h"

namespace quillix {

// What a finish carries across the claim on the utility queue.
struct AutomaticClipboardBridge::Claim {
  Session session;
  AutomaticClipboardState::Pass token;
  std::optional<encoding::Uuid> chosen;
  std::vector<ReceivedClipboard> candidates;
  encoding::Uuid finishEpoch;
  std::string generation;
  std::function<bool()> validating;
  std::optional<std::vector<bool>> answers;
};

void AutomaticClipboardBridge::finish(const std::optional<Session>& session, int received, std::uint64_t now,
                                      std::function<bool()> validating, std::function<void()> done) {
  if (!session || !currentScope_ || *currentScope_ != session->scope) {
    suspend();
    done();
    return;
  }
  if (!token_) {
    done();
    return;
  }
  auto claim = std::make_shared<Claim>();
  claim->session = *session;
  claim->token = std::move(*token_);
  token_.reset();

  automaticWriteAllowed(pasteboard::general()->changeCount());
  std::vector<AutomaticClipboardState::Remote> remotes;
  for (const ReceivedClipboard& clip : session->clips) {
    remotes.emplace_back(clip.id, clip.sender, digest(clip.text), clip.expiresAt);
  }
  claim->chosen = state_.finish(claim->token, pasteboard::general()->changeCount(), remotes, received,
                                session->device, now, session->outgoingPending);
  for (const ReceivedClipboard& clip : session->clips) {
    if (clip.sender != session->device && valid(clip.text)) claim->candidates.push_back(clip);
  }
  claim->finishEpoch = finishEpoch_;
  claim->generation = AppleClipboardOnce::generation();
  claim->validating = std::move(validating);

  // Every candidate is claimed, also those not written: a clip held back by
  // the user's own copy must never overwrite a later one.
  surroundings_.utility->async([weak = weak_from_this(), claim, done = std::move(done),
                                main = surroundings_.main]() mutable {
    std::vector<std::string> texts;
    for (const ReceivedClipboard& clip : claim->candidates) texts.push_back(clip.text);
    try {
      claim->answers = AppleClipboardOnce::claim(ClipboardOnceReceipts::Kind::delivery, texts, claim->generation);
    } catch (...) {
      claim->answers.reset();
    }
    main->async([weak = std::move(weak), claim = std::move(claim), done = std::move(done)] {
      if (const auto bridge = weak.lock()) bridge->write(*claim);
      done();
    });
  });
}

void AutomaticClipboardBridge::write(const Claim& claim) {
  if (finishEpoch_ != claim.finishEpoch || currentScope_ != claim.session.scope) return;
  if (!claim.validating() || AppleClipboardOnce::generation() != claim.generation || !claim.chosen) return;
  const auto at = std::find_if(claim.candidates.begin(), claim.candidates.end(),
                               [&](const ReceivedClipboard& clip) { return clip.id == *claim.chosen; });
  if (at == claim.candidates.end()) return;
  const auto index = static_cast<std::size_t>(at - claim.candidates.begin());
  if (!claim.answers || index >= claim.answers->size() || !(*claim.answers)[index]) return;
  // The user copied something since the pass began: that copy stays.
  if (!automaticWriteAllowed(claim.token.version)) return;
  const ReceivedClipboard& clip = *at;
  if (clip.expiresAt <= surroundings_.clock->now()) return;

  const auto board = pasteboard::general();
  const std::int64_t version = board->changeCount();
  const std::string d = digest(clip.text);
  const encoding::Uuid& event = clip.eventID();
  if (AutomaticClipboardOrigin::receivedOrigin(version, clip.text) == std::pair(event, clip.sender)) {
    state_.wroteRemote(version, d);
    return;
  }
  if (board->changeCount() != version || !board_->writeText(clip.text)) return;
  const std::int64_t written = board->changeCount();
  state_.wroteRemote(written, d);
  AutomaticClipboardOrigin::write({claim.session.scope, written, d, event, clip.sender});
  if (surroundings_.written) surroundings_.written(written, event, clip.sender);
}

}  // namespace quillix
