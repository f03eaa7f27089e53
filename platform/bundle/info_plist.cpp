#include "platform/bundle/info_plist.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/text/utf8.h"

namespace quillix::bundle {
namespace {

struct Malformed : std::runtime_error {
  Malformed() : std::runtime_error("malformed property list") {}
};

// A pull reader over the few XML forms a property list uses: the
// declaration, the document type, comments, elements and character data
// with the five predefined entities and character references.
class Reader {
 public:
  explicit Reader(std::string_view xml) : xml_(xml) {}

  struct Tag {
    std::string name;
    bool closing = false;
    bool empty = false;
  };

  // The next tag, skipping declarations, comments and white space.
  Tag tag() {
    for (;;) {
      skipSpace();
      if (starts("<?")) {
        skipPast("?>");
      } else if (starts("<!--")) {
        skipPast("-->");
      } else if (starts("<!")) {
        skipPast(">");
      } else {
        break;
      }
    }
    if (!starts("<")) throw Malformed();
    const auto end = xml_.find('>', at_);
    if (end == std::string_view::npos) throw Malformed();
    std::string_view inside = xml_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    Tag tag;
    if (!inside.empty() && inside.front() == '/') {
      tag.closing = true;
      inside.remove_prefix(1);
    }
    if (!inside.empty() && inside.back() == '/') {
      tag.empty = true;
      inside.remove_suffix(1);
    }
    const auto name = inside.find_first_of(" \t\r\n");
    tag.name = std::string(inside.substr(0, name));
    if (tag.name.empty() || (tag.closing && tag.empty)) throw Malformed();
    return tag;
  }

  // Character data up to the next tag, decoded.
  std::string text() {
    const auto end = xml_.find('<', at_);
    if (end == std::string_view::npos) throw Malformed();
    std::string out = decoded(xml_.substr(at_, end - at_));
    at_ = end;
    return out;
  }

  void expectClosing(const std::string& name) {
    const Tag closing = tag();
    if (!closing.closing || closing.name != name) throw Malformed();
  }

  // Skips the rest of an element whose opening tag was read.
  void skipElement(const Tag& open) {
    if (open.empty) return;
    int depth = 1;
    while (depth > 0) {
      if (xml_.find('<', at_) == std::string_view::npos) throw Malformed();
      text();
      const Tag next = tag();
      if (next.closing) {
        --depth;
      } else if (!next.empty) {
        ++depth;
      }
    }
  }

 private:
  bool starts(std::string_view prefix) const { return xml_.substr(at_, prefix.size()) == prefix; }
  void skipSpace() {
    while (at_ < xml_.size() && (xml_[at_] == ' ' || xml_[at_] == '\t' || xml_[at_] == '\r' || xml_[at_] == '\n')) {
      ++at_;
    }
  }
  void skipPast(std::string_view end) {
    const auto found = xml_.find(end, at_);
    if (found == std::string_view::npos) throw Malformed();
    at_ = found + end.size();
  }

  static std::string decoded(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const auto end = raw.find(';', i);
      if (end == std::string_view::npos) throw Malformed();
      const std::string_view entity = raw.substr(i + 1, end - i - 1);
      if (entity == "amp") {
        out += '&';
      } else if (entity == "lt") {
        out += '<';
      } else if (entity == "gt") {
        out += '>';
      } else if (entity == "quot") {
        out += '"';
      } else if (entity == "apos") {
        out += '\'';
      } else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x';
        const std::string digits(entity.substr(hex ? 2 : 1));
        if (digits.empty() || digits.size() > 8) throw Malformed();
        std::size_t used = 0;
        const unsigned long cp = std::stoul(digits, &used, hex ? 16 : 10);
        if (used != digits.size()) throw Malformed();
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw Malformed();
        out += text::utf8(std::u32string(1, static_cast<char32_t>(cp)));
      } else {
        throw Malformed();
      }
      i = end;
    }
    return out;
  }

  std::string_view xml_;
  std::size_t at_ = 0;
};

}  // namespace

InfoPlist InfoPlist::parse(std::string_view xml) {
  InfoPlist plist;
  try {
    Reader reader(xml);
    const auto root = reader.tag();
    if (root.name != "plist" || root.closing || root.empty) return {};
    const auto dict = reader.tag();
    if (dict.name != "dict" || dict.closing) return {};
    std::map<std::string, std::string> strings;
    if (!dict.empty) {
      for (;;) {
        const auto next = reader.tag();
        if (next.closing && next.name == "dict") break;
        if (next.name != "key" || next.closing) return {};
        std::string key;
        if (!next.empty) {
          key = reader.text();
          reader.expectClosing("key");
        }
        const auto value = reader.tag();
        if (value.closing) return {};
        if (value.name == "string") {
          std::string text;
          if (!value.empty) {
            text = reader.text();
            reader.expectClosing("string");
          }
          strings[key] = std::move(text);
        } else {
          strings.erase(key);
          reader.skipElement(value);
        }
      }
    }
    reader.expectClosing("plist");
    plist.strings_ = std::move(strings);
  } catch (const std::exception&) {
    return {};
  }
  return plist;
}

InfoPlist InfoPlist::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string xml;
  xml.resize(sizeLimit + 1);
  in.read(xml.data(), static_cast<std::streamsize>(xml.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > sizeLimit) return {};
  xml.resize(got);
  return parse(xml);
}

InfoPlist InfoPlist::ofBundle(const std::filesystem::path& bundle) {
  return read(bundle / "Contents" / "Info.plist");
}

std::optional<std::string> InfoPlist::string(const std::string& key) const {
  const auto found = strings_.find(key);
  if (found == strings_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quillix::bundle
