// What the caller learns about the seal's signing certificate.
#pragma once

#include <string>
#include <vector>

#include "core/CertificateExtension.h"
#include "core/CertificateExtensionList.h"
#include "core/DateTime.h"
#include "core/Shareable.h"
#include "core/StringArray.h"
#include "core/Utils.h"

namespace korvTavroCpp {

class CertificateInformation;
using korvTavroCertificateInformation = HandleRecord<CertificateInformation>;

// A text member handed out by the caller-buffer protocol and as characters.
#define KORV_CERTIFICATE_TEXT_GETTER(Name, member)                                                     \
  int get##Name(char* buffer, int* size) const { return getCodegenApiString(member, buffer, size); } \
  const char* get##Name() const { return member.c_str(); }

// A byte member handed out by the array protocol, and as bytes with their count.
#define KORV_CERTIFICATE_BYTES_GETTER(Name, member)                                                        \
  int get##Name(unsigned char* buffer, int* size) const { return getCodegenApiBinary(member, buffer, size); } \
  const unsigned char* get##Name(int* count) const { return bytesOf(member, count); }

class CertificateInformation : public Shareable, public HandleOperations<CertificateInformation> {
 public:
  CertificateInformation();
  CertificateInformation(const CertificateInformation&) = delete;
  CertificateInformation& operator=(const CertificateInformation&) = delete;
  ~CertificateInformation() override;

  // Written directly by whoever fills the information from a certificate.
  std::string issuerCommonName;
  std::string issuerOrganization;
  std::string issuerCountry;
  std::string issuerOrganizationalUnit;
  std::string issuerDistinguishedName;
  std::string subjectCommonName;
  std::string subjectOrganization;
  std::string subjectCountry;
  std::string subjectOrganizationalUnit;
  std::string subjectDistinguishedName;
  DateTime* const notBefore;
  DateTime* const notAfter;

  KORV_CERTIFICATE_TEXT_GETTER(IssuerCommonName, issuerCommonName)
  KORV_CERTIFICATE_TEXT_GETTER(IssuerOrganization, issuerOrganization)
  KORV_CERTIFICATE_TEXT_GETTER(IssuerCountry, issuerCountry)
  KORV_CERTIFICATE_TEXT_GETTER(IssuerOrganizationalUnit, issuerOrganizationalUnit)
  KORV_CERTIFICATE_TEXT_GETTER(IssuerDistinguishedName, issuerDistinguishedName)
  KORV_CERTIFICATE_TEXT_GETTER(SubjectCommonName, subjectCommonName)
  KORV_CERTIFICATE_TEXT_GETTER(SubjectOrganization, subjectOrganization)
  KORV_CERTIFICATE_TEXT_GETTER(SubjectCountry, subjectCountry)
  KORV_CERTIFICATE_TEXT_GETTER(SubjectOrganizationalUnit, subjectOrganizationalUnit)
  KORV_CERTIFICATE_TEXT_GETTER(SubjectDistinguishedName, subjectDistinguishedName)
  KORV_CERTIFICATE_TEXT_GETTER(SignatureAlgorithm, signatureAlgorithm_)
  // Two upper-case hexadecimal digits per serial byte, joined by ':'.
  KORV_CERTIFICATE_TEXT_GETTER(SerialNumberString, serialNumberText_)

  KORV_CERTIFICATE_BYTES_GETTER(SerialNumber, serialNumber_)
  KORV_CERTIFICATE_BYTES_GETTER(Data, data_)
  KORV_CERTIFICATE_BYTES_GETTER(PublicKey, publicKey_)

  int getVersion(int* version) const { return getCodegenApiValue(version, version_); }

  // Shared with this object: the caller sees later changes and keeps the object alive.
  int getNotBefore(korvTavroDateTime* out) const { return storeSharedObject(out, notBefore); }
  int getNotAfter(korvTavroDateTime* out) const { return storeSharedObject(out, notAfter); }
  int getKeyUsage(korvTavroStringArray* out) const { return storeSharedObject(out, keyUsages_); }
  int getPolicies(korvTavroStringArray* out) const { return storeSharedObject(out, policies_); }
  int getCertificateExtensionList(korvTavroCertificateExtensionList* out) const {
    return storeSharedObject(out, extensions_);
  }

  void setSerialNumber(const std::vector<unsigned char>& serial);
  // Null data or a negative length leaves no data.
  void setData(const unsigned char* data, int length);
  void setPublicKey(const std::vector<unsigned char>& key) { publicKey_ = key; }
  void setSignatureAlgorithmOid(const char* algorithm) { signatureAlgorithm_ = algorithm != nullptr ? algorithm : ""; }
  void setSignatureAlgorithmOid(const std::string& algorithm) { signatureAlgorithm_ = algorithm; }
  void setVersion(int version) { version_ = version; }
  void setAuthorizedUsageList(const std::vector<std::vector<unsigned char>>& usages) { authorizedUsages_ = usages; }

  void clearKeyUsages() { keyUsages_->clear(); }
  int addKeyUsage(const char* usage) { return keyUsages_->add(usage); }
  void clearPolicies() { policies_->clear(); }
  int addPolicies(const char* policy) { return policies_->add(policy); }
  void clearCertificateExtensionList() { extensions_->clear(); }
  // Takes over the caller's reference.
  int addCertificateExtension(CertificateExtension* extension) { return extensions_->add(extension); }

  // True when some authorized usage has exactly these bytes.
  bool checkAuthorizedUsage(const std::vector<unsigned char>& usage) const;
  bool checkAuthorizedUsage(const unsigned char* usage, int length) const;

  // Empties every value in place: handles that callers hold on the dates and lists see it.
  void clear();

 private:
  static const unsigned char* bytesOf(const std::vector<unsigned char>& bytes, int* count) {
    if (count != nullptr) *count = static_cast<int>(bytes.size());
    return bytes.data();
  }

  std::vector<unsigned char> serialNumber_;
  std::vector<unsigned char> data_;
  std::string signatureAlgorithm_;
  int version_ = 0;
  std::vector<unsigned char> publicKey_;
  StringArray* const keyUsages_;
  StringArray* const policies_;
  CertificateExtensionList* const extensions_;
  std::vector<std::vector<unsigned char>> authorizedUsages_;
  std::string serialNumberText_;
};

#undef KORV_CERTIFICATE_TEXT_GETTER
#undef KORV_CERTIFICATE_BYTES_GETTER

}  // namespace korvTavroCpp
