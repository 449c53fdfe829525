/*
 * Builds a throwaway certificate authority with OpenSSL and issues server certificates from it,
 * all as PEM files in the object's temporary folder. The constructor makes a self-signed P-256
 * authority, valid from one day ago to thirty days ahead, and keeps its key and certificate for
 * the object's life. issue() makes a new key on each call, signs the new certificate with the
 * authority key and writes the certificate and key to files numbered by issued_. Any OpenSSL
 * failure throws runtime_error through check().
 */
#include "support/test_ca.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace orvx::test {

namespace {

constexpr long kDay = 24L * 60 * 60;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return key;
}

// The context names both issuer and subject so that values such as "hash" and "keyid" can be
// derived from the right keys. X509_add_ext stores its own copy, so ext is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, valid from `fromSeconds` to
// `toSeconds` around now, not yet signed.
X509* newCert(EVP_PKEY* key, const std::string& commonName, int serial, long fromSeconds,
              long toSeconds) {
    X509* cert = X509_new();
    check(cert != nullptr, "certificate");
    // The value 2 means an X.509 v3 certificate, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Both times are offsets in seconds from now, so a negative value puts the date in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), toSeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    check(f != nullptr, "file");
    // Writes one of the two objects: the certificate when cert is given, otherwise key as an
    // unencrypted private key.
    const bool ok = cert ? PEM_write_X509(f, cert) == 1
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    check(ok, "PEM");
}

// Decides between an IP: and a DNS: subject alternative name; the text forms of both IPv4 and IPv6
// addresses count, and buf is large enough for either.
bool isAddress(const std::string& name) {
    unsigned char buf[16];
    return ::inet_pton(AF_INET, name.c_str(), buf) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

}  // namespace

TestCa::TestCa() {
    // The counter gives each authority a different common name, so two TestCa objects in one
    // process are told apart by name.
    static int authorities = 0;
    EVP_PKEY* key = newKey();
    X509* cert = newCert(key, "Orvx Test CA " + std::to_string(++authorities), 1, -kDay, 30 * kDay);
    // Issuer and subject are the same name, and the certificate is signed below with its own key.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    check(X509_sign(cert, key, EVP_sha256()) > 0, "signature");
    caFile_ = dir_.file("ca.pem");
    writePem(caFile_, cert, nullptr);
    key_ = key;
    cert_ = cert;
}

TestCa::~TestCa() {
    X509_free(static_cast<X509*>(cert_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

ServerCert TestCa::issue(const std::vector<std::string>& names, CertValidity validity) {
    check(!names.empty(), "no name");
    auto* caCert = static_cast<X509*>(cert_);
    EVP_PKEY* key = newKey();
    // An expired certificate runs from 30 days ago to 1 day ago, and a current one from 1 day ago
    // to 30 days ahead.
    const bool expired = validity == CertValidity::Expired;
    // The first issue gives serial 101 (100 + 1) and each later call one more, so they stay apart
    // from the authority's serial 1.
    X509* cert = newCert(key, names.front(), 100 + ++issued_, expired ? -30 * kDay : -kDay,
                         expired ? -kDay : 30 * kDay);
    X509_set_issuer_name(cert, X509_get_subject_name(caCert));
    std::string alt;
    for (const auto& n : names) {
        if (!alt.empty()) alt += ",";
        alt += (isAddress(n) ? "IP:" : "DNS:") + n;
    }
    addExtension(cert, caCert, NID_subject_alt_name, alt);
    addExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, caCert, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, caCert, NID_ext_key_usage, "serverAuth");
    addExtension(cert, caCert, NID_authority_key_identifier, "keyid");
    // Signed with the authority's key, not the new server key, so the certificate chains to
    // caFile().
    check(X509_sign(cert, static_cast<EVP_PKEY*>(key_), EVP_sha256()) > 0, "signature");
    const std::string base = "server" + std::to_string(issued_);
    ServerCert out{dir_.file(base + ".pem"), dir_.file(base + ".key")};
    writePem(out.certFile, cert, nullptr);
    writePem(out.keyFile, nullptr, key);
    // The server key and certificate are kept only in their files; the objects in memory are freed
    // before returning.
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace orvx::test
