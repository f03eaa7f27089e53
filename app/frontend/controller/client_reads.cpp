#include "app/frontend/controller/client_reads.h"

#include "platform/text/utf8.h"

namespace quillix::client_reads {

std::optional<std::string> exact(imk::TextClient& client, imk::Range range) {
  if (range.length == 0) return std::string();
  auto answer = client.attributedSubstring(range);
  if (!answer || answer->length != range.length || !text::isValidUtf8(answer->string)) return std::nullopt;
  if (static_cast<std::int64_t>(text::utf16Length(answer->string)) != range.length) return std::nullopt;
  return std::move(answer->string);
}

std::optional<std::string> loose(imk::TextClient& client, imk::Range range) {
  if (range.length == 0) return std::string();
  auto answer = client.attributedSubstring(range);
  if (!answer || answer->length > range.length + 2) return std::nullopt;
  return std::move(answer->string);
}

}  // namespace quillix::client_reads
