// Builds the bundle's compact language model from a word frequency list, a
// simplified phrase list and the collocations of running text:
//   quillix_grammar_model <word list> <phrase list> <run list> <output .gram>
#include <fstream>
#include <iostream>

#include "collocation_counts.h"
#include "grammar_build_error.h"
#include "grammar_db_file.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  using namespace quillix::grammar;
  if (argc != 5) {
    std::cerr << "usage: quillix_grammar_model <word list> <phrase list> <run list> <output .gram>\n";
    return 2;
  }
  try {
    CollocationCounts counts;
    std::ifstream words(argv[1]);
    std::ifstream phrases(argv[2]);
    std::ifstream runs(argv[3]);
    if (!words || !phrases || !runs) quillix::fail(GrammarBuildError::unreadableSource);
    counts.addWordList(words);
    counts.addPhraseList(phrases);
    counts.addRunList(runs);
    write_grammar_db(argv[4], counts.useful());
  } catch (const quillix::Failure<GrammarBuildError>& failure) {
    std::cerr << "quillix_grammar_model: failed with error " << static_cast<int>(failure.error()) << "\n";
    return 1;
  }
  return 0;
}
