#include "kit/cloud/rpc/cloud_learning_reading.h"

#include <cstddef>

namespace quillix {
namespace {

constexpr std::size_t kReadingBytes = 96;

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool isCloudLearningReading(std::string_view reading) {
  if (reading.empty() || reading.size() > kReadingBytes) return false;
  bool afterLetter = false;
  for (char c : reading) {
    if (isLowerLetter(c)) {
      afterLetter = true;
    } else if ((c == ' ' || c == '\'') && afterLetter) {
      afterLetter = false;
    } else {
      return false;
    }
  }
  return afterLetter;
}

}  // namespace quillix
