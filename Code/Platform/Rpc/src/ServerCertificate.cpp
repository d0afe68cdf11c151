#include "ServerCertificate.h"

#include "MachineText.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Security/AccountDirectory.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return !text->empty();
}

// Writes text to path readable by the owner only (a private key never exists with wider rights).
bool WritePrivateFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

std::string Pem(const std::function<int(BIO*)>& writeTo) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || writeTo(bio.get()) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace

bool ServerCertificate::MakeSelfSigned(const std::string& name, std::string* certificatePem, std::string* keyPem,
                                       long validSeconds) {
  KeyPtr key(EVP_EC_gen("P-256"));
  CertPtr cert(X509_new());
  if (!key || !cert) return false;
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  std::ifstream("/dev/urandom").read(reinterpret_cast<char*>(serial), sizeof serial);
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validSeconds);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), subject);
  const std::string altNames = "DNS:" + name + ",DNS:localhost";
  if (!AddExtension(cert.get(), NID_subject_alt_name, altNames.c_str()) ||
      !AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
    return false;
  }
  *certificatePem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
  *keyPem = Pem([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return !certificatePem->empty() && !keyPem->empty();
}

namespace {

std::string Lower(std::string text) {
  for (auto& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

}  // namespace

std::string ServerCertificate::MadeCertificatePath() {
  std::string dir;
  return CvStateDir("rpc", &dir) == 0 ? dir + "/server.crt" : std::string();
}

bool ServerCertificate::Load(std::string* certificatePem, std::string* keyPem) {
  const std::u16string settings = std::u16string(kPlatformKey) + u"\\Rpc";
  const std::string configuredCert = MachineText(settings, u"CertificateFile");
  const std::string configuredKey = MachineText(settings, u"KeyFile");
  if (!configuredCert.empty() || !configuredKey.empty()) {
    return ReadFile(configuredCert, certificatePem) && ReadFile(configuredKey, keyPem);
  }
  const std::string certPath = MadeCertificatePath();
  if (certPath.empty()) return false;
  const std::string folder = certPath.substr(0, certPath.rfind('/'));
  const std::string keyPath = folder + "/server.key";
  // Servers of one state root that start together make one pair between them, never a key of one beside the
  // certificate of another.
  const int lock = open((folder + "/server.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    return false;
  }
  struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lock};
  if (ReadFile(certPath, certificatePem) && ReadFile(keyPath, keyPem)) return true;
  const std::string name = Lower(WideToUtf8(cvsec::AccountDomainName()));
  if (!MakeSelfSigned(name, certificatePem, keyPem)) return false;
  // The key first: a certificate on disk always has its key beside it.
  return WritePrivateFile(keyPath, *keyPem) && WritePrivateFile(certPath, *certificatePem);
}
