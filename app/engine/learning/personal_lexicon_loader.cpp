#include "app/engine/learning/personal_lexicon_loader.h"

#include <algorithm>
#include <utility>

namespace quillix {

PersonalLexiconLoader::PersonalLexiconLoader(const CompositionState& composition, dispatch::SerialQueue& queue,
                                             std::function<void(std::function<void()>)> postToMain)
    : composition_(composition), queue_(queue), postToMain_(std::move(postToMain)) {}

void PersonalLexiconLoader::open(const std::filesystem::path& storage) { store_.emplace(storage); }

void PersonalLexiconLoader::close() { store_.reset(); }

void PersonalLexiconLoader::forget() {
  loading_ = false;
  lexicon_ = PersonalLexicon();
  snapshot_.reset();
  ++request_;
}

void PersonalLexiconLoader::scheduleRefresh(const WhileAlive& whileAlive, std::function<void()> adoptIfIdle) {
  if (!store_ || loading_) return;
  loading_ = true;
  const auto request = ++request_;
  // The load itself reads only its copy of the store; this loader is
  // touched again only on the main queue, while its engine lives.
  queue_.async([this, whileAlive, adoptIfIdle = std::move(adoptIfIdle), post = postToMain_, store = *store_, request,
                epoch = composition_.personalEpoch] {
    std::optional<PersonalLexiconSnapshot> snapshot;
    try {
      snapshot = store.loadSnapshot();
    } catch (const std::exception&) {
      // An unusable file counts as none: the engine falls back to the empty lexicon.
    }
    post([this, whileAlive, adoptIfIdle, request, epoch, url = store.url(), snapshot = std::move(snapshot)] {
      whileAlive([&] { finishLoad(request, epoch, url, snapshot, adoptIfIdle); });
    });
  });
}

void PersonalLexiconLoader::finishLoad(std::uint64_t request, const std::string& epoch,
                                       const std::filesystem::path& url, std::optional<PersonalLexiconSnapshot> loaded,
                                       const std::function<void()>& adoptIfIdle) {
  // A load that start, finish or a reset overtook is stale.
  if (request != request_ || epoch != composition_.personalEpoch) return;
  if (!store_ || store_->url() != url) return;
  loading_ = false;
  if (!loaded) {
    snapshot_.reset();
    lexicon_ = PersonalLexicon();
    return;
  }
  snapshot_ = std::move(loaded);
  adoptIfIdle();
}

void PersonalLexiconLoader::adoptSnapshot() {
  if (snapshot_) lexicon_ = snapshot_->value;
}

bool PersonalLexiconLoader::fileHolds(const PersonalLexicon::Entry& entry) const {
  if (!store_) return false;
  try {
    const auto stored = store_->load();
    return std::find(stored.entries.begin(), stored.entries.end(), entry) != stored.entries.end();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillix
