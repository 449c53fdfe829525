#pragma once
// A certificate authority made for one test, and the server certificates it
// signs, as PEM files in a temporary folder:
//
//   TestCa ca;
//   ServerCert good = ca.issue({"127.0.0.1", "localhost"});
//   ServerCert old = ca.issue({"127.0.0.1"}, CertValidity::Expired);
//   ScopedEnv trust("SSL_CERT_FILE", ca.caFile());   // the client trusts `ca`
//
// A second TestCa stands for an authority the client does not know.
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvx::test {

struct ServerCert {
    std::string certFile;
    std::string keyFile;
};

enum class CertValidity { Current, Expired };

class TestCa {
  public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The authority's own certificate.
    const std::string& caFile() const { return caFile_; }
    // A server certificate for `names` (addresses and host names).
    ServerCert issue(const std::vector<std::string>& names,
                     CertValidity validity = CertValidity::Current);

  private:
    TempDir dir_;
    std::string caFile_;
    void* key_ = nullptr;   // EVP_PKEY
    void* cert_ = nullptr;  // X509
    int issued_ = 0;
};

}  // namespace orvx::test
