#include "platform/spell/hunspell_checker.h"

#include <hunspell.hxx>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_io.h"

namespace quillix::spell {
namespace {

constexpr char firstLetter = 'a';
constexpr char lastLetter = 'z';
constexpr std::size_t longestDictionary = 64 * 1024 * 1024;

bool lowerLetters(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= firstLetter && c <= lastLetter; });
}

// The words of a .dic file: the first line is a count, then one entry a
// line, the stem before any "/" of affix flags or tab of morphology.
std::vector<std::string> stemsOf(const std::filesystem::path& dictionary) {
  std::vector<std::string> stems;
  std::string text;
  try {
    const auto bytes = files::read(dictionary, longestDictionary);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return stems;
  }
  std::size_t start = text.find('\n');
  while (start != std::string::npos && start < text.size()) {
    ++start;
    const auto end = std::min(text.find('\n', start), text.size());
    auto line = text.substr(start, end - start);
    if (const auto cut = line.find_first_of("/\t\r"); cut != std::string::npos) line.resize(cut);
    if (!line.empty()) stems.push_back(std::move(line));
    start = end;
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

HunspellChecker::HunspellChecker(const std::filesystem::path& affix, const std::filesystem::path& dictionary) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(affix, error) || !std::filesystem::is_regular_file(dictionary, error)) return;
  speller_ = std::make_unique<Speller>(affix, dictionary);
  stems_ = stemsOf(dictionary);
}

HunspellChecker::~HunspellChecker() = default;

bool HunspellChecker::accepts(const std::string& word) const { return speller_ && !word.empty() && speller_->spell(word); }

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
  const auto offer = [&](std::string candidate) {
    if (candidate.empty() || !tried.insert(candidate).second) return;
    if (speller_->spell(candidate)) found.push_back(std::move(candidate));
  };
  for (std::size_t i = 0; i < word.size(); ++i) offer(word.substr(0, i) + word.substr(i + 1));
  for (std::size_t i = 0; i + 1 < word.size(); ++i) {
    auto exchanged = word;
    std::swap(exchanged[i], exchanged[i + 1]);
    offer(std::move(exchanged));
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    for (char letter = firstLetter; letter <= lastLetter; ++letter) {
      auto replaced = word;
      replaced[i] = letter;
      offer(std::move(replaced));
    }
  }
  for (std::size_t i = 0; i <= word.size(); ++i)
    for (char letter = firstLetter; letter <= lastLetter; ++letter) offer(word.substr(0, i) + letter + word.substr(i));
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
