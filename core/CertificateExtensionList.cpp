/*
 * Instantiates ObjectList<CertificateExtension> once, matching the header's extern template.
 */
#include "core/CertificateExtensionList.h"

namespace korvTavroCpp {

template class ObjectList<CertificateExtension>;

}  // namespace korvTavroCpp
