#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace quillix::known_phrase {

// Binary search of a phrase list sorted by key in byte order, on disk: 1
// when a line's key (its text before the first tab) equals `text`, 0 when
// none does, -1 when the file cannot be opened or is empty.
int lookup(const std::string& path, std::string_view text);

// Reads the first line that starts at or after `offset`: its key, its start
// and the offset just past its line feed. False when there is no such line.
bool line_at(std::ifstream& stream, std::uint64_t offset, std::uint64_t size, std::string& key, std::uint64_t& start,
             std::uint64_t& end);

}  // namespace quillix::known_phrase
