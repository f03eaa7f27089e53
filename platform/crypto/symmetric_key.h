#pragma once

#include <cstddef>
#include <utility>

#include "platform/bytes.h"

namespace quillix::crypto {

// Secret key bytes, wiped from memory when the key goes away.
class SymmetricKey {
 public:
  explicit SymmetricKey(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit SymmetricKey(Bytes&& bytes) noexcept : bytes_(std::move(bytes)) {}
  // A fresh key of `bits` bits (a multiple of 8) from the secure generator.
  static SymmetricKey random(std::size_t bits = 256);

  SymmetricKey(const SymmetricKey&) = default;
  SymmetricKey(SymmetricKey&&) noexcept = default;
  SymmetricKey& operator=(const SymmetricKey& other);
  SymmetricKey& operator=(SymmetricKey&& other) noexcept;
  ~SymmetricKey();

  ByteView bytes() const { return bytes_; }
  std::size_t bitCount() const { return bytes_.size() * 8; }

 private:
  void wipe() noexcept;
  Bytes bytes_;
};

}  // namespace quillix::crypto
