#include "platform/keychain/item_files.h"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/crypto/sha256.h"
#include "platform/encoding/big_endian.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_version.h"
#include "platform/files/folders.h"

namespace quillix::keychain {
namespace {

namespace fs = std::filesystem;

// Far above any secret this system keeps; a larger item file is damaged.
constexpr std::size_t kItemCap = 1024 * 1024;
constexpr std::size_t kAddressCap = 64 * 1024;

void appendField(Bytes& out, const std::string& field) {
  encoding::appendBigEndian(out, static_cast<std::uint32_t>(field.size()));
  out.insert(out.end(), field.begin(), field.end());
}

Status statusOf(const Failure<files::FileError>& failure) {
  switch (failure.error()) {
    case files::FileError::notFound: return Status::itemNotFound;
    case files::FileError::oversized:
    case files::FileError::notRegularFile:
    case files::FileError::symbolicLink: return Status::decodeFailure;
    default: return Status::ioFailure;
  }
}

template <typename Body>
auto guarded(Body body) -> decltype(body()) {
  using Outcome = decltype(body());
  try {
    return body();
  } catch (const Failure<files::FileError>& failure) {
    if constexpr (std::is_same_v<Outcome, Status>) {
      return statusOf(failure);
    } else {
      return Outcome{statusOf(failure), std::nullopt};
    }
  }
}

bool itemExists(const fs::path& file) { return files::versionOf(file).exists; }

// Beside each item, the address it was added under, so that the items of
// one service can be found although their names are digests.
fs::path addressFileOf(fs::path item) { return item.replace_extension(".address"); }

Bytes addressRecord(const ItemAddress& address) {
  Bytes out;
  appendField(out, address.service);
  appendField(out, address.account);
  out.push_back(address.accessGroup ? 1 : 0);
  if (address.accessGroup) appendField(out, *address.accessGroup);
  return out;
}

std::string takeField(encoding::BigEndianReader& reader) {
  const ByteView field = reader.take(reader.read<std::uint32_t>());
  return std::string(field.begin(), field.end());
}

// Nothing for a damaged record: that item then belongs to no service.
std::optional<ItemAddress> addressOf(ByteView record) {
  try {
    encoding::BigEndianReader reader(record);
    ItemAddress address{takeField(reader), takeField(reader), std::nullopt};
    const auto grouped = reader.read<std::uint8_t>();
    if (grouped == 1) address.accessGroup = takeField(reader);
    if (grouped > 1 || !reader.atEnd()) return std::nullopt;
    return address;
  } catch (const Failure<encoding::EncodingError>&) {
    return std::nullopt;
  }
}

}  // namespace

// A digest of the address, so that no service or account text ever becomes
// part of a path.
fs::path ItemFiles::fileOf(const ItemAddress& address) const {
  Bytes key = bytesOf("Quillix/keychain-item/v1");
  key.push_back(0);
  appendField(key, address.service);
  appendField(key, address.account);
  key.push_back(address.accessGroup ? 1 : 0);
  if (address.accessGroup) appendField(key, *address.accessGroup);
  return folder_ / (encoding::hex(crypto::sha256(key)) + ".item");
}

Status ItemFiles::add(const ItemAddress& address, ByteView data) const {
  return guarded([&] {
    const fs::path file = fileOf(address);
    if (itemExists(file)) return Status::duplicateItem;
    // The address first: an item is never stored without it.
    files::writeAtomically(addressFileOf(file), addressRecord(address));
    files::writeAtomically(file, data);
    return Status::success;
  });
}

ReadOutcome ItemFiles::read(const ItemAddress& address) const {
  return guarded([&] { return ReadOutcome{Status::success, files::read(fileOf(address), kItemCap)}; });
}

Status ItemFiles::update(const ItemAddress& address, ByteView data) const {
  return guarded([&] {
    const fs::path file = fileOf(address);
    if (!itemExists(file)) return Status::itemNotFound;
    files::writeAtomically(file, data);
    return Status::success;
  });
}

Status ItemFiles::remove(const ItemAddress& address) const {
  return guarded([&] {
    const fs::path file = fileOf(address);
    // The lock shuts every writer out, so any temporary of the item, with
    // its copy of the secret, is a leftover.
    files::removeTemporariesOf(file);
    files::removeItem(addressFileOf(file));
    return files::removeItem(file) ? Status::success : Status::itemNotFound;
  });
}

Status ItemFiles::removeAll(const std::string& service) const {
  return guarded([&] {
    std::vector<ItemAddress> matching;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
      if (entry.path().extension() != ".address") continue;
      const auto address = addressOf(files::read(entry.path(), kAddressCap));
      if (address && address->service == service) matching.push_back(*address);
    }
    if (error) return Status::ioFailure;
    bool removed = false;
    for (const ItemAddress& address : matching) {
      const Status status = remove(address);
      if (status != Status::success && status != Status::itemNotFound) return status;
      removed = removed || status == Status::success;
    }
    return removed ? Status::success : Status::itemNotFound;
  });
}

}  // namespace quillix::keychain
