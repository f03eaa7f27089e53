#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

// The pages the bundle shows, key by key, for inputs read as initials,
// recorded once; any change to the probes that serve them must leave every
// row as it was.
struct RecordedInputs {
  bool nineKey;
  std::vector<std::string> inputs;
};

const std::vector<RecordedInputs>& recordedInputs() {
  static const std::vector<RecordedInputs> table = {
      {false, {"hh", "ss", "xx", "bb", "dd", "gg", "jj", "ll", "mm", "qq", "tt", "ww", "yy", "zz", "hhh", "ssh",
               "hhhh", "ddx", "sd", "zh"}},
      {true, {"44", "4444", "44426", "22", "7777", "444264", "9999", "26"}},
  };
  return table;
}

constexpr std::int64_t pageRows = 72;

void describe(std::ostream& out, const InputCandidate& row) {
  out << row.text << '\t' << row.comment << '\t' << row.initialsInput.value_or("-") << '\t' << row.initialsSuffix
      << '\n';
}

std::string pagesOfEveryKey() {
  testing::LiveEngineHarness harness;
  auto engine = harness.make();
  if (!engine->isUsable()) return "the engine did not start\n";
  std::ostringstream out;
  for (const auto& [nineKey, inputs] : recordedInputs()) {
    engine->setNineKeyInputForTesting(nineKey);
    for (const auto& input : inputs) {
      for (std::size_t typed = 1; typed <= input.size(); ++typed) {
        engine->key(static_cast<unsigned char>(input[typed - 1]), 0);
        out << "# " << (nineKey ? "nine-key " : "pinyin ") << input.substr(0, typed) << '\n';
        for (const auto& row : engine->candidateBatch(0, pageRows, false, 256)) describe(out, row);
      }
      out << "## initials of " << input << '\n';
      for (const auto& row : engine->initialsCandidates()) describe(out, row);
      engine->clear();
    }
  }
  engine->setNineKeyInputForTesting(false);
  return out.str();
}

TEST(InitialsPagesOnTheBundle, EveryKeyShowsTheRecordedRows) {
  testing::useTestFonts();
  const std::filesystem::path recorded = std::filesystem::path(QUILLIX_SOURCE_DIR) / "app/engine/initials/testdata/initials_pages.txt";
  std::ifstream in(recorded, std::ios::binary);
  ASSERT_TRUE(in) << recorded;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto actual = pagesOfEveryKey();
  if (actual == expected) return;
  const auto written = std::filesystem::path(QUILLIX_TEST_BINARY_DIR) / "initials_pages.actual.txt";
  std::ofstream(written, std::ios::binary) << actual;
  std::istringstream want(expected), got(actual);
  std::string wantLine, gotLine, heading;
  for (std::size_t line = 1;; ++line) {
    const bool moreWanted = static_cast<bool>(std::getline(want, wantLine));
    const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
    if (!moreWanted && !moreGot) break;
    if (moreWanted && wantLine.starts_with("#")) heading = wantLine;
    if (moreWanted != moreGot || wantLine != gotLine) {
      ADD_FAILURE() << "first difference at line " << line << " (under \"" << heading << "\")\n  recorded: "
                    << (moreWanted ? wantLine : "<end>") << "\n  shown:    " << (moreGot ? gotLine : "<end>")
                    << "\nthe rows shown are in " << written;
      break;
    }
  }
}

}  // namespace
}  // namespace quillix
