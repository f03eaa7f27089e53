#pragma once

namespace quillix::files {

enum class FileError {
  notFound,
  oversized,       // more bytes than the reader's cap
  notRegularFile,  // a folder, device, pipe or socket where a file was expected
  symbolicLink,    // a symbolic link where the operation refuses to follow one
  busy,            // a lock file could not be opened or is held elsewhere
  ioFailure,       // any other refusal of the file system
};

}  // namespace quillix::files
