// Key latency through a real IBus session, as an application sees it: a
// private session bus and ibus-daemon, the built bundle registered in a
// temporary home, and an input context with preedit, focus, surrounding
// text and lookup-table capabilities that types the everyday inputs letter
// by letter (each pressed and released). Each press is timed from the call
// to its answer, and to its page's last update. The other engines update
// their page before they answer; Quillix's acceptance lines carry the
// monotonic time of each page its server shows (lookup table or panel) and
// say when a press's page is final, which the run waits for before the
// next press. (This program sees a lookup table only when its loop next
// runs, so the time a table arrives is no measure.)
// Two modes: without a caret the rows go to IBus's lookup table; with a
// caret location Quillix shows its own panel (offscreen).
// Beside Quillix, in the same run: a do-nothing engine (this program with
// --null-engine) and Debian's ibus-rime on luna_pinyin_simp.
//
//   ibus_latency [--inputs N] [--rounds R] [--perf PREFIX] [--quillix EXECUTABLE]
//
// --inputs types only the first N inputs, --rounds types them R times (2);
// --perf records the Quillix server with `perf record --call-graph dwarf`
// into PREFIX-<mode>.data while it types; --quillix installs another
// build's executable beside the built bundle's resources.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../everyday_inputs.h"
#include "key_latencies.h"
#include "null_engine.h"
#include "platform/paths/paths.h"
#include "testing/ibus/ibus_test_context.h"
#include "testing/ibus/private_ibus.h"
#include "testing/ibus/program_run.h"
#include "testing/temporary_home.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillix;
using testing::IBusTestBus;
using testing::IBusTestContext;

constexpr const char* quillixEngine = "Quillix_1_Connection";
constexpr const char* rimeEngine = "rime";
constexpr const char* rimeComponent = "/usr/share/ibus/component/rime.xml";
constexpr int warmUpInputs = 10;

struct Engine {
  const char* label;
  const char* name;
};
const Engine engines[] = {{"do-nothing engine", bench::nullEngineName},
                          {"ibus-rime, luna_pinyin_simp", rimeEngine},
                          {"Quillix", quillixEngine}};

struct Mode {
  const char* label;
  bool caret;
};
const Mode modes[] = {{"lookup table", false}, {"panel (caret set)", true}};

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
}

// The executable and Info.plist copied into the home's input methods folder,
// the resources those of the build.
fs::path installQuillix(const std::optional<fs::path>& executable) {
  const fs::path built = fs::path(QUILLIX_RESOURCES_DIR).parent_path().parent_path();
  const fs::path installed = paths::inputMethodsFolder() / "Quillix.app";
  fs::create_directories(installed / "Contents" / "MacOS");
  fs::copy_file(executable.value_or(built / "Contents" / "MacOS" / "quillix"),
                installed / "Contents" / "MacOS" / "quillix");
  fs::copy_file(built / "Contents" / "Info.plist", installed / "Contents" / "Info.plist");
  fs::create_directory_symlink(built / "Contents" / "Resources", installed / "Contents" / "Resources");
  return installed / "Contents" / "MacOS" / "quillix";
}

// ibus-rime reads its user folder under the configuration home.
void configureRime() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path folder = fs::path(config != nullptr ? config : std::string(std::getenv("HOME")) + "/.config") /
                          "ibus" / "rime";
  writeFile(folder / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: luna_pinyin_simp\n");
}

std::optional<int> processOf(const fs::path& executable) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    const auto exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe == executable) return std::stoi(entry.path().filename().string());
  }
  return std::nullopt;
}

// `perf record` of one process while it lives; stopped as perf is meant to be.
class Recording {
 public:
  Recording(int pid, const std::string& output) {
    std::vector<std::string> argv{"perf", "record", "--call-graph", "dwarf,16384", "-F", "500", "-q",
                                  "-p", std::to_string(pid), "-o", output};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, "perf", nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    ::sleep(1);
  }
  ~Recording() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  pid_t pid_ = -1;
};

// Chooses the engine and waits until it takes letters (ibus-rime deploys
// its schema on its first start and lets keys through meanwhile).
void startEngine(IBusTestContext& context, const Engine& engine) {
  context.focusIn();
  context.setEngine(engine.name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  int takenInARow = 0;
  while (takenInARow < 20) {
    if (context.press(IBUS_KEY_a) && context.preedit.visible) {
      ++takenInARow;
      continue;
    }
    takenInARow = 0;
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(std::string("the engine did not start: ") + engine.name);
    }
    IBusTestBus::runUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  context.press(IBUS_KEY_Escape);
  context.setSurroundingText("", 0, 0);
}

// The page lines of the Quillix server's log, read as they are written:
// "QUILLIX_IMK page-final|page-pending|page-kept <monotonic ns>".
class PageLog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  explicit PageLog(fs::path file) : file_(std::move(file)) {}

  // Reads the lines written since the last read.
  void read() {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += text.size();
    partial_ += text;
    std::size_t end = 0;
    while ((end = partial_.find('\n')) != std::string::npos) {
      parse(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
  }
  // Whether a line since `since` says the page is final, and the last page
  // shown since then.
  bool finalSince(TimePoint since) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.at >= since && l.final; });
  }
  std::optional<TimePoint> lastPageSince(TimePoint since) const {
    std::optional<TimePoint> last;
    for (const auto& l : lines_)
      if (l.at >= since && l.shown && (!last || l.at > *last)) last = l.at;
    return last;
  }
  void forget() { lines_.clear(); }
  // A server without page lines (an earlier build's) shows its pages before
  // it answers.
  bool seenAny() const { return seenAny_; }

 private:
  struct Line {
    TimePoint at;
    bool final;
    bool shown;
  };
  void parse(const std::string& line) {
    static const std::string marker = "QUILLIX_IMK page-";
    const auto found = line.find(marker);
    if (found == std::string::npos) return;
    const auto rest = line.substr(found + marker.size());
    const auto blank = rest.find(' ');
    if (blank == std::string::npos) return;
    const auto event = rest.substr(0, blank);
    const TimePoint at{std::chrono::nanoseconds(std::stoll(rest.substr(blank + 1)))};
    lines_.push_back({at, event != "pending", event != "kept"});
    seenAny_ = true;
  }

  fs::path file_;
  std::size_t offset_ = 0;
  std::string partial_;
  std::vector<Line> lines_;
  bool seenAny_ = false;
};

// When the last press's page was final: its answer, or the last page the
// server showed for it when that came later.
std::chrono::nanoseconds pageFinal(const IBusTestContext& context, PageLog* pages) {
  const auto start = context.lastPressAt;
  auto final = start + context.lastPressRoundTrip;
  if (pages) {
    IBusTestBus::runUntil(
        [&] {
          pages->read();
          return pages->finalSince(start);
        },
        std::chrono::seconds(2));
    if (const auto shown = pages->lastPageSince(start)) final = std::max(final, *shown);
    pages->forget();
  }
  return final - start;
}

bench::KeyLatencies typeInputs(IBusTestContext& context, const std::vector<std::string>& inputs, bool timed,
                               PageLog* pages) {
  bench::KeyLatencies latencies;
  for (const auto& input : inputs) {
    for (const char letter : input) {
      const bool handled = context.press(static_cast<guint>(static_cast<unsigned char>(letter)));
      if (!timed) continue;
      latencies.roundTrips.each.push_back(context.lastPressRoundTrip);
      latencies.pageFinals.each.push_back(pageFinal(context, pages));
      if (!handled) ++latencies.unhandled;
    }
    context.press(IBUS_KEY_Escape);
  }
  return latencies;
}

struct Row {
  const Mode* mode;
  const Engine* engine;
  bench::KeyLatencies latencies;
  std::string loadBefore;
  std::string loadAfter;
};

Row measure(IBusTestBus& bus, const Mode& mode, const Engine& engine, const std::vector<std::string>& inputs,
            const fs::path& quillixExecutable, const char* perfPrefix, const fs::path& log) {
  IBusTestContext context(bus, "bench-client");
  startEngine(context, engine);
  if (mode.caret) context.setCursorLocation(100, 200, 1, 20);
  const auto warmUpCount = std::min<std::size_t>(warmUpInputs, inputs.size());
  const auto warmUpEnd = inputs.begin() + static_cast<std::ptrdiff_t>(warmUpCount);
  const std::vector<std::string> warmUp(inputs.begin(), warmUpEnd);
  typeInputs(context, warmUp, false, nullptr);
  std::optional<Recording> recording;
  if (perfPrefix != nullptr && engine.name == std::string(quillixEngine)) {
    const auto pid = processOf(quillixExecutable);
    if (!pid) throw std::runtime_error("no Quillix server process");
    recording.emplace(*pid, std::string(perfPrefix) + (mode.caret ? "-panel" : "-table") + ".data");
  }
  Row row{&mode, &engine, {}, loadAverage(), {}};
  std::optional<PageLog> pages;
  if (engine.name == std::string(quillixEngine)) {
    pages.emplace(log);
    pages->read();
    pages->forget();
    if (!pages->seenAny()) pages.reset();
  }
  row.latencies = typeInputs(context, inputs, true, pages ? &*pages : nullptr);
  row.loadAfter = loadAverage();
  context.focusOut();
  return row;
}

void print(const std::vector<Row>& rows) {
  std::printf("| mode | engine | keys | answer p50 / p99 / max ms | answer mean ms | page final p50 / p99 / max ms | "
              "unhandled | load before | load after |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& row : rows) {
    const auto& answer = row.latencies.roundTrips;
    const auto& final = row.latencies.pageFinals;
    std::printf("| %s | %s | %zu | %.2f / %.2f / %.2f | %.2f | %.2f / %.2f / %.2f | %d | %s | %s |\n", row.mode->label,
                row.engine->label, answer.each.size(), answer.percentileMs(0.5), answer.percentileMs(0.99),
                answer.maxMs(), answer.meanMs(), final.percentileMs(0.5), final.percentileMs(0.99), final.maxMs(),
                row.latencies.unhandled, row.loadBefore.c_str(), row.loadAfter.c_str());
  }
}

// The registered server writes its acceptance lines, the page lines among
// them; the daemon reads the changed component when it restarts.
void addAcceptanceLines(const fs::path& componentFolder) {
  const std::string plain = "' --ibus</exec>";
  for (const auto& entry : fs::directory_iterator(componentFolder)) {
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto found = text.find(plain);
    if (found == std::string::npos) continue;
    text.replace(found, plain.size(), "' --ibus --imk-acceptance</exec>");
    writeFile(entry.path(), text);
  }
  const auto restarted = testing::runProgram({"ibus", "restart"});
  if (restarted.status != 0) throw std::runtime_error("the daemon did not restart: " + restarted.err);
}

int run(int argc, char** argv) {
  std::optional<std::size_t> inputLimit;
  std::size_t rounds = 2;
  const char* perfPrefix = nullptr;
  std::optional<fs::path> executable;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--inputs") == 0) inputLimit = std::stoul(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::stoul(argv[i + 1]);
    if (std::strcmp(argv[i], "--perf") == 0) perfPrefix = argv[i + 1];
    if (std::strcmp(argv[i], "--quillix") == 0) executable = fs::absolute(argv[i + 1]);
  }
  const auto& everyday = bench::everydayInputs();
  std::vector<std::string> inputs = everyday.words;
  inputs.insert(inputs.end(), everyday.sentences.begin(), everyday.sentences.end());
  if (inputLimit && *inputLimit < inputs.size()) inputs.resize(*inputLimit);
  std::vector<std::string> typed;
  for (std::size_t round = 0; round < rounds; ++round) typed.insert(typed.end(), inputs.begin(), inputs.end());

  testing::TemporaryHome home;
  setenv("QUILLIX_LOG_FILE", (home.root() / "quillix.log").c_str(), 1);
  const auto quillixExecutable = installQuillix(executable);
  configureRime();
  testing::PrivateIBus ibus(home.root(), testing::PrivateIBus::Configuration::inMemory);
  writeFile(ibus.componentFolder() / "quillix-bench-null.xml",
            bench::nullEngineComponent(fs::read_symlink("/proc/self/exe").string()));
  fs::copy_file(rimeComponent, ibus.componentFolder() / "rime.xml");
  // Registering restarts the daemon, which then reads every component.
  const auto registered = testing::runProgram({quillixExecutable.string(), "--register-own-input-source"});
  if (registered.status != 0) throw std::runtime_error("registration failed: " + registered.err);
  addAcceptanceLines(ibus.componentFolder());

  IBusTestBus bus;
  std::vector<Row> rows;
  for (const auto& mode : modes) {
    for (const auto& engine : engines) {
      rows.push_back(measure(bus, mode, engine, typed, quillixExecutable, perfPrefix, home.root() / "quillix.log"));
      std::fprintf(stderr, "%s, %s: done\n", mode.label, engine.label);
    }
  }
  print(rows);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--null-engine") == 0) return bench::runNullEngine();
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ibus_latency: %s\n", failure.what());
    return 1;
  }
}
