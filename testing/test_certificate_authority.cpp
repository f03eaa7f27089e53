#include "testing/test_certificate_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillix::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuerKey` as `issuer` (itself when null).
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                            const char* altNames, long serial) {
  Certificate certificate(X509_new(), X509_free);
  X509* c = certificate.get();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 7 * 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509* signer = issuer != nullptr ? issuer : c;
  X509_set_issuer_name(c, X509_get_subject_name(signer));
  if (altNames == nullptr) {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(c, signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c, signer, NID_ext_key_usage, "serverAuth");
    addExtension(c, signer, NID_subject_alt_name, altNames);
    addExtension(c, signer, NID_authority_key_identifier, "keyid");
  }
  check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "signing");
  return certificate;
}

void writeCertificate(const std::filesystem::path& path, X509* certificate) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "open");
  check(PEM_write_X509(file, certificate) == 1, "write");
  std::fclose(file);
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "open");
  check(PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write");
  std::fclose(file);
}

ServerCertificate issue(const std::filesystem::path& folder, const std::string& stem, X509* authority,
                        EVP_PKEY* authorityKey, const char* altNames, long serial) {
  Key key = newKey();
  Certificate certificate = makeCertificate(key.get(), stem.c_str(), authority, authorityKey, altNames, serial);
  ServerCertificate files{folder / (stem + ".pem"), folder / (stem + "-key.pem")};
  writeCertificate(files.certificate, certificate.get());
  writeKey(files.privateKey, key.get());
  return files;
}

constexpr const char* loopbackNames = "IP:127.0.0.1,IP:::1,DNS:localhost";

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  Key authorityKey = newKey();
  Certificate authority = makeCertificate(authorityKey.get(), "Quillix test authority", nullptr,
                                          authorityKey.get(), nullptr, 1);
  authorityFile_ = folder / "test-authority.pem";
  writeCertificate(authorityFile_, authority.get());
  loopback_ = issue(folder, "loopback-server", authority.get(), authorityKey.get(), loopbackNames, 2);
  otherHost_ = issue(folder, "other-host-server", authority.get(), authorityKey.get(), "DNS:elsewhere.test", 3);

  Key strangerKey = newKey();
  Certificate stranger = makeCertificate(strangerKey.get(), "Untrusted authority", nullptr, strangerKey.get(),
                                         nullptr, 1);
  untrusted_ = issue(folder, "untrusted-server", stranger.get(), strangerKey.get(), loopbackNames, 2);
}

}  // namespace quillix::testing
