// Cost per key of the bridge (qx_process_key plus the engine's first bounded
// batch) on the shipped data, beside two raw librime sides on the same
// session schema and user dictionary: process_key plus the page alone, and
// process_key plus the page plus a walk over exactly the rows the bridge
// walked for the same key (recorded in a pass of its own). Cases: pinyin and
// nine-key, words and sentences, with nothing learned, with 100 pinned words
// and with 10,000 imported preferences. Also the first walk of librime's
// whole candidate list in a fresh composition, which bounds the page refill
// of a page whose rows the mainland filter all refuses.

#include <benchmark/benchmark.h>
#include <rime_api.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "quillix/bridge.h"

namespace {

// The engine's first batch: max(36, columns x rows) rows, at most 256 scanned.
constexpr std::uint64_t firstBatchRows = 36;
constexpr std::uint64_t firstBatchScan = 256;
constexpr std::size_t learnedWords = 10000;
constexpr std::size_t pinnedWords = 100;
constexpr int sentencePasses = 3;

const std::string& sharedFolder() {
  static const std::string folder = std::string(QUILLIX_RESOURCES_DIR) + "/Rime";
  return folder;
}

enum class Mode { pinyin, nine };
enum class Learning { none, pins, learned };
enum class List { words, sentences };

const char* name(Mode m) { return m == Mode::pinyin ? "pinyin" : "nine"; }
const char* name(Learning l) { return l == Learning::none ? "none" : l == Learning::pins ? "pins100" : "learned10k"; }
const char* name(List l) { return l == List::words ? "words" : "sentences"; }

struct Inputs {
  std::vector<std::string> words;
  std::vector<std::string> sentences;
};

Inputs loadInputs() {
  Inputs inputs;
  std::ifstream file(QUILLIX_BENCH_INPUTS);
  std::vector<std::string>* target = &inputs.words;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("# Sentences")) target = &inputs.sentences;
    if (line.empty() || line.starts_with('#')) continue;
    target->push_back(line);
  }
  return inputs;
}

std::string keypad(const std::string& letters) {
  static constexpr std::string_view map = "22233344455566677778889999";
  std::string digits;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') digits += map[static_cast<std::size_t>(c - 'a')];
  }
  return digits;
}

const std::vector<std::string>& inputsOf(Mode mode, List list) {
  static const auto lists = [] {
    const Inputs letters = loadInputs();
    std::map<std::pair<Mode, List>, std::vector<std::string>> out;
    out[{Mode::pinyin, List::words}] = letters.words;
    out[{Mode::pinyin, List::sentences}] = letters.sentences;
    for (const auto& [from, to] : {std::pair(List::words, &letters.words), std::pair(List::sentences, &letters.sentences)}) {
      auto& digits = out[{Mode::nine, from}];
      for (const auto& input : *to) digits.push_back(keypad(input));
    }
    return out;
  }();
  return lists.at({mode, list});
}

// Rows of the shipped dictionary: text, reading (syllables with blanks), weight.
struct DictionaryRow {
  std::string text;
  std::string reading;
  long weight = 0;
};

std::vector<DictionaryRow> dictionaryRows() {
  std::vector<DictionaryRow> rows;
  std::ifstream file(sharedFolder() + "/quillix_pinyin.dict.yaml");
  bool body = false;
  for (std::string line; std::getline(file, line);) {
    if (line == "...") body = true;
    if (!body || line.empty() || line.front() == '#') continue;
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    rows.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), std::atol(line.c_str() + second + 1)});
  }
  return rows;
}

// The reading as the bridge keys learned words: syllables run together,
// "lue"/"nue" spelled "lve"/"nve".
std::string joined(const std::string& reading) {
  std::string key;
  std::size_t start = 0;
  while (start <= reading.size()) {
    std::size_t end = reading.find(' ', start);
    if (end == std::string::npos) end = reading.size();
    const std::string syllable = reading.substr(start, end - start);
    key += syllable == "lue" ? "lve" : syllable == "nue" ? "nve" : syllable;
    start = end + 1;
  }
  return key;
}

std::string userFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillix-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

// The most frequent words of the dictionary, imported as learned words.
bool importLearnedWords() {
  auto rows = dictionaryRows();
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.weight > b.weight; });
  const std::string path = userFolder() + "/learned.txt";
  std::ofstream out(path);
  std::set<std::pair<std::string, std::string>> seen;
  std::size_t written = 0;
  for (const auto& row : rows) {
    if (written == learnedWords) break;
    if (!seen.insert({joined(row.reading), row.text}).second) continue;
    out << row.text << '\t' << row.reading << '\t' << (written % 50 + 1) << '\n';
    ++written;
  }
  out.close();
  const int imported = qx_import_learning(path.c_str());
  if (imported <= 0) std::fprintf(stderr, "import gave %d\n", imported);
  return imported > 0;
}

// For the first words of the list, the dictionary's least frequent word of
// the same reading: a pin the pinned phase has to search for.
std::vector<std::pair<std::string, std::string>> pinsForWords() {
  std::map<std::string, DictionaryRow> rarest;
  for (auto& row : dictionaryRows()) {
    auto key = joined(row.reading);
    auto found = rarest.find(key);
    if (found == rarest.end() || row.weight < found->second.weight) rarest[key] = row;
  }
  std::vector<std::pair<std::string, std::string>> pins;
  for (const auto& word : inputsOf(Mode::pinyin, List::words)) {
    const auto found = rarest.find(word);
    if (found != rarest.end() && pins.size() < pinnedWords) pins.emplace_back(found->second.reading, found->second.text);
  }
  return pins;
}

// Brings the bridge to a learning state. The states are entered in order
// none, pins, learned: pins are dropped again, an import is not.
void enterLearning(Learning wanted) {
  static bool ready = false;
  static Learning current = Learning::none;
  static const auto pins = pinsForWords();
  if (!ready) {
    ready = qx_initialize(sharedFolder().c_str(), userFolder().c_str(), 0) &&
            qx_set_learning_capacity_profile("expanded-10000", 2) == 1;
    if (!ready) std::fprintf(stderr, "bridge set-up failed\n");
  }
  if (wanted == current) return;
  if (current == Learning::pins) {
    for (const auto& [reading, text] : pins) qx_set_word_pinned(reading.c_str(), text.c_str(), false);
  }
  if (wanted == Learning::pins) {
    for (const auto& [reading, text] : pins) qx_set_word_pinned(reading.c_str(), text.c_str(), true);
  }
  if (wanted == Learning::learned && !importLearnedWords()) std::fprintf(stderr, "import of learned words failed\n");
  current = wanted;
}

// Per-key durations of a run, reported as mean, p50 and p99.
class KeyTimes {
 public:
  template <class F>
  void time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times_.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }

  void report(benchmark::State& state) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    double sum = 0;
    for (double t : times_) sum += t;
    const auto at = [&](double q) { return times_[std::min(times_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times_.size())))]; };
    state.counters["mean_us"] = sum / static_cast<double>(times_.size());
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
  }

 private:
  std::vector<double> times_;
};

const char* schemaOf(Mode mode) { return mode == Mode::nine ? "quillix_nine" : "quillix_pinyin"; }

void typeEach(Mode mode, List list, const std::function<void(char)>& key, const std::function<void()>& done) {
  for (const auto& input : inputsOf(mode, list)) {
    for (char c : input) key(c);
    done();
  }
}

void bridgeKeys(benchmark::State& state, Mode mode, Learning learning, List list) {
  enterLearning(learning);
  const auto session = qx_create_session();
  if (mode == Mode::nine) qx_set_nine_key(session, 1);
  KeyTimes times;
  for (auto _ : state) {
    typeEach(
        mode, list,
        [&](char c) {
          times.time([&] {
            qx_process_key(session, c, 0);
            benchmark::DoNotOptimize(qx_load_candidate_batch_bounded(session, 0, firstBatchRows, firstBatchScan));
          });
        },
        [&] { qx_clear(session); });
  }
  qx_destroy_session(session);
  times.report(state);
}

// One walk of librime's candidate list: where it was opened and how many
// times the iterator was moved on.
struct Walk {
  int start = 0;
  int steps = 0;
};
using KeyWalks = std::vector<Walk>;

// Records the walks the bridge makes by standing in for librime's iterator
// functions in its API table while one pass of the inputs runs.
namespace recording {
RimeApi original;
std::vector<KeyWalks>* keys = nullptr;

Bool begin(RimeSessionId session, RimeCandidateListIterator* iterator) {
  keys->back().push_back({0, 0});
  return original.candidate_list_begin(session, iterator);
}
Bool fromIndex(RimeSessionId session, RimeCandidateListIterator* iterator, int index) {
  keys->back().push_back({index, 0});
  return original.candidate_list_from_index(session, iterator, index);
}
Bool next(RimeCandidateListIterator* iterator) {
  ++keys->back().back().steps;
  return original.candidate_list_next(iterator);
}
}  // namespace recording

std::vector<KeyWalks> recordWalks(Mode mode, List list) {
  std::vector<KeyWalks> walks;
  RimeApi* api = rime_get_api();
  recording::original = *api;
  recording::keys = &walks;
  api->candidate_list_begin = recording::begin;
  api->candidate_list_from_index = recording::fromIndex;
  api->candidate_list_next = recording::next;
  const auto session = qx_create_session();
  if (mode == Mode::nine) qx_set_nine_key(session, 1);
  typeEach(
      mode, list,
      [&](char c) {
        walks.emplace_back();
        qx_process_key(session, c, 0);
        qx_load_candidate_batch_bounded(session, 0, firstBatchRows, firstBatchScan);
      },
      [&] {
        walks.emplace_back();
        qx_clear(session);
        walks.pop_back();
      });
  qx_destroy_session(session);
  *api = recording::original;
  return walks;
}

void touch(const RimeCandidate& candidate) {
  if (candidate.text != nullptr) benchmark::DoNotOptimize(std::strlen(candidate.text));
  if (candidate.comment != nullptr) benchmark::DoNotOptimize(std::strlen(candidate.comment));
}

void rawKeys(benchmark::State& state, Mode mode, Learning learning, List list, bool sameRows) {
  enterLearning(learning);
  const auto walks = sameRows ? recordWalks(mode, list) : std::vector<KeyWalks>{};
  RimeApi* api = rime_get_api();
  const RimeSessionId session = api->create_session();
  api->select_schema(session, schemaOf(mode));
  KeyTimes times;
  for (auto _ : state) {
    std::size_t k = 0;
    typeEach(
        mode, list,
        [&](char c) {
          times.time([&] {
            api->process_key(session, c, 0);
            benchmark::DoNotOptimize(api->get_input(session));
            RIME_STRUCT(RimeContext, context);
            if (api->get_context(session, &context)) {
              for (int i = 0; i < context.menu.num_candidates; ++i) touch(context.menu.candidates[i]);
              api->free_context(&context);
            }
            if (!sameRows) return;
            for (const Walk& walk : walks[k]) {
              RimeCandidateListIterator iterator{};
              if (!api->candidate_list_from_index(session, &iterator, walk.start)) continue;
              for (int step = 0; step < walk.steps && api->candidate_list_next(&iterator); ++step) touch(iterator.candidate);
              api->candidate_list_end(&iterator);
            }
          });
          ++k;
        },
        [&] { api->clear_composition(session); });
  }
  api->destroy_session(session);
  times.report(state);
}

// The first walk of the whole candidate list of a composition librime has
// just built: what the refill of a refused page costs at worst.
void FirstCandidateWalk(benchmark::State& state, const char* input) {
  enterLearning(Learning::none);
  RimeApi* api = rime_get_api();
  const RimeSessionId session = api->create_session();
  api->select_schema(session, "quillix_pinyin");
  std::int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    api->clear_composition(session);
    for (const char* key = input; *key != '\0'; ++key) api->process_key(session, *key, 0);
    state.ResumeTiming();
    rows = 0;
    RimeCandidateListIterator iterator{};
    if (api->candidate_list_begin(session, &iterator)) {
      while (api->candidate_list_next(&iterator)) ++rows;
      api->candidate_list_end(&iterator);
    }
  }
  api->destroy_session(session);
  state.counters["rows"] = static_cast<double>(rows);
}

using Case = std::tuple<Mode, Learning, List>;

std::string caseName(const Case& c) {
  return std::string(name(std::get<0>(c))) + "/" + name(std::get<1>(c)) + "/" + name(std::get<2>(c));
}

void registerKeyCases() {
  for (Learning learning : {Learning::none, Learning::pins, Learning::learned}) {
    for (Mode mode : {Mode::pinyin, Mode::nine}) {
      for (List list : {List::words, List::sentences}) {
        const Case c{mode, learning, list};
        const auto limit = [&](benchmark::internal::Benchmark* b) {
          b->Unit(benchmark::kMillisecond);
          if (list == List::sentences) b->Iterations(sentencePasses);
        };
        limit(benchmark::RegisterBenchmark(("Bridge/" + caseName(c)).c_str(),
                                           [=](benchmark::State& s) { bridgeKeys(s, mode, learning, list); }));
        limit(benchmark::RegisterBenchmark(("RawPage/" + caseName(c)).c_str(),
                                           [=](benchmark::State& s) { rawKeys(s, mode, learning, list, false); }));
        limit(benchmark::RegisterBenchmark(("RawSameRows/" + caseName(c)).c_str(),
                                           [=](benchmark::State& s) { rawKeys(s, mode, learning, list, true); }));
      }
    }
  }
}

// Keeps the per-key figures of each run to print the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      for (const char* counter : {"mean_us", "p99_us", "p50_us"}) {
        const auto found = run.counters.find(counter);
        if (found != run.counters.end()) figures[run.benchmark_name()][counter] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> figures;
};

void printTable(const RatioReporter& reporter) {
  std::printf("\n%-28s %9s %9s %9s %9s %9s %9s %7s %7s\n", "case (per key, us)", "bridge", "b.p50", "b.p99", "raw page",
              "raw rows", "r.p99", "ratio", "p99 r.");
  for (Learning learning : {Learning::none, Learning::pins, Learning::learned}) {
    for (Mode mode : {Mode::pinyin, Mode::nine}) {
      for (List list : {List::words, List::sentences}) {
        const std::string c = caseName({mode, learning, list});
        const auto figure = [&](const std::string& side, const char* counter) {
          const auto run = reporter.figures.find(side + "/" + c + (list == List::sentences ? "/iterations:3" : ""));
          if (run == reporter.figures.end()) return -1.0;
          const auto value = run->second.find(counter);
          return value == run->second.end() ? -1.0 : value->second;
        };
        const double bridge = figure("Bridge", "mean_us");
        const double rows = figure("RawSameRows", "mean_us");
        if (bridge < 0 || rows <= 0) continue;
        const double bridgeP99 = figure("Bridge", "p99_us");
        const double rowsP99 = figure("RawSameRows", "p99_us");
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f\n", c.c_str(), bridge,
                    figure("Bridge", "p50_us"), bridgeP99, figure("RawPage", "mean_us"), rows, rowsP99, bridge / rows,
                    bridgeP99 / rowsP99);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before the key cases: those end with learned words librime keeps.
  for (const char* input : {"shi", "yi", "j"}) {
    benchmark::RegisterBenchmark((std::string("FirstCandidateWalk/") + input).c_str(), FirstCandidateWalk, input)
        ->Unit(benchmark::kMillisecond);
  }
  registerKeyCases();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printTable(reporter);
  std::printf("peak resident memory: %llu kB\n",
              static_cast<unsigned long long>(qx_process_peak_memory_footprint() / 1024));
  qx_finalize();
  std::filesystem::remove_all(userFolder());
  return 0;
}
