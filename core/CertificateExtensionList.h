// The extensions of a certificate, as a list a caller can hold.
#pragma once

#include "core/ObjectList.h"

namespace korvTavroCpp {

// Declared in core/CertificateExtension.h; operations that touch an element need that header.
class CertificateExtension;

class CertificateExtensionList;
using korvTavroCertificateExtensionList = HandleRecord<CertificateExtensionList>;

class CertificateExtensionList : public ObjectList<CertificateExtension>,
                                 public HandleOperations<CertificateExtensionList> {};

}  // namespace korvTavroCpp
