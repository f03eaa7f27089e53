#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths/paths.h"
#include "testing/ibus/ibus_test_context.h"
#include "testing/ibus/ibus_test_panel.h"
#include "testing/ibus/private_ibus.h"
#include "testing/ibus/program_run.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::IBusTestBus;
using testing::IBusTestContext;
using testing::PrivateIBus;

constexpr const char* kEngine = "Quillix_1_Connection";
constexpr const char* kComponent = QUILLIX_APP_ID_PREFIX ".inputmethod.Quillix";
constexpr const char* kRegistered =
    "{\"defaultPreserved\":true,\"registerStatus\":0,\"sources\":[{\"enableStatus\":0,\"id\":\"Quillix_1_Connection\"}]}"
    "\n";

fs::path builtBundle() { return fs::path(QUILLIX_RESOURCES_DIR).parent_path().parent_path(); }

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The built bundle in a temporary home's input methods folder, its log in
// a file of the home, and a private IBus daemon.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    logFile_ = home_.root() / "quillix.log";
    setenv("QUILLIX_LOG_FILE", logFile_.c_str(), 1);
    installBundle();
  }
  void TearDown() override {
    context_.reset();
    other_.reset();
    bus_.reset();
    ibus_.reset();
    unsetenv("QUILLIX_LOG_FILE");
  }

  fs::path installed() const { return paths::inputMethodsFolder() / "Quillix.app"; }
  fs::path executable() const { return installed() / "Contents" / "MacOS" / "quillix"; }
  fs::path infoPlist() const { return installed() / "Contents" / "Info.plist"; }

  // A copy of the executable and the Info.plist, because the location check
  // follows the executable's real path; the resources are the build's.
  void installBundle() {
    const auto built = builtBundle();
    fs::create_directories(installed() / "Contents" / "MacOS");
    fs::copy_file(built / "Contents" / "MacOS" / "quillix", executable());
    fs::copy_file(built / "Contents" / "Info.plist", infoPlist());
    fs::create_directory_symlink(built / "Contents" / "Resources", installed() / "Contents" / "Resources");
  }

  void replaceInPlist(const std::string& from, const std::string& to) {
    std::string text = readFile(infoPlist());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(infoPlist(), std::ios::trunc) << text;
  }

  void startIBus(PrivateIBus::Configuration configuration = PrivateIBus::Configuration::inMemory) {
    ibus_.emplace(home_.root(), configuration);
  }

  testing::ProgramResult quillix(std::vector<std::string> arguments, const fs::path& program = {}) {
    arguments.insert(arguments.begin(), (program.empty() ? executable() : program).string());
    return testing::runProgram(arguments);
  }

  void registerBundle() {
    const auto registered = quillix({"--register-own-input-source"});
    ASSERT_EQ(registered.out, kRegistered) << registered.err;
    ASSERT_EQ(registered.status, 0);
  }

  // A registered bundle and a focused field that chose the engine.
  void startTyping() {
    startIBus();
    registerBundle();
    bus_.emplace();
    context_.emplace(*bus_, "test-client");
    context_->focusIn();
    context_->chooseEngine(kEngine);
  }

  // The event words of the acceptance lines written so far.
  std::vector<std::string> acceptanceEvents() const {
    std::vector<std::string> events;
    std::istringstream lines(readFile(logFile_));
    const std::string prefix = "QUILLIX_IMK ";
    for (std::string line; std::getline(lines, line);) {
      const auto text = line.substr(line.rfind('\t') + 1);
      if (text.rfind(prefix, 0) == 0) events.push_back(text.substr(prefix.size()));
    }
    return events;
  }
  bool logHas(const std::string& text) const { return readFile(logFile_).find(text) != std::string::npos; }
  bool waitForLog(const std::string& text) const {
    return IBusTestBus::runUntil([&] { return logHas(text); });
  }

  testing::TemporaryHome home_;
  fs::path logFile_;
  std::optional<PrivateIBus> ibus_;
  std::optional<IBusTestBus> bus_;
  std::optional<IBusTestContext> context_;
  std::optional<IBusTestContext> other_;
};

TEST_F(EndToEnd, RegistrationInstallsTheComponentAndTheDaemonListsTheEngine) {
  startIBus();
  registerBundle();
  const auto component = readFile(ibus_->componentFolder() / (std::string(kComponent) + ".xml"));
  EXPECT_NE(component.find("<exec>'" + executable().string() + "' --ibus</exec>"), std::string::npos) << component;
  IBusTestBus bus;
  const auto engines = bus.engineNames();
  EXPECT_NE(std::find(engines.begin(), engines.end(), kEngine), engines.end());
}

TEST_F(EndToEnd, RegistrationReportsEachFailureAndItsStatus) {
  const struct {
    const char* name;
    PrivateIBus::Configuration configuration;
    std::vector<std::string> arguments;
    bool fromBuildFolder;
    std::string out;
    std::string errHolds;
    int status;
  } cases[] = {
      {"no configuration service", PrivateIBus::Configuration::none, {"--register-own-input-source"}, false,
       "{\"defaultPreserved\":true,\"registerStatus\":0,\"sources\":[{\"enableStatus\":-1,\"id\":\"Quillix_1_"
       "Connection\"}]}\n",
       "", 0},
      {"both switches", PrivateIBus::Configuration::inMemory,
       {"--migrate-cloud-learning", "--register-own-input-source"}, false, kRegistered, "", 0},
      {"from the build folder", PrivateIBus::Configuration::inMemory, {"--register-own-input-source"}, true, "",
       "Quillix: only the bundle at " + installed().string() + " registers, and this one is at " +
           builtBundle().string() + ".",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startIBus(c.configuration);
    const auto result = quillix(c.arguments, c.fromBuildFolder ? builtBundle() / "Contents/MacOS/quillix" : fs::path());
    EXPECT_EQ(result.out, c.out) << result.err;
    EXPECT_EQ(result.status, c.status);
    // IBus's own warnings may stand beside ours.
    if (c.errHolds.empty()) {
      EXPECT_EQ(result.err.find("Quillix:"), std::string::npos) << result.err;
    } else {
      EXPECT_NE(result.err.find(c.errHolds), std::string::npos) << result.err;
    }
    ibus_.reset();
  }
}

TEST_F(EndToEnd, AComponentFolderThatCannotBeWrittenGivesTheFullReportAndStatusOne) {
  const auto blocked = home_.root() / "not-a-folder";
  std::ofstream(blocked) << "x";
  startIBus();
  setenv("IBUS_COMPONENT_PATH", (blocked / "component").c_str(), 1);
  const auto result = quillix({"--register-own-input-source"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "{\"defaultPreserved\":true,\"registerStatus\":-20,\"sources\":[]}\n");
}

// The component goes into a folder the daemon does not read, as when the
// daemon's registry cache or environment does not know it: IBus then does
// not list the engine and choosing it would fail.
TEST_F(EndToEnd, ARegistrationIBusDoesNotListFailsAndSaysWhatToDo) {
  startIBus();
  const auto unread = home_.root() / "unread-components";
  setenv("IBUS_COMPONENT_PATH", unread.c_str(), 1);
  const auto result = quillix({"--register-own-input-source"});
  EXPECT_TRUE(fs::exists(unread / (std::string(kComponent) + ".xml")));
  EXPECT_EQ(result.out, "{\"defaultPreserved\":true,\"registerStatus\":0,\"sources\":[]}\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("IBus lists no engine of this bundle"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("`ibus write-cache`"), std::string::npos) << result.err;
}

TEST_F(EndToEnd, HelpPrintsTheModesAndAnUnknownOptionIsRefusedWithThem) {
  const std::vector<std::string> modes = {"--settings", "--imk-acceptance", "--ibus", "--text-window",
                                          "--register-own-input-source", "--migrate-cloud-learning", "--help"};
  const auto holdsEveryMode = [&](const std::string& text) {
    for (const auto& mode : modes) {
      if (text.find(mode) == std::string::npos) return false;
    }
    return text.rfind("Usage: quillix", 0) == 0 && text.find(installed().string()) != std::string::npos;
  };
  // No IBus is reachable: a start that ran the server or registration would say so.
  setenv("IBUS_ADDRESS", ("unix:path=" + (home_.root() / "no-daemon.sock").string()).c_str(), 1);
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const auto result = quillix({help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(holdsEveryMode(result.out)) << result.out;
    EXPECT_EQ(result.err, "");
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--setings"}, std::vector<std::string>{"--register-own-input-source", "--force"}}) {
    SCOPED_TRACE(arguments.back());
    const auto result = quillix(arguments);
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("quillix: unknown option '" + arguments.back() + "'\n\n", 0), 0u) << result.err;
    EXPECT_TRUE(holdsEveryMode(result.err.substr(result.err.find('\n') + 2))) << result.err;
  }
  unsetenv("IBUS_ADDRESS");
}

TEST_F(EndToEnd, MigrationFailsWithItsMessageWhileDeviceSyncIsAbsent) {
  const auto result = quillix({"--migrate-cloud-learning"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cloud migration failed; existing learning remains available\n");
}

TEST_F(EndToEnd, TypingShowsTheCompositionAndSpaceCommits) {
  startTyping();
  context_->type("nihao");
  EXPECT_TRUE(context_->preedit.visible);
  EXPECT_FALSE(context_->preedit.text.empty());
  // Without a caret the rows go to IBus's lookup table.
  EXPECT_TRUE(context_->table.visible);
  EXPECT_EQ(context_->table.labels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  ASSERT_FALSE(context_->table.candidates.empty());
  EXPECT_EQ(context_->table.candidates.front(), "你好");
  EXPECT_TRUE(context_->press(IBUS_KEY_space));
  EXPECT_EQ(context_->commits, std::vector<std::string>{"你好"});
  EXPECT_FALSE(context_->preedit.visible);
  EXPECT_FALSE(context_->table.visible);
}

// The repair of a misspelt word is probed after the key's answer; the
// lookup table then turns to the finished page, and Space commits its first
// row, however soon it comes.
TEST_F(EndToEnd, AMisspeltWordsRepairReachesTheLookupTableAfterTheKeyAndSpaceCommitsIt) {
  startTyping();
  for (const bool waitForThePage : {true, false}) {
    SCOPED_TRACE(waitForThePage ? "Space after the page is final" : "Space at once");
    context_->type("zhognguo");
    if (waitForThePage) {
      EXPECT_TRUE(IBusTestBus::runUntil(
          [&] { return !context_->table.candidates.empty() && context_->table.candidates.front() == "中国"; },
          std::chrono::seconds(10)));
    }
    EXPECT_TRUE(context_->press(IBUS_KEY_space));
    EXPECT_EQ(context_->commits, std::vector<std::string>{"中国"});
    EXPECT_FALSE(context_->table.visible);
    context_->commits.clear();
  }
}

// A new user's first sentence, committed word by word: each word's everyday
// sense comes first, not the one manuals use most (背景 for beijing).
TEST_F(EndToEnd, EverydayWordsTypedOneByOneCommitTheirEverydaySense) {
  startTyping();
  for (const char* word : {"women", "mingtian", "qu", "beijing"}) {
    context_->type(word);
    EXPECT_TRUE(context_->press(IBUS_KEY_space)) << word;
  }
  EXPECT_EQ(context_->commits, (std::vector<std::string>{"我们", "明天", "去", "北京"}));
}

TEST_F(EndToEnd, WithACaretTheOwnPanelShowsAndTheLookupTableStaysHidden) {
  startTyping();
  context_->setCursorLocation(100, 200, 1, 20);
  context_->type("nihao");
  EXPECT_TRUE(context_->preedit.visible);
  EXPECT_FALSE(context_->table.visible);
}

TEST_F(EndToEnd, AShortcutAsTheFirstKeyOfAFocusIsTheApplications) {
  startTyping();
  EXPECT_FALSE(context_->press(IBUS_KEY_c, IBUS_CONTROL_MASK));
  EXPECT_TRUE(context_->commits.empty());
}

TEST_F(EndToEnd, LeavingOrResettingAFieldKeepsTheShownCompositionOnce) {
  for (const bool resetting : {false, true}) {
    SCOPED_TRACE(resetting ? "reset" : "focus-out");
    startTyping();
    context_->type("nihao");
    const std::string shown = context_->preedit.text;
    ASSERT_FALSE(shown.empty());
    if (resetting) {
      context_->reset();
    } else {
      context_->focusOut();
    }
    EXPECT_EQ(context_->commits, std::vector<std::string>{shown});
    context_->focusIn();
    context_->type("a");
    EXPECT_EQ(context_->commits, std::vector<std::string>{shown});
    EXPECT_EQ(context_->preedit.text.substr(0, 1), "a");
    context_.reset();
    bus_.reset();
    ibus_.reset();
  }
}

TEST_F(EndToEnd, EachInputContextHasItsOwnControllerAndThePlaceholderNone) {
  startIBus();
  // Started by hand, the server registers its component itself.
  testing::StartedProgram server({executable().string(), "--imk-acceptance"});
  bus_.emplace();
  ASSERT_TRUE(bus_->waitForOwner(kComponent));
  ASSERT_TRUE(waitForLog("QUILLIX_IMK application-ready"));
  context_.emplace(*bus_, "first-client");
  other_.emplace(*bus_, "second-client");
  context_->focusIn();
  context_->chooseEngine(kEngine);
  context_->focusOut();
  // IBus gives the engine of the last field to the next one.
  other_->focusIn();
  ASSERT_TRUE(IBusTestBus::runUntil([&] { return other_->wantsSurroundingText(); }));
  other_->focusOut();
  const auto deactivations = [&] {
    const auto events = acceptanceEvents();
    return std::count(events.begin(), events.end(), "deactivate");
  };
  ASSERT_TRUE(IBusTestBus::runUntil([&] { return deactivations() >= 2; }));
  // Whatever IBus focuses after the last field activates nothing.
  context_->settle();
  const auto events = acceptanceEvents();
  SCOPED_TRACE(::testing::PrintToString(events));
  EXPECT_EQ(std::count(events.begin(), events.end(), "controller-init"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "activate"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "deactivate"), 2);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "deactivate");
}

TEST_F(EndToEnd, TheInputMenuIsTheEnginesPropertiesAndItsItemsAct) {
  startIBus();
  testing::StartedProgram server({executable().string(), "--imk-acceptance"});
  bus_.emplace();
  // The server owns its name before it registers its engine with the daemon;
  // it is ready once it says so.
  ASSERT_TRUE(waitForLog("QUILLIX_IMK application-ready"));
  context_.emplace(*bus_, "test-client");
  context_->focusIn();
  context_->chooseEngine(kEngine);
  ASSERT_TRUE(IBusTestBus::runUntil([&] { return context_->properties.size() == 6; }));
  std::vector<std::string> labels;
  for (const auto& property : context_->properties) labels.push_back(property.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"英文输入", "更新词库", "剪贴板同步…", "个人词库…", "输入设置…",
                                              "候选词频用法…"}));
  // No key yet: no session to update.
  EXPECT_FALSE(context_->properties[1].sensitive);
  EXPECT_FALSE(context_->properties[0].checked);

  context_->activateProperty(context_->properties[0].key);
  // English on, and with the session now made the lexicon update offered;
  // each changed item comes in its own update.
  EXPECT_TRUE(IBusTestBus::runUntil([&] {
    return context_->properties.size() == 6 && context_->properties[0].checked && context_->properties[1].sensitive;
  }));
  context_->activateProperty(context_->properties[4].key);
  EXPECT_TRUE(waitForLog("QUILLIX_IMK menu-input"));
}

TEST_F(EndToEnd, TheMenuIsRegisteredOncePerFocusAndOnlyItsChangedItemIsUpdated) {
  startTyping();
  context_->type("n");
  const int registered = context_->propertyRegistrations;
  const int updated = context_->propertyUpdates;
  ASSERT_GT(registered, 0);
  context_->type("ihaozhongguo");
  EXPECT_EQ(context_->propertyRegistrations, registered);
  EXPECT_EQ(context_->propertyUpdates, updated);
  // With the composition gone the lexicon update is offered again, and
  // taken back with the next one.
  context_->press(IBUS_KEY_Escape);
  EXPECT_EQ(context_->propertyUpdates, updated + 1);
  ASSERT_EQ(context_->properties.size(), 6u);
  EXPECT_TRUE(context_->properties[1].sensitive);
  context_->type("a");
  EXPECT_EQ(context_->propertyUpdates, updated + 2);
  EXPECT_FALSE(context_->properties[1].sensitive);
  EXPECT_EQ(context_->propertyRegistrations, registered);
}

TEST_F(EndToEnd, TheLookupTableHoldsTheShownPageAndThePanelTurnsItAndChoosesFromIt) {
  startTyping();
  testing::IBusTestPanel panel(*bus_);
  const auto after = [&](const std::function<void()>& act) {
    const int before = context_->tableUpdates;
    act();
    EXPECT_TRUE(IBusTestBus::runUntil([&] { return context_->tableUpdates > before; }));
    return context_->table;
  };
  context_->type("shi");
  const auto first = context_->table;
  ASSERT_EQ(first.candidates.size(), 6u);
  EXPECT_EQ(first.cursor, 0u);
  // The page key shows the second page with the highlight on its first row.
  context_->press(IBUS_KEY_Page_Down);
  const auto second = context_->table;
  ASSERT_EQ(second.candidates.size(), 6u);
  EXPECT_NE(second.candidates, first.candidates);
  EXPECT_EQ(second.cursor, 0u);
  context_->press(IBUS_KEY_Escape);
  context_->type("shi");
  ASSERT_EQ(context_->table.candidates, first.candidates);

  // The panel's buttons: the same second page; a row on and back; nothing
  // before the first page.
  EXPECT_EQ(after([&] { panel.pageDown(); }).candidates, second.candidates);
  const auto moved = after([&] { panel.cursorDown(); });
  EXPECT_EQ(moved.candidates, second.candidates);
  EXPECT_EQ(moved.cursor, 1u);
  EXPECT_EQ(after([&] { panel.pageUp(); }).candidates, first.candidates);
  panel.pageUp();
  const auto stayed = after([&] { panel.cursorUp(); });
  EXPECT_EQ(stayed.candidates, first.candidates);
  EXPECT_EQ(stayed.cursor, 0u);

  // A click counts within the page shown.
  after([&] { panel.pageDown(); });
  panel.click(2);
  ASSERT_TRUE(IBusTestBus::runUntil([&] { return !context_->commits.empty(); }));
  EXPECT_EQ(context_->commits, std::vector<std::string>{second.candidates[2]});
}

TEST_F(EndToEnd, ASecondServerAsksTheRunningOneForTheSettingsWindow) {
  startIBus();
  testing::StartedProgram server({executable().string()});
  IBusTestBus bus;
  ASSERT_TRUE(bus.waitForOwner(kComponent));
  EXPECT_FALSE(logHas("settings-window"));
  const auto second = quillix({});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(waitForLog("settings-window\tdefault\topened input\n"));
}

// librime's user dictionary opens in one process only: a text window beside
// the running server would type and learn nothing, and a migration beside it
// would lose items the two add to the learning inbox at once; each says so
// and ends before it starts.
TEST_F(EndToEnd, ASecondProcessBesideTheRunningServerRefusesAndNamesIt) {
  startIBus();
  testing::StartedProgram server({executable().string()});
  IBusTestBus bus;
  ASSERT_TRUE(bus.waitForOwner(kComponent));
  ASSERT_TRUE(IBusTestBus::runUntil([] { return fs::exists(paths::storageFolder() / "quillix-owner-v1.txt"); }));
  const struct {
    const char* mode;
    int status;
  } cases[] = {{"--text-window", 1}, {"--migrate-cloud-learning", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto second = testing::runProgram({executable().string(), c.mode}, std::chrono::seconds(30));
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err.rfind("Quillix is already running on " + paths::storageFolder().string(), 0), 0u)
        << second.err;
    EXPECT_NE(second.err.find(", the input method server)"), std::string::npos) << second.err;
  }
}

TEST_F(EndToEnd, AServerBesideARunningTextWindowRefusesNamesItAndFails) {
  startIBus();
  testing::StartedProgram window({executable().string(), "--text-window"});
  const auto holder = paths::storageFolder() / "quillix-owner-v1.txt";
  ASSERT_TRUE(IBusTestBus::runUntil([&] { return readFile(holder).find("the text window") != std::string::npos; }));
  const auto server = quillix({"--settings"});
  EXPECT_EQ(server.status, 1);
  EXPECT_NE(server.err.find("Quillix is already running on " + paths::storageFolder().string()), std::string::npos)
      << server.err;
  EXPECT_NE(server.err.find(", the text window)"), std::string::npos) << server.err;
  EXPECT_NE(server.err.find("Quillix: input server unavailable\n"), std::string::npos) << server.err;
  EXPECT_FALSE(logHas("settings-window"));
}

TEST_F(EndToEnd, SettingsOpensTheWindowOnTheInputPageAndASecondStartBringsItForward) {
  startIBus();
  testing::StartedProgram server({executable().string(), "--settings"});
  IBusTestBus bus;
  ASSERT_TRUE(bus.waitForOwner(kComponent));
  EXPECT_TRUE(waitForLog("settings-window\tdefault\topened input\n"));
  const auto second = quillix({});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(waitForLog("settings-window\tdefault\traised input\n"));
}

TEST_F(EndToEnd, AServerThatCannotStartSaysSoAndFails) {
  const struct {
    const char* name;
    bool otherClass;
  } cases[] = {{"another controller class", true}, {"no IBus reachable", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testing::ProgramResult> result;
    if (c.otherClass) {
      replaceInPlist("<string>QuillixController</string>", "<string>OtherController</string>");
      startIBus();
      result = quillix({"--settings"});
      ibus_.reset();
    } else {
      setenv("IBUS_ADDRESS", ("unix:path=" + (home_.root() / "no-daemon.sock").string()).c_str(), 1);
      result = quillix({"--settings"});
      unsetenv("IBUS_ADDRESS");
    }
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->err, "Quillix: input server unavailable\n");
    EXPECT_FALSE(logHas("settings-window"));
  }
}

TEST_F(EndToEnd, AnInfoPlistWithoutConnectionNameServesTheDefaultEngine) {
  startIBus();
  registerBundle();
  replaceInPlist("<key>InputMethodConnectionName</key>", "<key>SomethingElse</key>");
  bus_.emplace();
  context_.emplace(*bus_, "test-client");
  context_->focusIn();
  context_->chooseEngine(kEngine);
  context_->type("nihao");
  EXPECT_TRUE(context_->preedit.visible);
}

TEST_F(EndToEnd, APairIsCommittedAndAnEmptyPairDeletedOutsidePasswordFields) {
  for (const bool password : {false, true}) {
    SCOPED_TRACE(password ? "password" : "text");
    startTyping();
    ASSERT_TRUE(IBusTestBus::runUntil([&] { return context_->wantsSurroundingText(); }));
    context_->setSurroundingText("你", 1, 1);
    if (password) context_->setContentType(IBUS_INPUT_PURPOSE_PASSWORD, 0);
    context_->press(IBUS_KEY_parenleft, IBUS_SHIFT_MASK);
    if (!password) {
      EXPECT_EQ(context_->commits, std::vector<std::string>{"()"});
      EXPECT_EQ(context_->forwardedPresses, std::vector<guint>{IBUS_KEY_Left});
      EXPECT_TRUE(context_->press(IBUS_KEY_BackSpace));
      EXPECT_EQ(context_->deletions, (std::vector<IBusTestContext::Deletion>{{-1, 2}}));
    } else {
      EXPECT_FALSE(context_->press(IBUS_KEY_BackSpace));
      EXPECT_TRUE(context_->deletions.empty());
    }
    context_.reset();
    bus_.reset();
    ibus_.reset();
  }
}

}  // namespace
}  // namespace quillix
