#include "learning/known_phrase.h"

namespace quillix::known_phrase {
namespace {

constexpr int probeLimit = 96;

}  // namespace

bool line_at(std::ifstream& stream, std::uint64_t offset, std::uint64_t size, std::string& key, std::uint64_t& start,
             std::uint64_t& end) {
  if (offset >= size) return false;
  stream.clear();
  if (offset < 1) {
    stream.seekg(0);
  } else {
    stream.seekg(static_cast<std::streamoff>(offset - 1));
    char previous = 0;
    if (!stream.get(previous)) return false;
    if (previous != '\n') {
      std::string skipped;
      if (!std::getline(stream, skipped)) return false;
    }
  }
  const std::streamoff position = stream.tellg();
  if (position < 0 || static_cast<std::uint64_t>(position) >= size) return false;
  start = static_cast<std::uint64_t>(position);
  std::string line;
  if (!std::getline(stream, line)) return false;
  end = start + line.size() + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  key = line.substr(0, line.find('\t'));
  return true;
}

int lookup(const std::string& path, std::string_view text) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return -1;
  stream.seekg(0, std::ios::end);
  const std::streamoff length = stream.tellg();
  if (length < 1) return -1;
  const auto size = static_cast<std::uint64_t>(length);

  std::uint64_t lo = 0;
  std::uint64_t hi = size;
  for (int probe = 0; probe < probeLimit; ++probe) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    std::string key;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (line_at(stream, mid, size, key, start, end) && start < hi) {
      const int order = std::string_view(key).compare(text);
      if (order == 0) return 1;
      if (order < 0) {
        lo = end;
      } else {
        hi = start;
      }
    } else {
      if (hi - lo < 2) return 0;
      hi = mid;
    }
    if (lo >= hi) return 0;
  }
  return 0;
}

}  // namespace quillix::known_phrase
