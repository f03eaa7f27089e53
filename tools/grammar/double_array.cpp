#include "double_array.h"

#include <algorithm>

#include "grammar_build_error.h"
#include "platform/failure.h"

namespace quillix::grammar {
namespace {

constexpr std::uint32_t block_size = 256;
// Free units are only sought in the newest blocks, which bounds the search;
// units left free in older blocks stay zero.
constexpr std::uint32_t open_blocks = 16;
constexpr std::uint32_t has_leaf_bit = 1u << 8;
constexpr std::uint32_t leaf_bit = 1u << 31;
constexpr std::uint32_t direct_offset_limit = 1u << 21;
constexpr std::uint32_t offset_limit = 1u << 29;
constexpr std::uint32_t none = UINT32_MAX;

bool encodable(std::uint32_t offset) {
  return offset < direct_offset_limit || (offset < offset_limit && (offset & 0xFF) == 0);
}

std::uint32_t encodedOffset(std::uint32_t offset) {
  return offset < direct_offset_limit ? offset << 10 : (offset << 2) | (1u << 9);
}

class Builder {
 public:
  explicit Builder(const std::vector<ArrayEntry>& entries) : entries_(entries) {}

  std::vector<std::uint32_t> build() {
    grow();
    take(0);
    if (!entries_.empty()) place(0, 0, entries_.size(), 0);
    return std::move(units_);
  }

 private:
  struct Child {
    unsigned char label;
    std::size_t begin;
    std::size_t end;
  };

  // Gives the node at `id` the children of keys [begin, end) at byte `depth`.
  void place(std::uint32_t id, std::size_t begin, std::size_t end, std::size_t depth) {
    std::vector<Child> children;
    for (std::size_t i = begin; i < end;) {
      const std::string& key = entries_[i].first;
      const auto label = depth < key.size() ? static_cast<unsigned char>(key[depth]) : 0;
      std::size_t j = i + 1;
      if (label != 0) {
        while (j < end && entries_[j].first.size() > depth && static_cast<unsigned char>(entries_[j].first[depth]) == label) ++j;
      }
      children.push_back({static_cast<unsigned char>(label), i, j});
      i = j;
    }
    const std::uint32_t base = findBase(id, children);
    usedBase_[base] = true;
    units_[id] |= encodedOffset(id ^ base);
    for (const auto& child : children) take(base ^ child.label);
    for (const auto& child : children) {
      const std::uint32_t at = base ^ child.label;
      if (child.label == 0) {
        units_[id] |= has_leaf_bit;
        units_[at] = static_cast<std::uint32_t>(entries_[child.begin].second) | leaf_bit;
      } else {
        units_[at] = child.label;
        place(at, child.begin, child.end, depth + 1);
      }
    }
  }

  std::uint32_t findBase(std::uint32_t id, const std::vector<Child>& children) {
    for (;;) {
      for (std::uint32_t free = head_; free != none; free = next_[free]) {
        const std::uint32_t base = free ^ children.front().label;
        if (fits(id, base, children)) return base;
      }
      grow();
    }
  }

  bool fits(std::uint32_t id, std::uint32_t base, const std::vector<Child>& children) const {
    if (usedBase_[base] || !encodable(id ^ base)) return false;
    return std::all_of(children.begin(), children.end(), [&](const Child& c) { return !used_[base ^ c.label]; });
  }

  void grow() {
    const auto start = static_cast<std::uint32_t>(units_.size());
    if (start + block_size > offset_limit) fail(GrammarBuildError::arrayTooLarge);
    units_.resize(start + block_size, 0);
    used_.resize(start + block_size, false);
    usedBase_.resize(start + block_size, false);
    next_.resize(start + block_size, none);
    previous_.resize(start + block_size, none);
    for (std::uint32_t at = start; at < start + block_size; ++at) link(at);
    if (start / block_size >= open_blocks) closeBlock(start / block_size - open_blocks);
  }

  void link(std::uint32_t at) {
    previous_[at] = tail_;
    if (tail_ == none) {
      head_ = at;
    } else {
      next_[tail_] = at;
    }
    tail_ = at;
  }

  void unlink(std::uint32_t at) {
    if (previous_[at] == none) {
      head_ = next_[at];
    } else {
      next_[previous_[at]] = next_[at];
    }
    if (next_[at] == none) {
      tail_ = previous_[at];
    } else {
      previous_[next_[at]] = previous_[at];
    }
    next_[at] = previous_[at] = none;
  }

  void take(std::uint32_t at) {
    used_[at] = true;
    unlink(at);
  }

  // Leaves the block's free units unused for good: they are no longer sought.
  void closeBlock(std::uint32_t block) {
    for (std::uint32_t at = block * block_size; at < (block + 1) * block_size; ++at) {
      if (!used_[at]) {
        used_[at] = true;
        unlink(at);
      }
    }
  }

  const std::vector<ArrayEntry>& entries_;
  std::vector<std::uint32_t> units_;
  std::vector<bool> used_;
  std::vector<bool> usedBase_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> previous_;
  std::uint32_t head_ = none;
  std::uint32_t tail_ = none;
};

}  // namespace

std::vector<std::uint32_t> build_double_array(const std::vector<ArrayEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& key = entries[i].first;
    if (key.empty() || key.find('\0') != std::string::npos || entries[i].second < 0) {
      fail(GrammarBuildError::invalidText);
    }
    if (i > 0 && !(entries[i - 1].first < key)) fail(GrammarBuildError::unsortedKeys);
  }
  return Builder(entries).build();
}

}  // namespace quillix::grammar
