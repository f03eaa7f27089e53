#pragma once

// The everyday pinyin inputs of the benchmarks (bench/everyday_pinyin.txt):
// words first, then the lines after the "# Sentences" heading.

#include <fstream>
#include <string>
#include <vector>

namespace quillix::bench {

struct EverydayInputs {
  std::vector<std::string> words;
  std::vector<std::string> sentences;
};

inline const EverydayInputs& everydayInputs() {
  static const EverydayInputs loaded = [] {
    EverydayInputs inputs;
    std::ifstream file(QUILLIX_BENCH_INPUTS);
    std::vector<std::string>* target = &inputs.words;
    for (std::string line; std::getline(file, line);) {
      if (line.starts_with("# Sentences")) target = &inputs.sentences;
      if (line.empty() || line.starts_with('#')) continue;
      target->push_back(line);
    }
    return inputs;
  }();
  return loaded;
}

}  // namespace quillix::bench
