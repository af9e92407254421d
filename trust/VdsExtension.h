// The trust network's VDS extension of trust-service status lists: its namespace and the
// look-ups that the LoTL and TSL readers share.
#pragma once

#include <map>
#include <string>

class XmlDoc;

namespace korvTavroCpp {

// Host of the trust network that publishes the lists, their schemas and the certificates.
inline constexpr char kTrustNetworkHost[] = "trust.korvtavro.org";
// The trust network's schema namespace; VDSManifestResource, VDSAuthorityID and
// VDSCertResource belong to it, and a TSL declares it on its root element.
inline constexpr char kVdsExtensionNamespace[] = "http://trust.korvtavro.org/xsd";
// The prefix under which readers address that namespace in their XPath expressions.
inline constexpr char kVdsExtensionPrefix[] = "vdsext";

// The namespace of trust-service status lists (LoTL, TSL, national 2D-Doc TSL). A list is the
// root element TrustServiceStatusList in it, as the default namespace or under a prefix; an
// element of that name in any other namespace is another document.
inline constexpr char kTrustListNamespace[] = "http://uri.etsi.org/02231/v2#";
bool isTrustListDocument(const XmlDoc& document);

// Namespace URI -> prefix, for XPath expressions evaluated from a document's root.
using NamespaceMap = std::map<std::string, std::string>;

// Text of the first node that xpath selects from the root element; the root's namespaces are
// registered under their own prefixes ("ns" for the default one), those named in the map
// under the map's prefix. False when the document holds nothing or nothing is selected.
bool selectText(XmlDoc& document, const char* xpath, std::string& out, NamespaceMap* namespaces);
// As selectText, then out ends with exactly one added '/' unless it already ends with one.
bool selectUri(XmlDoc& document, const char* xpath, std::string& out, NamespaceMap* namespaces);
// The manifest base address of a TSL (SchemeExtensions' VDSManifestResource), ending with '/'.
bool selectVdsManifestUri(XmlDoc& document, std::string& uri);

void appendSlash(std::string& uri);

}  // namespace korvTavroCpp
