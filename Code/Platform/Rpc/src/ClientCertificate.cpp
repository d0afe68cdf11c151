#include "ClientCertificate.h"

#include "MachineText.h"

#include <Base/Utf.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using DigestPtr = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// What is signed: the challenge behind a label of its own, so that no other signature of the key passes for it.
std::string Signed(const std::string& challenge) { return std::string("corvana client login\n") + challenge; }

BioPtr TextBio(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

CertPtr FromDer(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  CertPtr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Trailing bytes would let two byte strings name one certificate.
  if (cert && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
  return cert;
}

bool WithinValidity(X509* cert) {
  return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 && X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
}

}  // namespace

std::string ClientCertificate::NewChallenge() {
  std::string challenge(kChallengeSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(challenge.data()), static_cast<int>(challenge.size())) != 1) {
    return {};
  }
  return challenge;
}

bool ClientCertificate::Sign(const std::string& certificatePem, const std::string& keyPem,
                             const std::string& challenge, std::string* der, std::string* signature) {
  BioPtr certText = TextBio(certificatePem), keyText = TextBio(keyPem);
  if (!certText || !keyText) return false;
  CertPtr cert(PEM_read_bio_X509(certText.get(), nullptr, nullptr, nullptr));
  KeyPtr key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
  if (!cert || !key) return false;
  const int length = i2d_X509(cert.get(), nullptr);
  if (length <= 0) return false;
  der->assign(static_cast<size_t>(length), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der->data());
  if (i2d_X509(cert.get(), &out) != length) return false;
  const std::string message = Signed(challenge);
  DigestPtr digest(EVP_MD_CTX_new());
  size_t size = 0;
  if (!digest || EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(digest.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    return false;
  }
  signature->assign(size, '\0');
  if (EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char*>(signature->data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return false;
  }
  signature->resize(size);
  return true;
}

bool ClientCertificate::SignFiles(const std::string& certificateFile, const std::string& keyFile,
                                  const std::string& challenge, std::string* der, std::string* signature) {
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  };
  return Sign(read(certificateFile), read(keyFile), challenge, der, signature);
}

std::u16string ClientCertificate::Account(const std::string& der, const std::string& signature,
                                          const std::string& challenge) {
  if (challenge.size() != kChallengeSize || signature.empty()) return {};
  CertPtr cert = FromDer(der);
  if (!cert || !WithinValidity(cert.get())) return {};
  const std::string account =
      MachineText(std::u16string(kPlatformKey) + u"\\Rpc\\ClientCertificates\\" + Utf8ToWide(Fingerprint(der)),
                  u"Account");
  if (account.empty()) return {};
  EVP_PKEY* key = X509_get0_pubkey(cert.get());
  const std::string message = Signed(challenge);
  DigestPtr digest(EVP_MD_CTX_new());
  if (!key || !digest || EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestVerify(digest.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return {};
  }
  return Utf8ToWide(account);
}

std::string ClientCertificate::Fingerprint(const std::string& der) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), hash, &size, EVP_sha256(), nullptr) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += {digits[hash[i] >> 4], digits[hash[i] & 15]};
  return hex;
}
