// One extension of the signing certificate: its OID, encoded value and critical flag.
#pragma once

#include <string>
#include <vector>

#include "core/Shareable.h"

namespace korvTavroCpp {

class CertificateExtension;
using korvTavroCertificateExtension = HandleRecord<CertificateExtension>;

class CertificateExtension : public Shareable, public HandleOperations<CertificateExtension> {
 public:
  CertificateExtension() = default;
  ~CertificateExtension() override = default;

  // A null text is taken as empty.
  void setOid(const char* oid);
  int getOid(char* buffer, int* size) const;
  const char* getOid() const { return oid_.c_str(); }

  // Null data or a negative length leaves the value empty.
  void setValue(const unsigned char* data, int length);
  int getValue(unsigned char* buffer, int* size) const;
  // The bytes; *count receives their number when count is not null.
  const unsigned char* getValue(int* count) const;

  void setCritical(bool critical) { critical_ = critical; }
  int getCritical(bool* critical) const;

 private:
  std::string oid_;
  std::vector<unsigned char> value_;
  bool critical_ = false;
};

}  // namespace korvTavroCpp
