#include "app/engine/rows/probe_row_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix {
namespace {

using Kind = ProbeRowMemory::Kind;
using Outcome = ProbeRowMemory::Outcome;
using Row = ProbeRowMemory::Row;

// A probe over a fixed list of rows that counts how often it ran.
struct CountingProbe {
  std::vector<Row> available;
  Outcome outcome = Outcome::read;
  int runs = 0;

  ProbeRowMemory::Probe probe() {
    return [this](std::int64_t limit, std::vector<Row>& rows) {
      ++runs;
      if (outcome == Outcome::read)
        for (std::size_t i = 0; i < available.size() && static_cast<std::int64_t>(i) < limit; ++i)
          rows.push_back(available[i]);
      return outcome;
    };
  }
};

std::vector<std::string> textsOf(const std::optional<std::span<const Row>>& rows) {
  std::vector<std::string> texts;
  if (rows)
    for (const auto& row : *rows) texts.push_back(row.text);
  return texts;
}

TEST(ProbeRowMemory, AnInputIsProbedAgainOnlyForMoreRowsThanWereRead) {
  struct Case {
    const char* name;
    std::size_t available;
    std::int64_t first;
    std::int64_t second;
    int runs;
    std::size_t served;
  };
  const Case cases[] = {
      {"fewer rows", 10, 6, 3, 1, 3},
      {"as many rows", 10, 6, 6, 1, 6},
      {"more rows than were read", 10, 3, 6, 2, 6},
      {"more rows than there are", 4, 6, 8, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingProbe bridge;
    for (std::size_t i = 0; i < c.available; ++i) bridge.available.push_back({"字" + std::to_string(i), "zi"});
    ProbeRowMemory memory;
    memory.rows(Kind::nineInitials, "44", c.first, bridge.probe());
    const auto rows = memory.rows(Kind::nineInitials, "44", c.second, bridge.probe());
    EXPECT_EQ(bridge.runs, c.runs);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), c.served);
    EXPECT_EQ(rows->front().text, "字0");
  }
}

TEST(ProbeRowMemory, KindsAndInputsAreKeptApartAndClearForgetsThem) {
  CountingProbe first{{{"哈", "ha"}}};
  CountingProbe second{{{"好", "hao"}}};
  ProbeRowMemory memory;
  EXPECT_EQ(textsOf(memory.rows(Kind::nineInitials, "4", 8, first.probe())), std::vector<std::string>{"哈"});
  EXPECT_EQ(textsOf(memory.rows(Kind::ninePrediction, "4", 8, second.probe())), std::vector<std::string>{"好"});
  EXPECT_EQ(textsOf(memory.rows(Kind::nineInitials, "44", 8, second.probe())), std::vector<std::string>{"好"});
  EXPECT_EQ(textsOf(memory.rows(Kind::nineInitials, "4", 8, second.probe())), std::vector<std::string>{"哈"});
  EXPECT_EQ(second.runs, 2);
  memory.clear();
  EXPECT_EQ(textsOf(memory.rows(Kind::nineInitials, "4", 8, second.probe())), std::vector<std::string>{"好"});
}

TEST(ProbeRowMemory, ARefusalIsRememberedAndAMissingSessionIsNot) {
  ProbeRowMemory memory;
  CountingProbe refusing{{}, Outcome::refused};
  EXPECT_FALSE(memory.rows(Kind::pinyinSpelling, "xx", 16, refusing.probe()));
  EXPECT_FALSE(memory.rows(Kind::pinyinSpelling, "xx", 32, refusing.probe()));
  EXPECT_EQ(refusing.runs, 1);

  CountingProbe unavailable{{{"你", "ni"}}, Outcome::unavailable};
  EXPECT_FALSE(memory.rows(Kind::pinyinSpelling, "ni", 16, unavailable.probe()));
  unavailable.outcome = Outcome::read;
  EXPECT_EQ(textsOf(memory.rows(Kind::pinyinSpelling, "ni", 16, unavailable.probe())), std::vector<std::string>{"你"});
  EXPECT_EQ(unavailable.runs, 2);
}

}  // namespace
}  // namespace quillix
