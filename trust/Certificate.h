// One X.509 certificate with the lists read from its extensions, its verification under an
// issuer, an attached CRL and the check of a seal signature made with its key.
#pragma once

#include "trust/Crl.h"

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Iso22376 {
class DateTime;
class Log;
}  // namespace Iso22376

namespace korvTavroCpp {

class CertificateExtension;

class Certificate {
 public:
  enum Status { Empty = 0, Loaded = 1, Verified = 2, VerificationFailed = 3 };

  explicit Certificate(Iso22376::Log* log = nullptr);
  // Copies share the OpenSSL certificate; they start without CRL and without log.
  Certificate(const Certificate& other);
  explicit Certificate(const Certificate* other);
  Certificate& operator=(const Certificate& other);

  // Loads one certificate; with a wanted identifier, picks the PEM certificate or the DER
  // certificate found in raw bytes whose subject common name is that identifier.
  bool load(const unsigned char* data, unsigned long length, const char* wantedId);
  // DER first, else the first PEM certificate.
  bool load(std::vector<unsigned char>& data);
  bool load(const std::string& data);
  void clear();
  void destroy();
  void setCrl(Crl& crl);
  const Crl& getCrl() const;
  int getStatus() const;
  int getLastErrorCode() const;
  std::string getLastErrorString() const;
  x509_st* getX509() const;

  bool verify(Certificate* issuer);
  // 0 verified, 1 not verified, -1 no usable public key.
  int verifySignature(std::vector<unsigned char>& digest, const unsigned char* signature, int signatureSize,
                      int signatureLength, bool signatureIsDer);
  int computeSignatureSize() const;
  bool isRoot() const;
  // Basic constraints with cA TRUE.
  bool isCa() const;
  // -1 before Not Before, 1 after Not After, else 0; the crossed bound goes to `bound`.
  int checkTimes(const Iso22376::DateTime& t, Iso22376::DateTime* bound) const;
  bool getRevocationDate(Iso22376::DateTime& date) const;
  bool decodAuthorizedUsageExtension(const char* oid);

  std::string getSubjectCN() const;
  std::string getSubjectC() const;
  std::string getSubjectO() const;
  std::string getSubjectOU() const;
  std::string getIssuerCN() const;
  std::string getIssuerC() const;
  std::string getIssuerO() const;
  std::string getIssuerOU() const;
  std::string getSubjectDN() const;
  std::string getIssuerDN() const;
  bool getNotBefore(Iso22376::DateTime* date) const;
  bool getNotAfter(Iso22376::DateTime* date) const;
  std::vector<unsigned char> getSerialNumber() const;
  std::string getSerialNumber(char separator) const;
  std::string getSignatureAlgorithmOid() const;
  int getVersion() const;
  std::vector<unsigned char> getPublicKey() const;
  uint32_t getKeyUsage() const;
  bool getData(std::vector<unsigned char>& data) const;
  std::string computeSha256() const;
  // SHA-256 of the certificate with its trust settings (i2d_X509_AUX): the key under which
  // signatures verified with it are remembered.
  std::string computeExactSha256() const;
  const std::string& getLink();
  void setLink(const char* link);
  void setLink(const std::string& link);
  int getAuthorityInformationAccessListSize() const;
  std::string getAuthorityInformationAccessUri(int index) const;
  int getCrlDistributionPointsSize() const;
  std::string getCrlDistributionPointsUri(int index) const;
  int getPoliciesSize() const;
  std::string getPolicies(int index) const;
  bool getPoliciesOid(std::vector<std::string>& oids) const;
  int getUsageListSize() const;
  std::vector<unsigned char> getUsageUUID(int index) const;
  int getExtensionCount() const;
  // Dotted OID, critical flag and the content of the value's OCTET STRING; false
  // for an index outside the extensions or a null object.
  bool getExtension(int index, CertificateExtension* extension) const;

 private:
  bool take(X509* certificate);
  bool scanRawDer(const unsigned char* data, unsigned long length, const char* wantedId);
  void scanFailure(bool notFound, const char* wantedId);
  void decodeExtensions();
  void setLibraryError();
  std::string nameEntry(bool subject, int nid) const;

  int status_ = Empty;
  std::string link_;
  std::vector<std::string> authorityInformationAccess_;
  std::vector<std::string> crlDistributionPoints_;
  std::vector<std::string> policies_;
  std::vector<std::vector<unsigned char>> authorizedUsages_;
  std::unique_ptr<X509, decltype(&X509_free)> x509_;
  mutable std::string sha256_;  // of the DER encoding, computed on first use
  mutable std::string exactSha256_;  // of the DER with trust settings, computed on first use
  int lastError_ = 0;
  // Verification codes and library codes share lastError_ but have different texts.
  bool lastErrorIsVerification_ = false;
  Crl crl_;
  Iso22376::Log* log_ = nullptr;
};

int ignoreRevocationCallback(X509_STORE_CTX* ctx);
std::string oid2txt(ASN1_OBJECT* object);
std::string readX509EntryName(X509_NAME* name, int index);
std::string computeSha256(const unsigned char* data, int length);
std::string computeSha256(const std::vector<unsigned char>& data);
// Empty for text longer than INT_MAX bytes.
std::string computeSha256(const std::string& text);
int countPemCertificates(BIO* bio);
std::string get_hash_function_str(int signatureSize);

// The digest that a raw signature of that size is verified with.
const EVP_MD* hashFunctionForSignatureSize(int signatureSize);
// A UTC certificate or CRL date; false (date untouched) when it cannot be read.
bool asn1TimeToDateTime(const ASN1_TIME* time, Iso22376::DateTime& date);
// Text of a verification code (X509_V_ERR_*) or of a packed library error code.
std::string openSslErrorText(unsigned long code, bool verificationError);

}  // namespace korvTavroCpp
