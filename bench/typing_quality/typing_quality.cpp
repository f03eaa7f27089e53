// Typing quality of the shipped data beside raw librime on Debian's own
// simplified schemas, on two held-out corpora of words and clauses, one of
// technical text and one of everyday text:
//   typing_quality [--misses] [technical corpus [everyday corpus]]
// Each corpus line is "word|clause<TAB>toneless pinyin<TAB>text". Every input
// is typed key by key; the bridge is read through its first bounded batch,
// raw librime through its candidate list. librime is one runtime per
// process, so each baseline runs in a child process and reports through a
// pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "quillix/bridge.h"
#include "testing/rime_runtime.h"
#include "testing/temporary_home.h"

namespace {

constexpr std::size_t shownRows = 5;
// The engine's first batch: max(36, columns x rows) rows, at most 256 scanned.
constexpr std::uint64_t firstBatchRows = 36;
constexpr std::uint64_t firstBatchScan = 256;

struct Sample {
  bool clause;
  std::string keys;
  std::string text;
};

std::vector<Sample> loadCorpus(const char* path) {
  std::vector<Sample> samples;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    samples.push_back({line.compare(0, first, "clause") == 0, line.substr(first + 1, second - first - 1),
                       line.substr(second + 1)});
  }
  return samples;
}

struct Corpus {
  const char* name;
  const char* path;
  std::vector<Sample> samples;
};

// With --misses, every input whose first row is wrong is printed as
// "side<TAB>corpus<TAB>keys<TAB>wanted<TAB>first row".
bool printMisses = false;

struct Tally {
  long words = 0, wordFirst = 0, wordTopFive = 0, clauses = 0, clauseFirst = 0, clauseTopFive = 0;

  void count(const char* side, const char* corpus, const Sample& sample, const std::vector<std::string>& rows) {
    const bool first = !rows.empty() && rows.front() == sample.text;
    const bool topFive = std::find(rows.begin(), rows.end(), sample.text) != rows.end();
    if (printMisses && !first) {
      std::fprintf(stderr, "%s\t%s\t%s\t%s\t%s\n", side, corpus, sample.keys.c_str(), sample.text.c_str(),
                   rows.empty() ? "" : rows.front().c_str());
    }
    if (sample.clause) {
      ++clauses;
      clauseFirst += first;
      clauseTopFive += topFive;
    } else {
      ++words;
      wordFirst += first;
      wordTopFive += topFive;
    }
  }
};

constexpr std::size_t corpusCount = 2;
using Tallies = std::array<Tally, corpusCount>;
using Corpora = std::array<Corpus, corpusCount>;

using Typist = std::function<std::vector<std::string>(const std::string& keys)>;

Tallies run(const char* side, const Corpora& corpora, const Typist& type) {
  Tallies tallies;
  for (std::size_t i = 0; i < corpusCount; ++i) {
    for (const Sample& sample : corpora[i].samples) tallies[i].count(side, corpora[i].name, sample, type(sample.keys));
  }
  return tallies;
}

Tallies bridgeTallies(const Corpora& corpora, const std::filesystem::path& user) {
  const std::string shared = std::string(QUILLIX_RESOURCES_DIR) + "/Rime";
  if (!qx_initialize(shared.c_str(), user.c_str(), 0)) {
    std::fprintf(stderr, "the bridge did not start on %s\n", shared.c_str());
    std::exit(1);
  }
  const std::uint64_t session = qx_create_session();
  Tallies tallies = run("quillix", corpora, [session](const std::string& keys) {
    qx_clear(session);
    for (char key : keys) qx_process_key(session, static_cast<unsigned char>(key), 0);
    const std::uint64_t loaded = qx_load_candidate_batch_bounded(session, 0, firstBatchRows, firstBatchScan);
    std::vector<std::string> rows;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(loaded, shownRows); ++i) {
      const char* text = qx_batch_candidate_text(session, i);
      rows.emplace_back(text ? text : "");
    }
    return rows;
  });
  qx_destroy_session(session);
  qx_finalize();
  return tallies;
}

// Raw librime's schemas on Debian's data, each measured beside the bridge.
constexpr const char* baselineSchemas[] = {"luna_pinyin_simp", "pinyin_simp"};

Tallies baselineTallies(const char* schema, const Corpora& corpora, const std::filesystem::path& user) {
  const quillix::testing::RimeRuntime rime(QUILLIX_BASELINE_RIME_DIR, user);
  const RimeSessionId session = rime.open(schema);
  if (session == 0) {
    std::fprintf(stderr, "raw librime cannot open %s\n", schema);
    std::exit(1);
  }
  Tallies tallies = run(schema, corpora, [&rime, session](const std::string& keys) {
    rime.api().clear_composition(session);
    rime.type(session, keys);
    std::vector<std::string> rows;
    for (const auto& row : rime.candidates(session, shownRows)) rows.push_back(row.text);
    return rows;
  });
  rime.api().destroy_session(session);
  return tallies;
}

// Runs a baseline in a child process; its tallies come back through a pipe.
Tallies baselineInChild(const char* schema, const Corpora& corpora, const std::filesystem::path& user) {
  int channel[2];
  if (pipe(channel) != 0) std::exit(1);
  const pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    close(channel[0]);
    const Tallies tallies = baselineTallies(schema, corpora, user);
    const bool written = write(channel[1], &tallies, sizeof tallies) == static_cast<ssize_t>(sizeof tallies);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Tallies tallies;
  const bool read_back = read(channel[0], &tallies, sizeof tallies) == static_cast<ssize_t>(sizeof tallies);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_back || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s baseline run failed\n", schema);
    std::exit(1);
  }
  return tallies;
}

double percent(long part, long whole) { return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

void printTable(const Corpus& corpus, const Tally& quillix, const std::vector<Tally>& baselines) {
  std::printf("%s text: %ld words, %ld clauses from %s\n", corpus.name, quillix.words, quillix.clauses, corpus.path);
  std::printf("%-26s %10s", "", "Quillix");
  for (const char* schema : baselineSchemas) std::printf(" %18s", schema);
  std::printf("\n");
  const auto line = [&](const char* label, long Tally::*part, long Tally::*whole) {
    std::printf("%-26s %9.2f%%", label, percent(quillix.*part, quillix.*whole));
    for (const Tally& baseline : baselines) std::printf(" %17.2f%%", percent(baseline.*part, baseline.*whole));
    std::printf("\n");
  };
  line("words, first row", &Tally::wordFirst, &Tally::words);
  line("words, first five rows", &Tally::wordTopFive, &Tally::words);
  line("clauses, first row", &Tally::clauseFirst, &Tally::clauses);
  line("clauses, first five rows", &Tally::clauseTopFive, &Tally::clauses);
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  if (next < argc && std::string(argv[next]) == "--misses") {
    printMisses = true;
    ++next;
  }
  Corpora corpora{Corpus{"technical", QUILLIX_TYPING_CORPUS, {}}, Corpus{"everyday", QUILLIX_EVERYDAY_CORPUS, {}}};
  for (Corpus& corpus : corpora) {
    if (next < argc) corpus.path = argv[next++];
    corpus.samples = loadCorpus(corpus.path);
    if (corpus.samples.empty()) {
      std::fprintf(stderr, "no corpus at %s (build the target typing_quality_corpus)\n", corpus.path);
      return 1;
    }
  }
  const quillix::testing::TemporaryHome home;
  std::vector<Tallies> baselines;
  for (const char* schema : baselineSchemas) baselines.push_back(baselineInChild(schema, corpora, home.root() / schema));
  const Tallies quillix = bridgeTallies(corpora, home.root() / "quillix");

  for (std::size_t i = 0; i < corpusCount; ++i) {
    std::vector<Tally> beside;
    for (const Tallies& baseline : baselines) beside.push_back(baseline[i]);
    if (i > 0) std::printf("\n");
    printTable(corpora[i], quillix[i], beside);
  }
  return 0;
}
