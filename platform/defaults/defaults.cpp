#include "platform/defaults/defaults.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/defaults/defaults_error.h"
#include "platform/defaults/suite_coding.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"
#include "platform/files/unchanged_file_reads.h"
#include "platform/paths/paths.h"
#include "platform/text/utf8.h"

namespace quillix::defaults {
namespace {

using Dictionary = DefaultsValue::Dictionary;

constexpr std::size_t kSuiteCap = 4 * 1024 * 1024;

struct LoadedSuite {
  Dictionary values;
  bool damaged = false;
};

// Reading errors other than a missing, oversized or malformed file (a folder
// in its place, an I/O failure) are thrown.
LoadedSuite load(const std::filesystem::path& file) {
  Bytes content;
  try {
    content = files::read(file, kSuiteCap);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return {};
    if (failure.error() == files::FileError::oversized) return {.values = {}, .damaged = true};
    throw;
  }
  std::optional<Dictionary> decoded = decodeSuite(content);
  if (!decoded) return {.values = {}, .damaged = true};
  return {.values = std::move(*decoded), .damaged = false};
}

std::filesystem::path beside(const std::filesystem::path& file, std::string_view suffix) {
  return file.parent_path() / (file.filename().string() + std::string(suffix));
}

void change(const std::filesystem::path& file, const std::function<void(Dictionary&)>& edit) {
  files::createPrivateFolder(file.parent_path());
  files::FileLock lock = files::FileLock::acquire(beside(file, ".lock"));
  // Never read through, a link would otherwise refuse every change for good.
  files::setAsideLink(file);
  LoadedSuite suite = load(file);
  if (suite.damaged) {
    if (std::rename(file.c_str(), beside(file, ".damaged").c_str()) != 0 && errno != ENOENT) {
      fail(files::FileError::ioFailure);
    }
  }
  Dictionary before = suite.values;
  edit(suite.values);
  if (!suite.damaged && suite.values == before) return;
  // A suite its readers would refuse would lose every key at the next write.
  std::string encoded = encodeSuite(suite.values);
  if (encoded.size() > kSuiteCap) fail(DefaultsError::oversized);
  files::writeAtomically(file, viewOf(encoded));
}

// The suite as readers see it, decoded again only when its file was read
// again; none for a missing, unreadable, oversized or malformed file.
std::shared_ptr<const Dictionary> readValues(const std::filesystem::path& file) {
  std::shared_ptr<const Bytes> content;
  try {
    content = files::readUnlessUnchanged(file, kSuiteCap);
  } catch (const Failure<files::FileError>&) {
    return nullptr;
  }
  if (!content) return nullptr;
  struct Decoded {
    std::shared_ptr<const Bytes> content;
    std::shared_ptr<const Dictionary> values;
  };
  static std::mutex mutex;
  static std::map<std::string, Decoded> decoded;
  const std::lock_guard lock(mutex);
  auto& entry = decoded[file.native()];
  if (entry.content != content) {
    std::optional<Dictionary> values = decodeSuite(*content);
    entry = {content, values ? std::make_shared<const Dictionary>(std::move(*values)) : nullptr};
  }
  return entry.values;
}

}  // namespace

Defaults Defaults::standard() { return Defaults(paths::defaultsFolder() / "standard.json"); }

Defaults Defaults::appGroup() { return Defaults(paths::defaultsFolder() / (QUILLIX_APP_GROUP_ID ".json")); }

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<DefaultsValue> Defaults::object(std::string_view key) const {
  const auto values = readValues(file_);
  if (!values) return std::nullopt;
  const auto found = values->find(key);
  if (found == values->end()) return std::nullopt;
  return found->second;
}

template <typename T>
std::optional<T> Defaults::typed(std::string_view key) const {
  std::optional<DefaultsValue> value = object(key);
  if (!value) return std::nullopt;
  const T* typedValue = value->as<T>();
  if (typedValue == nullptr) return std::nullopt;
  return *typedValue;
}

std::optional<bool> Defaults::boolean(std::string_view key) const { return typed<bool>(key); }
std::optional<std::int64_t> Defaults::integer(std::string_view key) const { return typed<std::int64_t>(key); }
std::optional<double> Defaults::number(std::string_view key) const { return typed<double>(key); }
std::optional<std::string> Defaults::text(std::string_view key) const { return typed<std::string>(key); }
std::optional<Bytes> Defaults::bytes(std::string_view key) const { return typed<Bytes>(key); }
std::optional<DefaultsValue::List> Defaults::list(std::string_view key) const {
  return typed<DefaultsValue::List>(key);
}
std::optional<Dictionary> Defaults::dictionary(std::string_view key) const { return typed<Dictionary>(key); }

void Defaults::set(std::string_view key, const DefaultsValue& value) {
  requireStorable(key, value);
  change(file_, [&](Dictionary& values) { values.insert_or_assign(std::string(key), value); });
}

void Defaults::remove(std::string_view key) {
  if (!text::isValidUtf8(key)) fail(DefaultsError::invalidKey);
  change(file_, [&](Dictionary& values) {
    if (auto found = values.find(key); found != values.end()) values.erase(found);
  });
}

}  // namespace quillix::defaults
