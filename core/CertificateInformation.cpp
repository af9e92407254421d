/*
 * The constructor creates the two dates and three lists as separate reference-counted objects that
 * callers can share. The destructor only drops this object's reference to each. clear empties them
 * in place instead of replacing them, so handles already given out stay valid.
 */
#include "core/CertificateInformation.h"

#include <algorithm>

namespace korvTavroCpp {

CertificateInformation::CertificateInformation()
    : notBefore(new DateTime()),
      notAfter(new DateTime()),
      keyUsages_(new StringArray()),
      policies_(new StringArray()),
      extensions_(new CertificateExtensionList()) {}

CertificateInformation::~CertificateInformation() {
  notBefore->decrementReferenceCount();
  notAfter->decrementReferenceCount();
  keyUsages_->decrementReferenceCount();
  policies_->decrementReferenceCount();
  extensions_->decrementReferenceCount();
}

void CertificateInformation::setSerialNumber(const std::vector<unsigned char>& serial) {
  serialNumber_ = serial;
  // The text form is rebuilt on every set, so it never falls out of step with the bytes.
  serialNumberText_ = formatAsString(serialNumber_, ':');
}

void CertificateInformation::setData(const unsigned char* data, int length) {
  if (data == nullptr || length <= 0) {
    data_.clear();
    return;
  }
  data_.assign(data, data + length);
}

// Whole sequences are compared, so a prefix or a longer sequence with the same start does not
// match.
bool CertificateInformation::checkAuthorizedUsage(const std::vector<unsigned char>& usage) const {
  return std::find(authorizedUsages_.begin(), authorizedUsages_.end(), usage) != authorizedUsages_.end();
}

bool CertificateInformation::checkAuthorizedUsage(const unsigned char* usage, int length) const {
  // A zero length is a valid empty usage and matches only an empty entry. A null pointer or a
  // negative length gives false.
  if (usage == nullptr || length < 0) return false;
  return checkAuthorizedUsage(std::vector<unsigned char>(usage, usage + length));
}

void CertificateInformation::clear() {
  for (std::string* text :
       {&issuerCommonName, &issuerOrganization, &issuerCountry, &issuerOrganizationalUnit, &issuerDistinguishedName,
        &subjectCommonName, &subjectOrganization, &subjectCountry, &subjectOrganizationalUnit,
        &subjectDistinguishedName, &signatureAlgorithm_, &serialNumberText_})
    text->clear();
  notBefore->clear();
  notAfter->clear();
  serialNumber_.clear();
  data_.clear();
  publicKey_.clear();
  version_ = 0;
  keyUsages_->clear();
  policies_->clear();
  extensions_->clear();
  authorizedUsages_.clear();
}

}  // namespace korvTavroCpp
