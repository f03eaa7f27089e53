#include "app/settings/learning/lexicon/personal_lexicon_settings.h"

#include <sys/stat.h>

#include <utility>

#include "app/coordination/personal_lexicon_location.h"
#include "app/sync/personal_lexicon_changed.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/personal/personal_lexicon_json.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/notify/notification_center.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

PersonalLexicon::Syllables syllableSet(const std::set<std::string>& lines) {
  return PersonalLexicon::Syllables(lines.begin(), lines.end());
}

// The bytes of a file the user chose: its size is looked at before anything
// is read, and only a regular file is read at all.
Bytes importedBytes(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) fail(InputDataError::invalidRecord);
  if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > PersonalLexicon::maximumBytes) {
    fail(InputDataError::oversized);
  }
  return files::read(file, PersonalLexicon::maximumBytes);
}

}  // namespace

PersonalLexiconSettings::PersonalLexiconSettings(DirectoryProvider directory, SyllablesProvider syllables)
    : directory_(directory ? std::move(directory) : DirectoryProvider(&PersonalLexiconLocation::directory)),
      syllables_(syllables ? std::move(syllables)
                           : SyllablesProvider([] { return PersonalLexiconLocation::syllables(); })),
      queue_(dispatch::queueLabel(".personal-lexicon-page")) {}

PersonalLexiconSettings::~PersonalLexiconSettings() {
  if (changedObserver_) notify::NotificationCenter::defaultCenter().removeObserver(*changedObserver_);
}

template <typename Result>
void PersonalLexiconSettings::offMain(std::function<Result()> work,
                                      std::function<void(Cells&, std::optional<Result>)> landed) {
  ++cells_->pending;
  cells_->notify();
  std::weak_ptr<Cells> weak = cells_;
  queue_.async([weak, work = std::move(work), landed = std::move(landed)] {
    std::optional<Result> result;
    try {
      result = work();
    } catch (...) {
    }
    dispatch::MainQueue::shared().async([weak, landed, result = std::move(result)] {
      const std::shared_ptr<Cells> cells = weak.lock();
      if (!cells) return;
      --cells->pending;
      landed(*cells, result);
      cells->notify();
    });
  });
}

void PersonalLexiconSettings::fail(const char* text, const Completion& done) {
  cells_->message = text;
  cells_->notify();
  if (done) done(false);
}

void PersonalLexiconSettings::setQuery(std::string query) {
  cells_->query = std::move(query);
  cells_->notify();
}

void PersonalLexiconSettings::clearMessage() {
  cells_->message.reset();
  cells_->notify();
}

std::vector<PersonalLexicon::Entry> PersonalLexiconSettings::visible() const {
  const std::string& query = cells_->query;
  if (query.empty()) return cells_->lexicon.entries;
  std::vector<PersonalLexicon::Entry> shown;
  for (const PersonalLexicon::Entry& entry : cells_->lexicon.entries) {
    if (text::containsIgnoringCase(entry.text, query) || text::containsIgnoringCase(entry.trigger, query)) {
      shown.push_back(entry);
    }
  }
  return shown;
}

std::vector<PersonalLexicon::Entry> PersonalLexiconSettings::visible(PersonalLexicon::Kind kind) const {
  std::vector<PersonalLexicon::Entry> shown;
  for (PersonalLexicon::Entry& entry : visible()) {
    if (entry.kind == kind) shown.push_back(std::move(entry));
  }
  return shown;
}

void PersonalLexiconSettings::appear() {
  if (!changedObserver_) {
    changedObserver_ = notify::NotificationCenter::defaultCenter().addObserver(
        personalLexiconChanged, dispatch::MainQueue::shared(), [this] { load(); });
  }
  load();
}

void PersonalLexiconSettings::load() {
  offMain<PersonalLexicon>(
      [directory = directory_()] {
        if (!directory) quillix::fail(InputDataError::invalidRecord);
        return PersonalLexiconStore(*directory).load();
      },
      [](Cells& cells, std::optional<PersonalLexicon> result) {
        if (result) {
          cells.lexicon = std::move(*result);
          cells.loaded = true;
        } else {
          cells.loaded = false;
          cells.message = loadFailedText;
        }
      });
}

void PersonalLexiconSettings::save(PersonalLexicon edited, Completion done) {
  if (!cells_->loaded) return fail(saveFailedText, done);
  offMain<PersonalLexicon>(
      [directory = directory_(), observed = cells_->lexicon, edited = std::move(edited)] {
        if (!directory) quillix::fail(InputDataError::invalidRecord);
        return PersonalLexiconStore(*directory).applying(observed, edited);
      },
      [done](Cells& cells, std::optional<PersonalLexicon> result) {
        if (result) {
          cells.lexicon = std::move(*result);
        } else {
          cells.message = saveFailedText;
        }
        if (done) done(result.has_value());
      });
}

void PersonalLexiconSettings::saveEntry(const PersonalLexicon::Entry& entry, Completion done) {
  PersonalLexicon edited = cells_->lexicon;
  const PersonalLexicon::Syllables syllables = syllableSet(syllables_());
  try {
    if (entry.kind == PersonalLexicon::Kind::word && syllables.empty()) quillix::fail(InputDataError::invalidRecord);
    edited.upsert(entry, &syllables);
  } catch (...) {
    if (done) done(false);
    return;
  }
  save(std::move(edited), std::move(done));
}

void PersonalLexiconSettings::remove(const encoding::Uuid& id) {
  PersonalLexicon edited = cells_->lexicon;
  edited.remove(id);
  save(std::move(edited));
}

void PersonalLexiconSettings::remove(PersonalLexicon::Kind kind, const std::set<std::size_t>& positions) {
  const std::vector<PersonalLexicon::Entry> shown = visible(kind);
  PersonalLexicon edited = cells_->lexicon;
  for (std::size_t position : positions) {
    if (position < shown.size()) edited.remove(shown[position].id);
  }
  save(std::move(edited));
}

PersonalLexicon::Entry PersonalLexiconSettings::newEntry(PersonalLexicon::Kind kind) {
  return {encoding::Uuid::random(), kind, "", ""};
}

void PersonalLexiconSettings::importChosen(const std::optional<std::filesystem::path>& file, Completion done) {
  if (!file) return;
  if (!cells_->loaded) return fail(importFailedText, done);
  using Imported = std::pair<PersonalLexicon, PersonalLexicon::Syllables>;
  offMain<Imported>(
      [file = *file, syllables = syllables_] {
        PersonalLexicon decoded = PersonalLexiconStore::decode(importedBytes(file));
        PersonalLexicon::Syllables set = syllableSet(syllables());
        if (set.empty()) quillix::fail(InputDataError::invalidRecord);
        return Imported(std::move(decoded), std::move(set));
      },
      [this, done](Cells& cells, std::optional<Imported> imported) {
        PersonalLexicon merged = cells.lexicon;
        try {
          if (!imported) quillix::fail(InputDataError::invalidRecord);
          merged.merge(imported->first, &imported->second);
        } catch (...) {
          cells.message = importFailedText;
          if (done) done(false);
          return;
        }
        save(std::move(merged), done);
      });
}

std::optional<Bytes> PersonalLexiconSettings::exportDocument() {
  PersonalLexicon exported;
  try {
    for (const PersonalLexicon::Entry& entry : cells_->lexicon.entries) exported.upsert(entry);
    return bytesOf(encodedLexicon(exported));
  } catch (...) {
    fail(exportFailedText, nullptr);
    return std::nullopt;
  }
}

void PersonalLexiconSettings::exportChosen(const std::optional<std::filesystem::path>& file, Bytes document,
                                           Completion done) {
  if (!file) return;
  offMain<bool>(
      [file = *file, document = std::move(document)] {
        // The temporary is made 0600 and renamed over the target, so the
        // user's phrases are never readable by others, not even briefly.
        files::writeAtomically(file, document);
        return true;
      },
      [done](Cells& cells, std::optional<bool> written) {
        if (!written) cells.message = exportFailedText;
        if (done) done(written.has_value());
      });
}

}  // namespace quillix
