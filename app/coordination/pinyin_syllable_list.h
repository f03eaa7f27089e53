#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillix {

// The list of complete pinyin syllables shipped beside the engine's data: at
// most 8192 bytes of UTF-8, 300 to 600 non-empty lines split at line feeds,
// each of 1 to 8 lower-case ASCII letters. Anything else is no list at all.
namespace pinyin_syllable_list {

inline constexpr const char* fileName = "pinyin-syllables.txt";

std::optional<std::set<std::string>> parse(std::string_view text);
// Absent when the file cannot be read or breaks the rules.
std::optional<std::set<std::string>> read(const std::filesystem::path& file);

}  // namespace pinyin_syllable_list
}  // namespace quillix
