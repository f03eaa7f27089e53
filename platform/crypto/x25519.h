#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix::crypto {

inline constexpr std::size_t kX25519KeySize = 32;

class X25519PublicKey {
 public:
  // Exactly 32 bytes, else `incorrectKeySize`.
  static X25519PublicKey fromRaw(ByteView raw);

  const Bytes& raw() const { return raw_; }

  friend bool operator==(const X25519PublicKey&, const X25519PublicKey&) = default;

 private:
  friend class X25519PrivateKey;
  explicit X25519PublicKey(Bytes raw) : raw_(std::move(raw)) {}
  Bytes raw_;
};

class X25519PrivateKey {
 public:
  static X25519PrivateKey generate();
  // The 32-byte scalar of RFC 7748, else `incorrectKeySize`.
  static X25519PrivateKey fromRaw(ByteView raw);

  ByteView raw() const { return scalar_.bytes(); }
  const X25519PublicKey& publicKey() const { return publicKey_; }
  // The 32-byte shared secret; an all-zero result (the peer sent a
  // low-order point) fails with `lowOrderPoint`.
  SymmetricKey sharedSecret(const X25519PublicKey& peer) const;

 private:
  X25519PrivateKey(SymmetricKey scalar, X25519PublicKey publicKey)
      : scalar_(std::move(scalar)), publicKey_(std::move(publicKey)) {}
  SymmetricKey scalar_;
  X25519PublicKey publicKey_;
};

}  // namespace quillix::crypto
