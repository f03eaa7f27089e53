// Typing quality of the shipped data beside raw librime on Debian's own
// simplified schema, on a held-out corpus of words and clauses:
//   typing_quality [--misses] [corpus]
// Each corpus line is "word|clause<TAB>toneless pinyin<TAB>text". Every input
// is typed key by key; the bridge is read through its first bounded batch,
// raw librime through its candidate list. librime is one runtime per
// process, so the baseline runs in a child process and reports through a
// pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// With --misses, every input whose first row is wrong is printed as
// "side<TAB>keys<TAB>wanted<TAB>first row".
bool printMisses = false;

struct Tally {
  long words = 0, wordFirst = 0, wordTopFive = 0, clauses = 0, clauseFirst = 0;

  void count(const char* side, const Sample& sample, const std::vector<std::string>& rows) {
    const bool first = !rows.empty() && rows.front() == sample.text;
    if (printMisses && !first) {
      std::fprintf(stderr, "%s\t%s\t%s\t%s\n", side, sample.keys.c_str(), sample.text.c_str(),
                   rows.empty() ? "" : rows.front().c_str());
    }
    if (sample.clause) {
      ++clauses;
      clauseFirst += first;
    } else {
      ++words;
      wordFirst += first;
      wordTopFive += std::find(rows.begin(), rows.end(), sample.text) != rows.end();
    }
  }
};

using Typist = std::function<std::vector<std::string>(const std::string& keys)>;

Tally run(const char* side, const std::vector<Sample>& samples, const Typist& type) {
  Tally tally;
  for (const Sample& sample : samples) tally.count(side, sample, type(sample.keys));
  return tally;
}

Tally bridgeTally(const std::vector<Sample>& samples, const std::filesystem::path& user) {
  const std::string shared = std::string(QUILLIX_RESOURCES_DIR) + "/Rime";
  if (!qx_initialize(shared.c_str(), user.c_str(), 0)) {
    std::fprintf(stderr, "the bridge did not start on %s\n", shared.c_str());
    std::exit(1);
  }
  const std::uint64_t session = qx_create_session();
  Tally tally = run("quillix", samples, [session](const std::string& keys) {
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
  return tally;
}

Tally baselineTally(const std::vector<Sample>& samples, const std::filesystem::path& user) {
  const quillix::testing::RimeRuntime rime(QUILLIX_BASELINE_RIME_DIR, user);
  const RimeSessionId session = rime.open(QUILLIX_BASELINE_SCHEMA);
  if (session == 0) {
    std::fprintf(stderr, "raw librime cannot open %s\n", QUILLIX_BASELINE_SCHEMA);
    std::exit(1);
  }
  Tally tally = run("baseline", samples, [&rime, session](const std::string& keys) {
    rime.api().clear_composition(session);
    rime.type(session, keys);
    std::vector<std::string> rows;
    for (const auto& row : rime.candidates(session, shownRows)) rows.push_back(row.text);
    return rows;
  });
  rime.api().destroy_session(session);
  return tally;
}

// Runs the baseline in a child process; its tally comes back through a pipe.
Tally baselineInChild(const std::vector<Sample>& samples, const std::filesystem::path& user) {
  int channel[2];
  if (pipe(channel) != 0) std::exit(1);
  const pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    close(channel[0]);
    const Tally tally = baselineTally(samples, user);
    const bool written = write(channel[1], &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Tally tally;
  const bool read_back = read(channel[0], &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_back || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the baseline run failed\n");
    std::exit(1);
  }
  return tally;
}

double percent(long part, long whole) { return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  if (next < argc && std::string(argv[next]) == "--misses") {
    printMisses = true;
    ++next;
  }
  const char* path = next < argc ? argv[next] : QUILLIX_TYPING_CORPUS;
  const std::vector<Sample> samples = loadCorpus(path);
  if (samples.empty()) {
    std::fprintf(stderr, "no corpus at %s (build the target typing_quality_corpus)\n", path);
    return 1;
  }
  const quillix::testing::TemporaryHome home;
  const Tally baseline = baselineInChild(samples, home.root() / "baseline");
  const Tally quillix = bridgeTally(samples, home.root() / "quillix");

  std::printf("%ld words, %ld clauses from %s\n", quillix.words, quillix.clauses, path);
  std::printf("%-26s %10s %18s\n", "", "Quillix", QUILLIX_BASELINE_SCHEMA);
  const auto line = [](const char* label, double ours, double theirs) {
    std::printf("%-26s %9.2f%% %17.2f%%\n", label, ours, theirs);
  };
  line("words, first row", percent(quillix.wordFirst, quillix.words), percent(baseline.wordFirst, baseline.words));
  line("words, first five rows", percent(quillix.wordTopFive, quillix.words),
       percent(baseline.wordTopFive, baseline.words));
  line("clauses, first row", percent(quillix.clauseFirst, quillix.clauses),
       percent(baseline.clauseFirst, baseline.clauses));
  return 0;
}
