#pragma once

#include <filesystem>

namespace quillix::testing {

// PEM files of one server certificate and its private key.
struct ServerCertificate {
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
};

// A certificate authority that only tests trust, with ECDSA P-256 keys, made
// afresh by each test and written as PEM into `folder` (the test's temporary
// home).
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::filesystem::path& folder);

  // The authority's own certificate: what the lanes are told to trust.
  const std::filesystem::path& authorityFile() const { return authorityFile_; }
  // For 127.0.0.1, ::1 and localhost, signed by this authority.
  const ServerCertificate& loopbackServer() const { return loopback_; }
  // For the loopback names too, but signed by a second authority nobody trusts.
  const ServerCertificate& untrustedServer() const { return untrusted_; }
  // Signed by this authority for another host name only.
  const ServerCertificate& otherHostServer() const { return otherHost_; }

 private:
  std::filesystem::path authorityFile_;
  ServerCertificate loopback_;
  ServerCertificate untrusted_;
  ServerCertificate otherHost_;
};

}  // namespace quillix::testing
