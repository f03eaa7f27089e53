#include "repair/repair_resources.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>

#include "quillix/bridge.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t longestDirectory = 32768;
constexpr std::size_t longestSyllableLine = 8;
constexpr std::size_t syllableReadStop = 800;
constexpr std::size_t fewestSyllables = 300;
constexpr std::size_t mostSyllables = 600;
constexpr std::uint64_t lightestText = 500;
constexpr std::size_t longestText = 64;
constexpr std::size_t mostTexts = 200000;

// The published resources. A plain pointer under a lock of its own, held
// only to copy or replace it: libstdc++ 12's atomic shared_ptr ends a load
// with a relaxed unlock, which does not order the load before the next
// store (the thread sanitizer reports it).
class Published {
 public:
  std::shared_ptr<const RepairResources> load() const {
    std::lock_guard lock(mutex_);
    return resources_;
  }
  void store(std::shared_ptr<const RepairResources> resources) {
    std::lock_guard lock(mutex_);
    resources_.swap(resources);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const RepairResources> resources_;
};
Published published;
// Serialises the builders; never held while the bridge's gate is taken.
std::mutex repair_resource_gate;

bool nextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The syllables of one list file; empty when it cannot be read or is refused.
std::set<std::string> syllableFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::set<std::string> syllables;
  for (std::string line; syllables.size() <= syllableReadStop && nextLine(in, line);) {
    if (line.empty()) continue;
    if (line.size() > longestSyllableLine) return {};
    for (char c : line) {
      if (c < 'a' || c > 'z') return {};
    }
    syllables.insert(line);
  }
  if (syllables.size() < fewestSyllables || syllables.size() > mostSyllables) return {};
  return syllables;
}

std::set<std::string> syllablesOf(const std::string& directory) {
  for (const char* place : {"/../semantic/pinyin-syllables.txt", "/semantic/pinyin-syllables.txt"}) {
    auto syllables = syllableFile(directory + place);
    if (!syllables.empty()) return syllables;
  }
  return {};
}

// Digits after leading blanks; anything after them is ignored. Nothing for
// no digit, a sign, or a value past 64 bits.
bool parseWeight(std::string_view field, std::uint64_t& weight) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  if (at == field.size() || field[at] < '0' || field[at] > '9') return false;
  weight = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(field[at] - '0');
    if (weight > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    weight = weight * 10 + digit;
  }
  return true;
}

std::unordered_map<std::string, std::uint64_t> frequenciesOf(const std::string& directory) {
  std::unordered_map<std::string, std::uint64_t> frequencies;
  std::ifstream in(directory + "/essay.txt");
  for (std::string line; frequencies.size() < mostTexts && nextLine(in, line);) {
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
    std::uint64_t weight = 0;
    if (!parseWeight(std::string_view(line).substr(tab + 1), weight) || weight < lightestText) continue;
    if (tab > longestText) continue;
    auto [slot, added] = frequencies.try_emplace(line.substr(0, tab), weight);
    if (!added && weight > slot->second) slot->second = weight;
  }
  return frequencies;
}

}  // namespace

std::shared_ptr<const RepairResources> currentRepairResources() { return published.load(); }

void releaseRepairResources() { published.store(nullptr); }

}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" int qx_prepare_repair_resources(const char* shared_dir) {
  if (shared_dir == nullptr) return 0;
  const std::string directory(shared_dir);
  if (directory.empty() || directory.size() > longestDirectory) return 0;
  std::lock_guard lock(repair_resource_gate);
  if (const auto current = published.load(); current != nullptr && current->directory == directory)
    return current->corrector.syllables().empty() ? 0 : 1;
  auto built = std::make_shared<const RepairResources>(
      RepairResources{directory, quillix::pinyin::Corrector(syllablesOf(directory), {}), frequenciesOf(directory)});
  const bool usable = !built->corrector.syllables().empty();
  published.store(std::move(built));
  return usable ? 1 : 0;
}
