#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "platform/files/phrase_count_file.h"
#include "session/snapshot.h"

namespace quillix::bridge {

// How far into the stream the words of the whole input are looked for:
// librime lists them before any row that reads only a part.
inline constexpr std::size_t generalLeadReach = 16;
// How many times as often general text must count a word for it to lead:
// near-equal counts (旅行, 履行) say nothing of which sense is meant (chosen
// as TUNING.md beside the data builder records).
inline constexpr double generalLeadFactor = 2;

// A word typed alone is ordered by running text's raised weights, and so
// by the sense manuals use (背景 before 北京). Among the first rows that read
// the whole input, outside `front`, the word general text counts at least
// `factor` times as often as the first of them, and common, takes the
// first one's place; the rest keep their order. `counts` holds general
// text's counts of the words of the readings running text raised.
void leadByGeneralText(std::vector<StreamCandidate>& stream, std::string_view readingKey,
                       const std::set<std::int64_t>& front, const files::PhraseCountFile& counts, double factor);

}  // namespace quillix::bridge
