#include "platform/spell/hunspell_checker.h"

#include <hunspell.hxx>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_io.h"
#include "platform/spell/dictionary_lines.h"

namespace quillix::spell {
namespace {

constexpr char firstLetter = 'a';
constexpr char lastLetter = 'z';
constexpr std::size_t longestDictionary = 64 * 1024 * 1024;

bool lowerLetters(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= firstLetter && c <= lastLetter; });
}

std::string textOf(const std::filesystem::path& file) {
  try {
    const auto bytes = files::readFollowingLinks(file, longestDictionary);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return {};
  }
}

// The words of a .dic text: each entry's stem before any "/" of affix flags
// or tab of morphology.
std::vector<std::string> stemsOf(const std::string& text) {
  std::vector<std::string> stems;
  for (const auto line : dictionaryEntryLines(text)) {
    const auto stem = line.substr(0, std::min(line.find_first_of("/\t"), line.size()));
    if (!stem.empty()) stems.emplace_back(stem);
  }
  std::sort(stems.begin(), stems.end());
  stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
  return stems;
}

}  // namespace

// hunspell keeps working buffers in the object, so calls take turns.
struct HunspellChecker::Speller {
  Speller(const std::filesystem::path& affix, const std::filesystem::path& dictionary)
      : hunspell(affix.c_str(), dictionary.c_str()) {}
  mutable std::mutex lock;
  mutable Hunspell hunspell;

  bool spell(const std::string& word) const {
    std::lock_guard guard(lock);
    return hunspell.spell(word);
  }
};

HunspellChecker::HunspellChecker(const std::filesystem::path& affix, const std::filesystem::path& dictionary,
                                 Screening screening) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(affix, error) || !std::filesystem::is_regular_file(dictionary, error)) return;
  speller_ = std::make_unique<Speller>(affix, dictionary);
  const auto words = textOf(dictionary);
  stems_ = stemsOf(words);
  // Unreadable files give no forms, and then hunspell is asked about all.
  if (screening == Screening::dictionaryForms && !words.empty()) forms_ = DictionaryWordForms(textOf(affix), words);
}

HunspellChecker::~HunspellChecker() = default;

bool HunspellChecker::accepts(const std::string& word) const {
  return speller_ && !word.empty() && forms_.mayAccept(word) && speller_->spell(word);
}

std::vector<std::string> HunspellChecker::completions(const std::string& prefix, std::size_t limit) const {
  if (!speller_ || prefix.empty() || limit == 0) return {};
  std::vector<std::string> found;
  for (auto stem = std::upper_bound(stems_.begin(), stems_.end(), prefix); stem != stems_.end(); ++stem) {
    if (!stem->starts_with(prefix)) break;
    found.push_back(*stem);
  }
  const auto shorterFirst = [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  const auto kept = std::min(limit, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(), shorterFirst);
  found.resize(kept);
  return found;
}

std::vector<std::string> HunspellChecker::guesses(const std::string& word) const {
  if (!speller_ || !lowerLetters(word)) return {};
  std::vector<std::string> found;
  std::set<std::string> tried{word};
  // A neighbour keeps the word's letters before the edit, so edits after
  // the front that no form begins with make no word. Each neighbour is made
  // in one buffer; only those that may be words are copied, remembered and
  // spelled.
  const auto editable = forms_.possibleFront(word);
  std::string candidate;
  const auto offer = [&](std::size_t edited) {
    if (candidate.empty() || !forms_.mayBegin(std::string_view(candidate).substr(0, edited + 1)) ||
        !forms_.mayAccept(candidate) || !tried.insert(candidate).second)
      return;
    if (speller_->spell(candidate)) found.push_back(candidate);
  };
  for (std::size_t i = 0; i < word.size() && i <= editable; ++i) {
    candidate.assign(word).erase(i, 1);
    offer(i);
  }
  for (std::size_t i = 0; i + 1 < word.size() && i <= editable; ++i) {
    candidate.assign(word);
    std::swap(candidate[i], candidate[i + 1]);
    offer(i + 1);
  }
  for (std::size_t i = 0; i < word.size() && i <= editable; ++i) {
    candidate.assign(word);
    for (char letter = firstLetter; letter <= lastLetter; ++letter) {
      candidate[i] = letter;
      offer(i);
    }
  }
  for (std::size_t i = 0; i <= editable; ++i)
    for (char letter = firstLetter; letter <= lastLetter; ++letter) {
      candidate.assign(word).insert(i, 1, letter);
      offer(i);
    }
  return found;
}

std::optional<DictionaryFiles> systemDictionary() {
  const std::string affix = QUILLIX_HUNSPELL_AFFIX;
  const std::string dictionary = QUILLIX_HUNSPELL_DICTIONARY;
  if (affix.empty() || dictionary.empty()) return std::nullopt;
  return DictionaryFiles{affix, dictionary};
}

namespace {

// Opening the dictionary takes tens of milliseconds: far too long for a key,
// so it happens once, away from the caller.
struct SystemChecker {
  std::once_flag started;
  std::unique_ptr<HunspellChecker> owned;
  std::atomic<const HunspellChecker*> ready{nullptr};
  // Last, so that it is joined before the checker goes.
  dispatch::SerialQueue queue{dispatch::queueLabel(".spell-checker")};

  void start() {
    std::call_once(started, [this] {
      queue.async([this] {
        const auto files = systemDictionary();
        if (!files) return;
        owned = std::make_unique<HunspellChecker>(files->affix, files->dictionary);
        if (owned->loaded()) ready.store(owned.get(), std::memory_order_release);
      });
    });
  }
};

SystemChecker& systemChecker() {
  static SystemChecker shared;
  return shared;
}

}  // namespace

const SpellChecker* systemSpellChecker() {
  auto& system = systemChecker();
  system.start();
  return system.ready.load(std::memory_order_acquire);
}

bool waitForSystemSpellChecker() {
  auto& system = systemChecker();
  system.start();
  system.queue.sync([] {});
  return system.ready.load(std::memory_order_acquire) != nullptr;
}

}  // namespace quillix::spell
