// The rows of the panel's first two pages after every key, as text, to
// compare two builds: the everyday inputs, the repair benchmark's misspelt
// inputs, the doubled letters, and in nine-key mode the repeated keys and
// the keypad codes of the everyday words; each typed key by key into an
// empty composition with mixed English on, the first page finished as the
// input session finishes it. Not a benchmark: run it on both builds and
// diff the outputs.

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "app/engine/rows/system_english_words.h"
#include "app/frontend/session/mac_input_session.h"
#include "everyday_inputs.h"
#include "everyday_typos.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/spell/hunspell_checker.h"
#include "probe_inputs.h"
#include "testing/live_engine_harness.h"

namespace {

using namespace quillix;

constexpr std::int64_t pageRows = 36;

std::string field(const std::optional<std::string>& value) { return value ? *value : "-"; }

void printRow(const InputCandidate& row) {
  std::printf("  %s\t%s\t%lld\trepair=%s\trest=%s\tpartial=%s\tinitials=%s\tlatin=%s\t%s%s%s%s\n", row.text.c_str(),
              row.comment.c_str(), static_cast<long long>(row.index), field(row.pinyinRepair).c_str(),
              field(row.pinyinRemainder).c_str(), field(row.partialCode).c_str(), field(row.initialsInput).c_str(),
              field(row.latinInput).c_str(), row.prefixCompletion ? "completion " : "",
              row.learnedPreference ? "learned " : "", row.preservedNinePath ? "nine-path " : "",
              row.preservedNinePrefix ? "nine-prefix" : "");
}

// The first page as the input session finishes it: answered without the
// probes a key does not wait for, then completed slice by slice.
std::vector<InputCandidate> finishedFirstPage(NativeEngine& engine) {
  const auto answer = engine.boundedCandidateBatch(0, pageRows, MacInputSession::scanBound, 0);
  if (answer.complete) return answer.rows;
  const auto slice = dispatch::seconds(MacInputSession::sliceTime);
  while (!engine.probeAhead(std::numeric_limits<std::int64_t>::max(), std::chrono::steady_clock::now() + slice)) {
  }
  return engine.candidateBatch(0, pageRows, false, MacInputSession::scanBound);
}

void typeAndDump(NativeEngine& engine, const std::vector<std::string>& inputs) {
  for (const auto& input : inputs) {
    for (const char key : input) {
      engine.key(static_cast<unsigned char>(key), 0);
      std::printf("%s | %s\n", engine.rawInput().c_str(), engine.displayedPreedit("").c_str());
      std::printf(" page 0\n");
      for (const auto& row : finishedFirstPage(engine)) printRow(row);
      std::printf(" page 1\n");
      for (const auto& row : engine.candidateBatch(pageRows, pageRows, false, 256)) printRow(row);
    }
    engine.clear();
  }
}

}  // namespace

int main() {
  testing::LiveEngineHarness harness;
  spell::waitForSystemSpellChecker();
  auto options = harness.options();
  options.mixedEnglishProvider = [](const std::string& tail) { return systemEnglishWords(tail); };
  auto engine = harness.make(std::move(options));
  if (!engine->isUsable()) {
    std::fprintf(stderr, "page_dump: the engine did not start\n");
    return 1;
  }
  engine->setMixedEnglishEnabled(true);
  const auto& everyday = bench::everydayInputs();
  typeAndDump(*engine, everyday.words);
  typeAndDump(*engine, everyday.sentences);
  typeAndDump(*engine, bench::everydayTypos());
  typeAndDump(*engine, {bench::misspeltOfLength(24), bench::misspeltOfLength(40)});
  typeAndDump(*engine, bench::doubledLetters());

  engine->setNineKeyInputForTesting(true);
  std::vector<std::string> codes = bench::repeatedKeys();
  for (const auto& word : everyday.words) {
    if (const auto code = NineKeySpelling::encode(word)) codes.push_back(*code);
  }
  typeAndDump(*engine, codes);
  return 0;
}
