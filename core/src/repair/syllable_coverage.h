#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// How typed pinyin letters (or keypad digits) relate to the reading of a
// candidate, syllable by syllable. Pure functions.
namespace quillix::pinyin {

// The text with "ü" (C3 BC) as v and A-Z lowered; a whole "lue"/"nue"
// becomes "lve"/"nve".
std::string canonical_syllable(std::string_view text);

// The full spellings of a syllable: the canonical one, and for lve/nve also
// lue/nue.
std::vector<std::string> full_forms(std::string_view syllable);

// The typed letters spell every syllable of the reading in full.
bool is_full_spelling(std::string_view typed, std::string_view reading);

// The typed letters cover the reading syllable by syllable, with at most
// `abbreviations` syllables typed short (an initial, zh/ch/sh, or a last
// syllable still being typed).
bool covers(std::string_view typed, std::string_view reading, std::int32_t abbreviations);

// How many typed characters (letters, or with nine_key digits) the reading
// consumes from the start; -1 when it consumes none or the input is refused.
std::int32_t consumed_prefix(std::string_view typed, std::string_view reading, bool nine_key);

// The reading leaves the typed letters where librime's own parse could go on:
// it covers them, or what it leaves is the beginning of a syllable.
bool preserves_native_consumption(std::string_view typed, std::string_view reading,
                                  const std::set<std::string>& syllables);

}  // namespace quillix::pinyin

namespace quillix::bridge {

// The syllables of a reading written together: "ni hao" and "Ni'Hao" give
// "nihao".
std::string joined_repair_reading(std::string_view reading);

}  // namespace quillix::bridge
