#pragma once

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillix::grammar {

// Weights of every run of 2 to 4 ideographs inside the words and phrases of
// frequency lists: each run is credited with the frequency of every entry it
// occurs in, so a phrase such as 今天天气 also scores 天天气 and 今天天. Runs
// counted in running text add the continuations across words.
class CollocationCounts {
 public:
  // Adds one entry; entries holding anything but ideographs, or with a
  // frequency below 1, are skipped.
  void add(std::string_view text, double frequency);
  // Lines "word frequency part-of-speech", separated by blanks.
  void addWordList(std::istream& in);
  // Lines "phrase<TAB>weight".
  void addPhraseList(std::istream& in);
  // Lines "run<TAB>weight" of runs counted in running text: each credits the
  // run alone, not the shorter runs inside it, which the list holds apart.
  // Runs that are not 2 to 4 ideographs are skipped.
  void addRunList(std::istream& in);
  // The runs whose weight gives the model a positive value (above 1).
  std::map<std::string, double> useful() const;

 private:
  // Byte offset of each character of an all-ideograph text, and of its end;
  // empty for any other text.
  static std::vector<std::size_t> characterStarts(std::string_view text);

  std::unordered_map<std::string, double> weights_;
};

}  // namespace quillix::grammar
