#include "kit/archive/transport/server_failure_code.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

bool isFailureCode(const std::string& code) {
  return code.size() <= kLongestServerFailureCode && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
         });
}

}  // namespace

std::optional<std::string> serverFailureCode(ByteView body) {
  try {
    const json::Value failure = json::parseMembers(body, {"version", "error"});
    if (json::read<std::int64_t>(failure, "version") != 1) return std::nullopt;
    std::string code = json::read<std::string>(failure, "error");
    if (!isFailureCode(code)) return std::nullopt;
    return code;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillix
