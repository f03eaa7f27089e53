// Tells for each line "text<TAB>reading" of standard input whether the
// bridge's mainland filter shows it: "1" or "0" on a line of its own. The
// dictionary builder drops refused rows with it, so the shipped data and the
// filter cannot disagree.
#include <iostream>
#include <string>

#include "quillix/bridge.h"

int main() {
  std::ios::sync_with_stdio(false);
  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t tab = line.find('\t');
    const std::string text = line.substr(0, tab);
    const std::string reading = tab == std::string::npos ? "" : line.substr(tab + 1);
    const bool shown = qx_candidate_text_allowed(text.c_str()) == 1 &&
                       qx_candidate_reading_allowed(text.c_str(), reading.c_str()) == 1;
    std::cout << (shown ? "1\n" : "0\n");
  }
  return std::cout.flush() ? 0 : 1;
}
