// The extensions of a certificate, as a list a caller can hold.
#pragma once

#include "core/CertificateExtension.h"
#include "core/ObjectList.h"

namespace korvTavroCpp {

extern template class ObjectList<CertificateExtension>;

class CertificateExtensionList;
using korvTavroCertificateExtensionList = HandleRecord<CertificateExtensionList>;

class CertificateExtensionList : public ObjectList<CertificateExtension>,
                                 public HandleOperations<CertificateExtensionList> {};

}  // namespace korvTavroCpp
