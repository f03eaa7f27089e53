#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix::crypto {

inline constexpr std::size_t kEd25519KeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

class Ed25519PublicKey {
 public:
  // Exactly 32 bytes, else `incorrectKeySize`.
  static Ed25519PublicKey fromRaw(ByteView raw);

  const Bytes& raw() const { return raw_; }
  // False for a signature of the wrong size as for a wrong one.
  bool isValidSignature(ByteView signature, ByteView message) const;

  friend bool operator==(const Ed25519PublicKey&, const Ed25519PublicKey&) = default;

 private:
  friend class Ed25519PrivateKey;
  explicit Ed25519PublicKey(Bytes raw) : raw_(std::move(raw)) {}
  Bytes raw_;
};

class Ed25519PrivateKey {
 public:
  static Ed25519PrivateKey generate();
  // The 32-byte seed of RFC 8032, else `incorrectKeySize`.
  static Ed25519PrivateKey fromSeed(ByteView seed);

  ByteView seed() const { return seed_.bytes(); }
  const Ed25519PublicKey& publicKey() const { return publicKey_; }
  // 64-byte signature of `message`.
  Bytes sign(ByteView message) const;

 private:
  Ed25519PrivateKey(SymmetricKey seed, Ed25519PublicKey publicKey)
      : seed_(std::move(seed)), publicKey_(std::move(publicKey)) {}
  SymmetricKey seed_;
  Ed25519PublicKey publicKey_;
};

}  // namespace quillix::crypto
