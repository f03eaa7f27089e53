// Builds the bundle's compact language model from a word frequency list and
// a simplified phrase list:
//   quillix_grammar_model <word list> <phrase list> <output .gram>
#include <fstream>
#include <iostream>

#include "collocation_counts.h"
#include "grammar_build_error.h"
#include "grammar_db_file.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  using namespace quillix::grammar;
  if (argc != 4) {
    std::cerr << "usage: quillix_grammar_model <word list> <phrase list> <output .gram>\n";
    return 2;
  }
  try {
    CollocationCounts counts;
    std::ifstream words(argv[1]);
    std::ifstream phrases(argv[2]);
    if (!words || !phrases) quillix::fail(GrammarBuildError::unreadableSource);
    counts.addWordList(words);
    counts.addPhraseList(phrases);
    write_grammar_db(argv[3], counts.useful());
  } catch (const quillix::Failure<GrammarBuildError>& failure) {
    std::cerr << "quillix_grammar_model: failed with error " << static_cast<int>(failure.error()) << "\n";
    return 1;
  }
  return 0;
}
