#include "kit/lexicon/english/mixed_english_lexicon.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "kit/lexicon/english/ascii_words.h"
#include "kit/lexicon/english/english_word_suggestions.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr const char* builtInText =
    "API AI UI UX ID IP IT OK PDF URL USB CPU GPU SQL HTML HTTP HTTPS JSON XML CSS SDK IDE\n"
    "App WiFi iPhone iPad iOS macOS Mac Xcode Swift GitHub GitLab WeChat QQ\n"
    "Excel Word PowerPoint Office Chrome Safari Docker Linux Windows Python Java JavaScript TypeScript\n"
    "OpenAI ChatGPT Notion Markdown Unicode UTF VPN DNS TCP UDP LAN WAN RAM ROM SSD HDD NFC GPS QR\n"
    "review meeting hello world thanks thank please sorry welcome goodbye morning afternoon evening\n"
    "today tomorrow yesterday online offline email mail message chat call video audio photo image\n"
    "file folder document text code data database server client cloud local backup restore update\n"
    "upload download install uninstall build debug test release version feature issue bug fix TODO\n"
    "design layout color style keyboard input output space enter delete clear copy paste save cancel\n"
    "open close start stop pause resume restart refresh search find select edit add remove import export\n"
    "share sync link address account password token key login logout sign support help feedback\n"
    "project product plan task work team office home school friend family time date week month year\n"
    "good great nice happy ready done yes no true false first next last new old small large fast slow\n"
    "application apple about after again also back before between change check click connect continue\n"
    "default detail device different display example information language list model name network\n"
    "number option page phone position result screen service setting simple system table value view\n";

constexpr std::size_t longestInput = 32;
constexpr std::size_t shortestWord = 2;
constexpr std::size_t shortestLowerCaseCode = 5;
constexpr std::size_t mostSuggestions = 4;
constexpr int suggestedWords = 4;

bool hasUpperCase(const std::string& word) { return std::any_of(word.begin(), word.end(), ascii::isUpper); }

std::vector<std::string> keypadWords(std::string_view digits) {
  if (digits.size() < shortestWord || !NineKeySpelling::isCode(digits)) return {};
  static const std::vector<std::optional<std::string>> codes = [] {
    std::vector<std::optional<std::string>> made;
    for (const auto& word : MixedEnglishLexicon::words()) made.push_back(NineKeySpelling::encode(word));
    return made;
  }();
  const auto& words = MixedEnglishLexicon::words();
  const auto& lowered = MixedEnglishLexicon::lowercasedWords();
  std::vector<std::string> found;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Short codes offer only acronyms and names.
    if (digits.size() < shortestLowerCaseCode && !hasUpperCase(words[i])) continue;
    if (codes[i] != digits) continue;
    if (taken.insert(lowered[i]).second) found.push_back(words[i]);
  }
  return found;
}

std::vector<std::string> letterWords(std::string_view input, const std::vector<std::string>& systemWords) {
  const auto p = ascii::lowercased(input);
  if (p.size() < shortestWord || !ascii::lowerLetters(p)) return {};
  const auto& builtIn = MixedEnglishLexicon::words();
  const auto& lowered = MixedEnglishLexicon::lowercasedWords();
  std::vector<std::string> joined;
  for (std::size_t i = 0; i < builtIn.size(); ++i)
    if (lowered[i] == p) joined.push_back(builtIn[i]);
  for (const auto& word : systemWords)
    if (ascii::lowercased(word) == p) joined.push_back(word);
  for (auto& word : EnglishWordSuggestions::suggestions(input, systemWords, systemWords, suggestedWords)) {
    const auto listed = std::find(lowered.begin(), lowered.end(), ascii::lowercased(word));
    joined.push_back(listed != lowered.end() ? builtIn[static_cast<std::size_t>(listed - lowered.begin())]
                                             : std::move(word));
  }

  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (auto& word : joined) {
    if (!MixedEnglishLexicon::validWord(word)) continue;
    const auto lower = ascii::lowercased(word);
    // Two letters keep exact words only.
    if (lower != p && input.size() <= 2) continue;
    if (seen.insert(lower).second) kept.push_back(std::move(word));
  }
  return kept;
}

}  // namespace

const std::vector<std::string>& MixedEnglishLexicon::words() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> made;
    std::istringstream text(builtInText);
    for (std::string word; text >> word;) made.push_back(word);
    return made;
  }();
  return list;
}

const std::vector<std::string>& MixedEnglishLexicon::lowercasedWords() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> made;
    for (const auto& word : words()) made.push_back(ascii::lowercased(word));
    return made;
  }();
  return list;
}

bool MixedEnglishLexicon::holdsLowercased(std::string_view lowered) {
  static const std::vector<std::string> sorted = [] {
    auto made = lowercasedWords();
    std::sort(made.begin(), made.end());
    return made;
  }();
  return std::binary_search(sorted.begin(), sorted.end(), lowered);
}

bool MixedEnglishLexicon::validWord(std::string_view text) {
  return text.size() >= shortestWord && text.size() <= longestInput && ascii::letters(text);
}

std::vector<std::string> MixedEnglishLexicon::suggestions(std::string_view input, bool nineKey,
                                                          const std::vector<std::string>& systemWords) {
  const auto characters = charactersOf(input).size();
  if (characters == 0 || characters > longestInput) return {};
  auto found = nineKey ? keypadWords(input) : letterWords(input, systemWords);
  if (found.size() > mostSuggestions) found.resize(mostSuggestions);
  return found;
}

}  // namespace quillix
