// Writes the bundle's next-word file from counted word pairs:
//   quillix_continuation_data <word pairs> <continuation.bin>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "continuation_source.h"
#include "continuation_writer.h"
#include "kit/lexicon/context/continuation_lexicon.h"
#include "nine_lexicon_writer.h"
#include "platform/failure.h"
#include "semantic_build_error.h"

namespace {
// Enough for a full page of suggestions from one context key.
constexpr std::size_t textsPerContext = 12;
}  // namespace

int main(int argc, char** argv) {
  using namespace quillix::semantic;
  if (argc != 3) {
    std::cerr << "usage: quillix_continuation_data <word pairs> <continuation.bin>\n";
    return 2;
  }
  try {
    std::ifstream pairs(argv[1], std::ios::binary);
    if (!pairs) quillix::fail(SemanticBuildError::unreadableSource);
    const std::filesystem::path file = argv[2];
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) quillix::fail(SemanticBuildError::unwritableFile);
    const auto records = continuationRecords(pairs, textsPerContext, quillix::ContinuationLexicon::maximumCount);
    writeFile(file, continuationBytes(records));
    std::cout << "quillix_continuation_data: " << records.size() << " records\n";
  } catch (const quillix::Failure<SemanticBuildError>& failure) {
    std::cerr << "quillix_continuation_data: failed with error " << static_cast<int>(failure.error()) << "\n";
    return 1;
  }
  return 0;
}
