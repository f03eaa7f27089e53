#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/checkpoint/native_checkpoint.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"

namespace quillix::testing {

// An engine's user dictionary as a TSV file, driven the way the bridge is
// for a native checkpoint: the export writes the engine learning text, a
// reset sets one word's count, the import keeps the larger count of each
// word and -1 deletes it, pins are recorded. `faults` names the steps that
// fail ("export", "reset", "import", "actual-export"); `at` runs at every
// named point, so a test can stop the run there.
class NativeTestEngine {
 public:
  struct Word {
    std::string reading;
    std::string text;
    std::int64_t count = 0;
  };
  using Dictionary = std::map<std::string, Word>;

  explicit NativeTestEngine(std::filesystem::path file) : file_(std::move(file)) {}

  Dictionary dictionary() const {
    Dictionary words;
    if (!std::filesystem::exists(file_)) return words;
    const Bytes bytes = files::read(file_, 64 << 20);
    for (std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size()); !rest.empty();) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty() || line.front() == '#') continue;
      const std::size_t first = line.find('\t');
      const std::size_t second = line.find('\t', first + 1);
      Word word{std::string(line.substr(first + 1, second - first - 1)), std::string(line.substr(0, first)), 0};
      const std::string_view count = line.substr(second + 1);
      std::from_chars(count.data(), count.data() + count.size(), word.count);
      words[LearningEntry::idOf(word.reading, word.text)] = word;
    }
    return words;
  }
  void store(const Dictionary& words) const { files::writeAtomically(file_, text(words)); }
  void learn(std::string_view reading, std::string_view text, std::int64_t count) {
    Dictionary words = dictionary();
    words[LearningEntry::idOf(reading, text)] = {std::string(reading), std::string(text), count};
    store(words);
  }

  void exportTo(const std::filesystem::path& file) {
    if (faults.contains("export")) fail(LearningSyncFailure::exportFailed);
    files::writeAtomically(file, text(dictionary()));
    at("engine.tsv");
  }

  void apply(const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
             const std::function<void()>& complete) {
    begin();
    at("begin");
    for (const LearningEntry& reset : prepared.resets) {
      if (faults.contains("reset")) fail(LearningSyncFailure::importFailed);
      Dictionary words = dictionary();
      words[reset.id()] = {reset.reading, reset.text, static_cast<std::int64_t>(reset.frequency())};
      store(words);
      at("reset");
    }
    if (prepared.requiresImport) {
      if (faults.contains("import")) fail(LearningSyncFailure::importFailed);
      Dictionary words = dictionary();
      for (const auto& [id, row] : NativeTestEngine(prepared.importFile).dictionary()) {
        if (row.count < 0) {
          words.erase(id);
        } else if (words[id].count <= row.count) {
          words[id] = row;
        }
      }
      store(words);
      at("import");
    }
    pins.clear();
    for (const LearningEntry& pin : prepared.pins) pins.insert(pin.id());
    if (faults.contains("actual-export")) fail(LearningSyncFailure::exportFailed);
    files::writeAtomically(prepared.actualFile, text(dictionary()));
    at("actual.tsv");
    complete();
    at("complete");
  }

  std::set<std::string> faults;
  std::function<void(std::string_view)> at = [](std::string_view) {};
  std::set<std::string> pins;

 private:
  static Bytes text(const Dictionary& words) {
    std::string out;
    for (const auto& [id, word] : words) {
      if (word.count > 0) out += word.text + "\t" + word.reading + "\t" + std::to_string(word.count) + "\n";
    }
    return bytesOf(out);
  }

  std::filesystem::path file_;
};

}  // namespace quillix::testing
