#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/learning/while_alive.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {

// Owns the personal lexicon the rows read, its store and its background
// load, so that a load is adopted only when its engine asks for it.
class PersonalLexiconLoader {
 public:
  // Loads run on `queue` and come back through `postToMain`; the
  // composition tells a load that came back which epoch it is in.
  PersonalLexiconLoader(const CompositionState& composition, dispatch::SerialQueue& queue,
                        std::function<void(std::function<void()>)> postToMain);
  PersonalLexiconLoader(const PersonalLexiconLoader&) = delete;
  PersonalLexiconLoader& operator=(const PersonalLexiconLoader&) = delete;

  const PersonalLexicon& lexicon() const { return lexicon_; }
  // The last value loaded, adopted or not.
  const std::optional<PersonalLexiconSnapshot>& snapshot() const { return snapshot_; }
  bool loading() const { return loading_; }
  std::uint64_t request() const { return request_; }

  // The store of the storage folder, and none.
  void open(const std::filesystem::path& storage);
  void close();
  // The lexicon emptied and any load in flight made stale.
  void forget();
  // Starts a load unless one runs or there is no store. When a usable file
  // came back it calls `adoptIfIdle` (through `whileAlive`); a missing or
  // unusable one empties the lexicon at once.
  void scheduleRefresh(const WhileAlive& whileAlive, std::function<void()> adoptIfIdle);
  // The loaded value becomes the lexicon; the caller knows nothing is composed.
  void adoptSnapshot();
  // The file has the last word: false for an entry edited or deleted since
  // it was loaded, and when there is no store or it cannot be read.
  bool fileHolds(const PersonalLexicon::Entry& entry) const;

 private:
  void finishLoad(std::uint64_t request, const std::string& epoch, const std::filesystem::path& url,
                  std::optional<PersonalLexiconSnapshot> loaded, const std::function<void()>& adoptIfIdle);

  const CompositionState& composition_;
  dispatch::SerialQueue& queue_;
  std::function<void(std::function<void()>)> postToMain_;
  std::optional<PersonalLexiconStore> store_;
  PersonalLexicon lexicon_;
  std::optional<PersonalLexiconSnapshot> snapshot_;
  bool loading_ = false;
  std::uint64_t request_ = 0;
};

}  // namespace quillix
