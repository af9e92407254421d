/*
 * Holds a certificate extension's OID and encoded value as copies. They are handed out through the
 * shared caller-buffer helpers or as raw pointers into the stored members.
 */
#include "core/CertificateExtension.h"

#include "core/Utils.h"

namespace korvTavroCpp {

void CertificateExtension::setOid(const char* oid) { oid_ = oid != nullptr ? oid : ""; }

int CertificateExtension::getOid(char* buffer, int* size) const { return getCodegenApiString(oid_, buffer, size); }

void CertificateExtension::setValue(const unsigned char* data, int length) {
  // A zero length empties the value too, so an earlier value never survives a set with no bytes.
  if (data == nullptr || length <= 0) {
    value_.clear();
    return;
  }
  value_.assign(data, data + length);
}

int CertificateExtension::getValue(unsigned char* buffer, int* size) const {
  return getCodegenApiBinary(value_, buffer, size);
}

// The pointer points into value_, so a later setValue can invalidate it.
const unsigned char* CertificateExtension::getValue(int* count) const {
  if (count != nullptr) *count = static_cast<int>(value_.size());
  return value_.data();
}

int CertificateExtension::getCritical(bool* critical) const { return getCodegenApiValue(critical, critical_); }

}  // namespace korvTavroCpp
