// Cost per key of the bridge (qx_process_key plus the engine's first bounded
// batch) on the shipped data, beside two raw librime sides on the same
// schema and user dictionary, timed input by input in turn with the bridge:
// process_key plus the page alone, and process_key plus the page plus a walk
// over exactly the rows the bridge walked for the same key (recorded in a
// pass of its own). Cases: pinyin and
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

#include "everyday_inputs.h"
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
    const quillix::bench::EverydayInputs& letters = quillix::bench::everydayInputs();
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

// Per-key durations of a run, reported as mean, p50 and p99 in microseconds.
class KeyTimes {
 public:
  template <class F>
  void time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times_.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }

  void report(benchmark::State& state, const std::string& side) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    double sum = 0;
    for (double t : times_) sum += t;
    const auto at = [&](double q) { return times_[std::min(times_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times_.size())))]; };
    state.counters[side + "mean"] = sum / static_cast<double>(times_.size());
    state.counters[side + "p50"] = at(0.50);
    state.counters[side + "p99"] = at(0.99);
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

// The three sides of one case, input by input in turn, so that a change of
// the machine's load falls on all of them alike.
void keyCase(benchmark::State& state, Mode mode, Learning learning, List list) {
  enterLearning(learning);
  const auto walks = recordWalks(mode, list);
  const auto bridgeSession = qx_create_session();
  if (mode == Mode::nine) qx_set_nine_key(bridgeSession, 1);
  RimeApi* api = rime_get_api();
  const RimeSessionId pageSession = api->create_session();
  const RimeSessionId rowsSession = api->create_session();
  api->select_schema(pageSession, schemaOf(mode));
  api->select_schema(rowsSession, schemaOf(mode));

  const auto rawKey = [&](RimeSessionId session, char c, const KeyWalks* keyWalks) {
    api->process_key(session, c, 0);
    benchmark::DoNotOptimize(api->get_input(session));
    RIME_STRUCT(RimeContext, context);
    if (api->get_context(session, &context)) {
      for (int i = 0; i < context.menu.num_candidates; ++i) touch(context.menu.candidates[i]);
      api->free_context(&context);
    }
    if (keyWalks == nullptr) return;
    for (const Walk& walk : *keyWalks) {
      RimeCandidateListIterator iterator{};
      if (!api->candidate_list_from_index(session, &iterator, walk.start)) continue;
      for (int step = 0; step < walk.steps && api->candidate_list_next(&iterator); ++step) touch(iterator.candidate);
      api->candidate_list_end(&iterator);
    }
  };

  KeyTimes bridge, page, rows;
  std::size_t turn = 0;
  for (auto _ : state) {
    std::size_t k = 0;
    for (const auto& input : inputsOf(mode, list)) {
      const auto typeBridge = [&] {
        for (char c : input) {
          bridge.time([&] {
            qx_process_key(bridgeSession, c, 0);
            benchmark::DoNotOptimize(qx_load_candidate_batch_bounded(bridgeSession, 0, firstBatchRows, firstBatchScan));
          });
        }
        qx_clear(bridgeSession);
      };
      const auto typePage = [&] {
        for (char c : input) page.time([&] { rawKey(pageSession, c, nullptr); });
        api->clear_composition(pageSession);
      };
      const auto typeRows = [&] {
        for (std::size_t i = 0; i < input.size(); ++i) rows.time([&] { rawKey(rowsSession, input[i], &walks[k + i]); });
        api->clear_composition(rowsSession);
      };
      // The side that types an input first meets librime's caches cold, so
      // each side leads in turn.
      const std::function<void()> sides[] = {typeBridge, typePage, typeRows};
      for (std::size_t i = 0; i < 3; ++i) sides[(turn + i) % 3]();
      ++turn;
      k += input.size();
    }
  }
  qx_destroy_session(bridgeSession);
  api->destroy_session(pageSession);
  api->destroy_session(rowsSession);
  bridge.report(state, "bridge_");
  page.report(state, "page_");
  rows.report(state, "rows_");
  state.counters["ratio"] = state.counters["bridge_mean"] / state.counters["rows_mean"];
  state.counters["p99_ratio"] = state.counters["bridge_p99"] / state.counters["rows_p99"];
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
        limit(benchmark::RegisterBenchmark(("Keys/" + caseName(c)).c_str(),
                                           [=](benchmark::State& s) { keyCase(s, mode, learning, list); }));
      }
    }
  }
}

// Keeps the per-key figures of each case to print them as one table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.counters.contains("ratio")) rows.emplace_back(run.benchmark_name(), run.counters);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printTable() const {
    std::printf("\n%-40s %8s %8s %8s %8s %8s %8s %6s %6s\n", "per key, us", "bridge", "b.p50", "b.p99", "raw page",
                "raw rows", "r.p99", "ratio", "p99 r.");
    for (const auto& [name, c] : rows) {
      std::printf("%-40s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %6.2f %6.2f\n", name.c_str(), c.at("bridge_mean").value,
                  c.at("bridge_p50").value, c.at("bridge_p99").value, c.at("page_mean").value, c.at("rows_mean").value,
                  c.at("rows_p99").value, c.at("ratio").value, c.at("p99_ratio").value);
    }
  }

 private:
  std::vector<std::pair<std::string, benchmark::UserCounters>> rows;
};

}  // namespace

int main(int argc, char** argv) {
  // Before the key cases: those end with learned words librime keeps.
  for (const char* input : {"shi", "yi", "j"}) {
    benchmark::RegisterBenchmark((std::string("FirstCandidateWalk/") + input).c_str(), FirstCandidateWalk, input)
        ->Unit(benchmark::kMillisecond);
  }
  registerKeyCases();
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable();
  std::printf("peak resident memory: %llu kB\n",
              static_cast<unsigned long long>(qx_process_peak_memory_footprint() / 1024));
  qx_finalize();
  std::filesystem::remove_all(userFolder());
  return 0;
}
