// Key latency through a real IBus session, as an application sees it: a
// private session bus and ibus-daemon, the built bundle registered in a
// temporary home, and an input context with preedit, focus, surrounding
// text and lookup-table capabilities that types the everyday inputs letter
// by letter (each pressed and released). Each press is timed from the call
// to its answer. Two modes: without a caret the rows go to IBus's lookup
// table; with a caret location Quillix shows its own panel (offscreen).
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

bench::KeyLatencies typeInputs(IBusTestContext& context, const std::vector<std::string>& inputs, bool timed) {
  bench::KeyLatencies latencies;
  for (const auto& input : inputs) {
    for (const char letter : input) {
      const bool handled = context.press(static_cast<guint>(static_cast<unsigned char>(letter)));
      if (!timed) continue;
      latencies.roundTrips.push_back(context.lastPressRoundTrip);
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
            const fs::path& quillixExecutable, const char* perfPrefix) {
  IBusTestContext context(bus, "bench-client");
  startEngine(context, engine);
  if (mode.caret) context.setCursorLocation(100, 200, 1, 20);
  const auto warmUpCount = std::min<std::size_t>(warmUpInputs, inputs.size());
  const auto warmUpEnd = inputs.begin() + static_cast<std::ptrdiff_t>(warmUpCount);
  const std::vector<std::string> warmUp(inputs.begin(), warmUpEnd);
  typeInputs(context, warmUp, false);
  std::optional<Recording> recording;
  if (perfPrefix != nullptr && engine.name == std::string(quillixEngine)) {
    const auto pid = processOf(quillixExecutable);
    if (!pid) throw std::runtime_error("no Quillix server process");
    recording.emplace(*pid, std::string(perfPrefix) + (mode.caret ? "-panel" : "-table") + ".data");
  }
  Row row{&mode, &engine, {}, loadAverage(), {}};
  row.latencies = typeInputs(context, inputs, true);
  row.loadAfter = loadAverage();
  context.focusOut();
  return row;
}

void print(const std::vector<Row>& rows) {
  std::printf("| mode | engine | keys | p50 ms | p99 ms | max ms | mean ms | unhandled | load before | load after |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& row : rows) {
    const auto& l = row.latencies;
    std::printf("| %s | %s | %zu | %.2f | %.2f | %.2f | %.2f | %d | %s | %s |\n", row.mode->label, row.engine->label,
                l.roundTrips.size(), l.percentileMs(0.5), l.percentileMs(0.99), l.maxMs(), l.meanMs(), l.unhandled,
                row.loadBefore.c_str(), row.loadAfter.c_str());
  }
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

  IBusTestBus bus;
  std::vector<Row> rows;
  for (const auto& mode : modes) {
    for (const auto& engine : engines) {
      rows.push_back(measure(bus, mode, engine, typed, quillixExecutable, perfPrefix));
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
