#include "platform/crypto/ed25519.h"

#include <memory>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"
#include "platform/crypto/raw_key.h"
#include "platform/failure.h"

namespace quillix::crypto {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext digestContext() {
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context) fail(CryptoError::libraryFailure);
  return context;
}

}  // namespace

Ed25519PublicKey Ed25519PublicKey::fromRaw(ByteView raw) {
  if (raw.size() != kEd25519KeySize) fail(CryptoError::incorrectKeySize);
  publicKeyHandle(EVP_PKEY_ED25519, raw);
  return Ed25519PublicKey(Bytes(raw.begin(), raw.end()));
}

bool Ed25519PublicKey::isValidSignature(ByteView signature, ByteView message) const {
  if (signature.size() != kEd25519SignatureSize) return false;
  KeyHandle key = publicKeyHandle(EVP_PKEY_ED25519, raw_);
  DigestContext context = digestContext();
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    fail(CryptoError::libraryFailure);
  }
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Ed25519PrivateKey Ed25519PrivateKey::generate() { return fromSeed(SymmetricKey::random().bytes()); }

Ed25519PrivateKey Ed25519PrivateKey::fromSeed(ByteView seed) {
  if (seed.size() != kEd25519KeySize) fail(CryptoError::incorrectKeySize);
  KeyHandle key = privateKeyHandle(EVP_PKEY_ED25519, seed);
  return Ed25519PrivateKey(SymmetricKey(seed), Ed25519PublicKey(rawPublicKey(key.get())));
}

Bytes Ed25519PrivateKey::sign(ByteView message) const {
  KeyHandle key = privateKeyHandle(EVP_PKEY_ED25519, seed_.bytes());
  DigestContext context = digestContext();
  Bytes signature(kEd25519SignatureSize);
  std::size_t size = signature.size();
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1 ||
      size != kEd25519SignatureSize) {
    fail(CryptoError::libraryFailure);
  }
  return signature;
}

}  // namespace quillix::crypto
