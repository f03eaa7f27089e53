// The candidate panel offscreen with the application's text measurer: a
// collapsed line out of 36 rows (its highlight moving, or other rows as each
// key brings), moving it, and the expanded 9 × 9 grid with
// its widths measured and cached.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QRectF>

#include "app/engine/rows/input_candidate.h"
#include "app/frontend/panel/mac_candidate_panel.h"
#include "testing/app/offscreen_application.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

// Candidates of one to four characters, as a pinyin syllable offers them.
std::vector<InputCandidate> rows(int count) {
  static const std::vector<std::string> characters{"的", "是", "在", "我", "有", "他", "这", "中", "大", "来",
                                                   "上", "国", "个", "到", "说", "们", "为", "子", "和", "你"};
  std::vector<InputCandidate> items;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int k = 0; k <= i % 4; ++k) text += characters[static_cast<std::size_t>(i * 7 + k * 3) % characters.size()];
    InputCandidate item(text, "", i);
    item.generation = 1;
    items.push_back(item);
  }
  return items;
}

const QRectF kCaret(400, 300, 2, 20);
const QRectF kMovedCaret(420, 300, 2, 20);
const DesktopCandidateLayout kLine(6, 6, 6);
const DesktopCandidateLayout kGrid(9, 9, 9);

// The application's event loop runs between two shows, as it does between
// two key presses; it stays out of the figures.
void runEventLoop(benchmark::State& state) {
  state.PauseTiming();
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

struct Fixture {
  testing::TemporaryHome home;
  QApplication& application = testing::offscreenApplication();
  MacCandidatePanel panel;
};

void CollapsedShow(benchmark::State& state) {
  Fixture fixture;
  const std::vector<InputCandidate> items = rows(36);
  std::int64_t selected = 0;
  for (auto _ : state) {
    runEventLoop(state);
    fixture.panel.show(items, selected, 0, false, kCaret, kLine, false);
    selected = 1 - selected;
  }
}
BENCHMARK(CollapsedShow)->Unit(benchmark::kMillisecond);

// As each key of a composition shows it: other rows in the same line.
void CollapsedShowOfNewRows(benchmark::State& state) {
  Fixture fixture;
  std::vector<InputCandidate> items = rows(36);
  std::vector<InputCandidate> others(items.rbegin(), items.rend());
  for (auto _ : state) {
    runEventLoop(state);
    fixture.panel.show(items, 0, 0, false, kCaret, kLine, false);
    std::swap(items, others);
  }
}
BENCHMARK(CollapsedShowOfNewRows)->Unit(benchmark::kMillisecond);

void Reposition(benchmark::State& state) {
  Fixture fixture;
  fixture.panel.show(rows(36), 0, 0, false, kCaret, kLine, false);
  bool moved = false;
  for (auto _ : state) {
    runEventLoop(state);
    fixture.panel.reposition(moved ? kCaret : kMovedCaret);
    moved = !moved;
  }
}
BENCHMARK(Reposition)->Unit(benchmark::kMillisecond);

void FirstExpandedShow(benchmark::State& state) {
  Fixture fixture;
  const std::vector<InputCandidate> items = rows(81);
  for (auto _ : state) {
    state.PauseTiming();
    // From the collapsed line, which drops the widths and the grid's cells.
    fixture.panel.show(items, 0, 0, false, kCaret, kGrid, false);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    fixture.panel.show(items, 0, 0, true, kCaret, kGrid, false);
  }
}
BENCHMARK(FirstExpandedShow)->Unit(benchmark::kMillisecond);

void LaterExpandedShow(benchmark::State& state) {
  Fixture fixture;
  const std::vector<InputCandidate> items = rows(81);
  fixture.panel.show(items, 0, 0, true, kCaret, kGrid, false);
  std::int64_t selected = 0;
  for (auto _ : state) {
    runEventLoop(state);
    selected = (selected + 1) % 81;
    fixture.panel.show(items, selected, 0, true, kCaret, kGrid, false);
  }
}
BENCHMARK(LaterExpandedShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
