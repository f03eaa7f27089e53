#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace quillix::grammar {

// Writes a grammar database: each text (2 to 4 characters spanning a context
// and the word after it) stored under its key with floor(ln(weight) × 10000),
// clamped to 0 and to 31 bits. Texts must be valid, non-empty UTF-8.
void write_grammar_db(const std::filesystem::path& file, const std::map<std::string, double>& weights);

}  // namespace quillix::grammar
