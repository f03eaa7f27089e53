// Writes the bundle's semantic data from the built pinyin dictionary and the
// bridge's syllable table:
//   quillix_semantic_data <quillix_pinyin.dict.yaml> <semantic folder>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "nine_lexicon_source.h"
#include "nine_lexicon_writer.h"
#include "platform/failure.h"
#include "semantic_build_error.h"
#include "syllable_list.h"
#include "text/pinyin_syllables.h"

int main(int argc, char** argv) {
  using namespace quillix::semantic;
  if (argc != 3) {
    std::cerr << "usage: quillix_semantic_data <pinyin dictionary> <semantic folder>\n";
    return 2;
  }
  try {
    std::ifstream dictionary(argv[1], std::ios::binary);
    if (!dictionary) quillix::fail(SemanticBuildError::unreadableSource);
    const std::filesystem::path folder = argv[2];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) quillix::fail(SemanticBuildError::unwritableFile);
    writeFile(folder / "nine-lexicon.bin",
              nineLexiconBytes(nineLexiconRecords(dictionary, quillix::NineKeyLexicon::maximumCount)));
    writeFile(folder / "pinyin-syllables.txt", quillix::viewOf(syllableList(quillix::pinyin_syllables)));
  } catch (const quillix::Failure<SemanticBuildError>& failure) {
    std::cerr << "quillix_semantic_data: failed with error " << static_cast<int>(failure.error()) << "\n";
    return 1;
  }
  return 0;
}
