#pragma once

#include <filesystem>

namespace quillix::language {

// Whether a file has the shape of a grammar database: its metadata record,
// the format tag, a non-empty double array that lies wholly inside the file
// where the record puts it, and no step of a lookup that leaves the array.
// The plugin maps such a file and walks the array in place without checking
// it, so anything else is refused first.
bool model_file_plausible(const std::filesystem::path& file);

}  // namespace quillix::language
