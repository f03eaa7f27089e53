// The corrector as the engine builds it (the bundle's syllable list, the
// nine-key lexicon's frequencies) on misspelt everyday sentences: tails of
// 20 to 40 letters asked afresh, and the longest sentence typed letter by
// letter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/coordination/pinyin_syllable_list.h"
#include "everyday_inputs.h"
#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/pinyin/pinyin_correction.h"

namespace quillix {
namespace {

const PinyinCorrection& engineCorrector() {
  static const PinyinCorrection corrector = [] {
    const auto semantic = std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic";
    auto lexicon = std::make_shared<const NineKeyLexicon>(semantic / "nine-lexicon.bin");
    auto syllables = pinyin_syllable_list::read(semantic / pinyin_syllable_list::fileName);
    return PinyinCorrection(syllables.value_or(std::set<std::string>{}),
                            [lexicon](const std::string& spelling) { return lexicon->spellingFrequency(spelling); });
  }();
  return corrector;
}

// Two neighbours exchanged in the middle.
std::string misspelt(std::string letters) {
  std::swap(letters[letters.size() / 2], letters[letters.size() / 2 + 1]);
  return letters;
}

// The last 20 to 40 letters of each sentence of at least 20.
std::vector<std::string> sentenceTails() {
  std::vector<std::string> tails;
  for (const auto& sentence : bench::everydayInputs().sentences) {
    if (sentence.size() < 20) continue;
    const auto length = std::min<std::size_t>(sentence.size(), 20 + tails.size() % 21);
    tails.push_back(misspelt(sentence.substr(sentence.size() - length)));
  }
  return tails;
}

void CorrectorSentenceTails(benchmark::State& state) {
  const auto& corrector = engineCorrector();
  const auto tails = sentenceTails();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(corrector.proposals(tails[next], 64));
    next = (next + 1) % tails.size();
  }
}
BENCHMARK(CorrectorSentenceTails)->Unit(benchmark::kMicrosecond);

void CorrectorTypingASentence(benchmark::State& state) {
  const auto& corrector = engineCorrector();
  const auto& sentences = bench::everydayInputs().sentences;
  const auto sentence = misspelt(*std::max_element(
      sentences.begin(), sentences.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); }));
  for (auto _ : state) {
    for (std::size_t length = 4; length <= sentence.size(); ++length)
      benchmark::DoNotOptimize(corrector.proposals(std::string_view(sentence).substr(0, length), 64));
  }
}
BENCHMARK(CorrectorTypingASentence)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
