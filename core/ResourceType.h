// The kind of a resource request: what a fetch of the trust walk or the signature checks asks for.
#pragma once

namespace korvTavroCpp {

// A row's value is its position and its name the enumerator's spelling, as the C API's name
// table gives it ("Manifest"); resource requests write their type with "ResourceType" in front
// ("ResourceTypeManifest").
#define KORV_RESOURCE_TYPE_TABLE(X) \
  X(Undefined)                      \
  X(Manifest)                       \
  X(Certificate)                    \
  X(Tsl)                            \
  X(Crl)                            \
  X(Lotl)                           \
  X(P7S)

#define KORV_RESOURCE_TYPE_ENUMERATOR(name) name,
enum class ResourceType : int { KORV_RESOURCE_TYPE_TABLE(KORV_RESOURCE_TYPE_ENUMERATOR) };
#undef KORV_RESOURCE_TYPE_ENUMERATOR

}  // namespace korvTavroCpp
