#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spell/dictionary_word_forms.h"
#include "platform/spell/spell_checker.h"

class Hunspell;

namespace quillix::spell {

// The spell checker over one hunspell dictionary (an .aff and .dic pair). A
// dictionary that cannot be read accepts, completes and guesses nothing.
// Completions come from the dictionary's own stems, shortest first; guesses
// are the words one edit away that the dictionary accepts, since hunspell's
// own suggestions take tens of milliseconds. Words that none of the
// dictionary's forms spells are refused without asking hunspell. Safe from
// any thread.
class HunspellChecker final : public SpellChecker {
 public:
  // `everyWord` asks hunspell about every word: what the refusals are
  // checked against.
  enum class Screening { dictionaryForms, everyWord };
  HunspellChecker(const std::filesystem::path& affix, const std::filesystem::path& dictionary,
                  Screening screening = Screening::dictionaryForms);
  ~HunspellChecker() override;
  HunspellChecker(const HunspellChecker&) = delete;
  HunspellChecker& operator=(const HunspellChecker&) = delete;

  bool accepts(const std::string& word) const override;
  std::vector<std::string> completions(const std::string& prefix, std::size_t limit) const override;
  std::vector<std::string> guesses(const std::string& word) const override;

  bool loaded() const { return speller_ != nullptr; }
  // Whether some words are refused without asking hunspell.
  bool screens() const { return forms_.narrows(); }

 private:
  struct Speller;
  std::unique_ptr<Speller> speller_;
  // The dictionary's stems, sorted, for completion by range.
  std::vector<std::string> stems_;
  DictionaryWordForms forms_;
};

// The US English dictionary found when the program was built; none when
// there was none.
struct DictionaryFiles {
  std::filesystem::path affix;
  std::filesystem::path dictionary;
};
std::optional<DictionaryFiles> systemDictionary();

// The system's US English checker, opened on a background queue at first
// use: none until it is ready, and always none without a dictionary.
const SpellChecker* systemSpellChecker();
// Starts the opening if needed and waits for it to end: whether a checker
// is ready. For tests and benchmarks, which cannot type until it is.
bool waitForSystemSpellChecker();

}  // namespace quillix::spell
