#include "trust/XmlSignatureVerification.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <xmlsec/keyinfo.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <set>
#include <sstream>
#include <vector>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/KeysManagerPool.h"
#include "trust/ParsedCertificates.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

using Iso22376::Status::InternalError;
using Iso22376::Status::InvalidSignature;
using Iso22376::Status::NoSignatureFound;

const xmlChar* idAttributes[] = {BAD_CAST "Id", BAD_CAST "ID", BAD_CAST "id", nullptr};

// Transforms a reference may use; the digest methods are enabled in xmlsec besides them.
std::vector<xmlSecTransformId> allowedTransforms() {
  return {xmlSecTransformEnvelopedId,
          xmlSecTransformInclC14NId,
          xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformInclC14N11Id,
          xmlSecTransformInclC14N11WithCommentsId,
          xmlSecTransformExclC14NId,
          xmlSecTransformExclC14NWithCommentsId,
          xmlSecTransformXPath2Id,
          xmlSecTransformXPathId,
          xmlSecTransformBase64Id};
}

std::vector<xmlSecTransformId> allowedDigests() {
  return {xmlSecOpenSSLTransformSha1Id, xmlSecOpenSSLTransformSha224Id, xmlSecOpenSSLTransformSha256Id,
          xmlSecOpenSSLTransformSha384Id, xmlSecOpenSSLTransformSha512Id};
}

bool isAllowedTransform(const xmlChar* algorithm) {
  for (xmlSecTransformId id : allowedTransforms())
    if (xmlStrEqual(algorithm, id->href)) return true;
  return false;
}

bool isOneOf(const std::string& algorithm, std::initializer_list<xmlSecTransformId> ids) {
  for (xmlSecTransformId id : ids)
    if (xmlStrEqual(BAD_CAST algorithm.c_str(), id->href)) return true;
  return false;
}

bool isExclusiveC14N(const std::string& algorithm) {
  return isOneOf(algorithm, {xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId});
}

// What a manifest's reference may use: nothing that can drop namespace nodes.
bool isManifestTransform(const std::string& algorithm) {
  return isExclusiveC14N(algorithm) ||
         isOneOf(algorithm, {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId,
                             xmlSecTransformInclC14NWithCommentsId, xmlSecTransformInclC14N11Id,
                             xmlSecTransformInclC14N11WithCommentsId});
}

bool isDsig(const xmlNode* node, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         xmlSecCheckNodeName(const_cast<xmlNodePtr>(node), BAD_CAST name, xmlSecDSigNs);
}

void collectSignatures(xmlNodePtr node, std::vector<xmlNodePtr>& found) {
  for (xmlNodePtr child = node; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (isDsig(child, "Signature")) found.push_back(child);
    collectSignatures(child->children, found);
  }
}

bool isInside(const xmlNode* node, const xmlNode* ancestor) {
  for (; node != nullptr; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// A bare-name fragment: characters of an XML name only, so that it can never become an
// XPointer expression or a list of several IDs.
bool isBareName(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80)) return false;
  }
  return true;
}

std::string attribute(xmlNodePtr node, const char* name, bool* present = nullptr) {
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  if (present != nullptr) *present = value != nullptr;
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

}  // namespace

XmlSignatureVerification::XmlSignatureVerification(Iso22376::Log* log)
    : document_(nullptr, xmlFreeDoc), log_(log) {}

XmlSignatureVerification::~XmlSignatureVerification() {
  dispose();
  document_.reset();
}

void XmlSignatureVerification::dispose() {
  releaseKeysManager(trustedCertificates_, keysManager_);
  keysManager_ = nullptr;
  initialized_ = false;
  trustedCertificates_.clear();
}

int XmlSignatureVerification::refuse(const char* format, const char* value) {
  if (log_ != nullptr) {
    if (value != nullptr)
      log_->addErrorFormat(InvalidSignature, format, value);
    else
      log_->addError(InvalidSignature, format);
  }
  return InvalidSignature;
}

int XmlSignatureVerification::loadXml(const char* data, int length) {
  document_.reset();
  signature_ = nullptr;
  signingCertificate_.clear();
  if (data != nullptr && length > 0) {
    // Options from none: the process-wide defaults (entity substitution, DTD loading) do not
    // apply, and nothing is read from the network.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (context) {
      context->options = 0;
      document_.reset(xmlCtxtReadMemory(context.get(), data, length, nullptr, nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    }
  }
  if (!document_ || xmlDocGetRootElement(document_.get()) == nullptr) {
    document_.reset();
    return refuse("XmlSignatureVerification.load: unable to parse xml data.");
  }
  if (document_->intSubset != nullptr || document_->extSubset != nullptr) {
    document_.reset();
    return refuse("XmlSignatureVerification.load: document type declarations are not accepted.");
  }
  return 0;
}

// The keys manager itself is taken from the pool when the trusted certificates are known, at
// verify: one that trusts exactly the same certificates is reused instead of rebuilt.
int XmlSignatureVerification::init() {
  dispose();
  initialized_ = true;
  return 0;
}

int XmlSignatureVerification::selectSignature() {
  signature_ = nullptr;
  if (!document_) return NoSignatureFound;
  xmlNodePtr root = xmlDocGetRootElement(document_.get());
  std::vector<xmlNodePtr> signatures;
  collectSignatures(root, signatures);
  if (signatures.empty()) return NoSignatureFound;
  if (signatures.size() > 1) return refuse("XmlSignatureVerification.verify: more than one signature in the document.");
  if (signatures[0]->parent != root)
    return refuse("XmlSignatureVerification.verify: the signature is not a child of the document root.");
  // The same ID registration that xmlsec's reference resolution then finds.
  xmlSecAddIDs(document_.get(), root, idAttributes);
  xmlNodePtr signedInfo = xmlSecGetNextElementNode(signatures[0]->children);
  if (!isDsig(signedInfo, "SignedInfo"))
    return refuse("XmlSignatureVerification.verify: no SignedInfo in the signature.");
  signature_ = signatures[0];
  const int status = checkReferences(signedInfo);
  if (status != 0) signature_ = nullptr;
  return status;
}

// What a reference points at: the document's root for "" or the root's Id, an element for a
// bare-name "#id", else null.
const xmlNode* XmlSignatureVerification::referenceTarget(xmlNodePtr reference) const {
  bool present = false;
  const std::string uri = attribute(reference, "URI", &present);
  if (present && uri.empty()) return xmlDocGetRootElement(document_.get());
  if (!present || uri[0] != '#' || !isBareName(uri.c_str() + 1)) return nullptr;
  xmlAttrPtr id = xmlGetID(document_.get(), BAD_CAST(uri.c_str() + 1));
  return id != nullptr ? id->parent : nullptr;
}

int XmlSignatureVerification::checkReferences(xmlNodePtr signedInfo) {
  xmlNodePtr root = xmlDocGetRootElement(document_.get());
  bool coversDocument = false;
  for (xmlNodePtr reference = signedInfo->children; reference != nullptr; reference = reference->next) {
    if (!isDsig(reference, "Reference")) continue;
    const xmlNode* target = referenceTarget(reference);
    if (target == root && target != nullptr) {
      coversDocument = true;
    } else if (target == nullptr || !isInside(target, signature_)) {
      bool present = false;
      const std::string uri = attribute(reference, "URI", &present);
      return refuse("XmlSignatureVerification.verify: reference '%s' is not allowed.", present ? uri.c_str() : "(none)");
    }
    const int status = checkTransforms(reference);
    if (status != 0) return status;
  }
  if (!coversDocument) return refuse("XmlSignatureVerification.verify: no reference covers the whole document.");
  return 0;
}

int XmlSignatureVerification::checkTransforms(xmlNodePtr reference) {
  for (xmlNodePtr transforms = reference->children; transforms != nullptr; transforms = transforms->next) {
    if (!isDsig(transforms, "Transforms")) continue;
    for (xmlNodePtr transform = transforms->children; transform != nullptr; transform = transform->next) {
      if (transform->type != XML_ELEMENT_NODE) continue;
      const std::string algorithm = attribute(transform, "Algorithm");
      if (!isDsig(transform, "Transform") || !isAllowedTransform(BAD_CAST algorithm.c_str()))
        return refuse("XmlSignatureVerification.verify: transform '%s' is not allowed.", algorithm.c_str());
    }
  }
  return 0;
}

// The prefixes an exclusive C14N transform treats as inclusive: the PrefixList of its
// InclusiveNamespaces, which xmlsec reads only as the transform's first element child.
static std::set<std::string> inclusivePrefixes(xmlNodePtr transform) {
  std::set<std::string> prefixes;
  xmlNodePtr child = xmlSecGetNextElementNode(transform->children);
  if (child == nullptr || !xmlSecCheckNodeName(child, xmlSecNodeInclusiveNamespaces, xmlSecNsExcC14N)) return prefixes;
  const std::string list = attribute(child, reinterpret_cast<const char*>(xmlSecAttrPrefixList));
  std::istringstream words(list);
  for (std::string word; words >> word;) prefixes.insert(word);
  return prefixes;
}

namespace {

bool namedWith(const xmlNs* ns, const std::string& prefix) {
  return ns != nullptr && ns->prefix != nullptr && prefix == reinterpret_cast<const char*>(ns->prefix);
}

// Whether the element's own name or one of its attributes is written with the prefix: exclusive
// C14N then signs the prefix's binding at that element.
bool namesWith(const xmlNode* element, const std::string& prefix) {
  if (namedWith(element->ns, prefix)) return true;
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next)
    if (namedWith(attribute->ns, prefix)) return true;
  return false;
}

bool sameNamespace(const xmlNs* a, const xmlNs* b) {
  return a != nullptr && b != nullptr && a->href != nullptr && b->href != nullptr && xmlStrEqual(a->href, b->href);
}

// Walks the descendants of element that are named with the prefix (an element's name or an
// attribute's): false when one of them binds it otherwise than element does. found tells whether
// there was any.
bool descendantsBindAlike(const xmlNode* element, const std::string& prefix, const xmlNs* binding, bool& found) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (namedWith(child->ns, prefix)) {
      found = true;
      if (!sameNamespace(binding, child->ns)) return false;
    }
    for (const xmlAttr* attribute = child->properties; attribute != nullptr; attribute = attribute->next) {
      if (!namedWith(attribute->ns, prefix)) continue;
      found = true;
      if (!sameNamespace(binding, attribute->ns)) return false;
    }
    if (!descendantsBindAlike(child, prefix, binding, found)) return false;
  }
  return true;
}

}  // namespace

int XmlSignatureVerification::checkManifestNamespaces(const std::vector<PrefixInValue>& values) {
  if (signature_ == nullptr) return refuse("XmlSignatureVerification.verify: no signature selected.");
  xmlNodePtr signedInfo = xmlSecGetNextElementNode(signature_->children);
  const xmlNode* root = xmlDocGetRootElement(document_.get());
  // For each reference that covers the document, the PrefixList of each of its exclusive C14N
  // transforms: a prefix is fixed everywhere when one reference names it in all of its lists.
  std::vector<std::vector<std::set<std::string>>> references;
  for (xmlNodePtr reference = signedInfo->children; reference != nullptr; reference = reference->next) {
    // A reference inside the signature (XAdES signed properties) holds nothing the loader reads.
    if (!isDsig(reference, "Reference") || referenceTarget(reference) != root) continue;
    std::vector<std::set<std::string>> exclusive;
    for (xmlNodePtr transforms = reference->children; transforms != nullptr; transforms = transforms->next) {
      if (!isDsig(transforms, "Transforms")) continue;
      for (xmlNodePtr transform = transforms->children; transform != nullptr; transform = transform->next) {
        if (transform->type != XML_ELEMENT_NODE) continue;
        const std::string algorithm = attribute(transform, "Algorithm");
        if (!isManifestTransform(algorithm))
          return refuse("XmlSignatureVerification.verify: transform '%s' is not allowed.", algorithm.c_str());
        if (isExclusiveC14N(algorithm)) exclusive.push_back(inclusivePrefixes(transform));
      }
    }
    references.push_back(std::move(exclusive));
  }
  auto fixedEverywhere = [&](const std::string& prefix) {
    for (const auto& lists : references) {
      bool named = true;
      for (const auto& list : lists) named = named && list.count(prefix) != 0;
      if (named) return true;
    }
    return false;
  };
  for (const PrefixInValue& value : values) {
    if (fixedEverywhere(value.prefix) || namesWith(value.element, value.prefix)) continue;
    const xmlNs* binding =
        xmlSearchNs(document_.get(), const_cast<xmlNodePtr>(value.element), BAD_CAST value.prefix.c_str());
    bool found = false;
    const bool alike = descendantsBindAlike(value.element, value.prefix, binding, found);
    if (!alike || (!found && value.readUnderAnotherBinding))
      return refuse("verifyManifestSignature: the signature does not cover the namespace of '%s'.",
                    value.prefix.c_str());
  }
  return 0;
}

namespace {

void collectCertificates(xmlNodePtr node, std::vector<xmlNodePtr>& found) {
  for (xmlNodePtr child = node; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (isDsig(child, "X509Certificate")) found.push_back(child);
    collectCertificates(child->children, found);
  }
}

// The PEM armour of an X509Certificate element's base64 text, white space removed; empty when
// the element holds no text.
std::string certificatePem(xmlNodePtr element) {
  if (element->children == nullptr || element->children->content == nullptr) return std::string();
  std::string body;
  for (const xmlChar* p = element->children->content; *p != '\0'; ++p)
    if (*p != '\n' && *p != '\r' && *p != '\t' && *p != ' ') body += static_cast<char>(*p);
  if (body.empty()) return std::string();
  return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";
}

}  // namespace

// X509Data puts no order on its certificates: the signer is the first that issued none of the
// others, which is also the certificate xmlsec takes the key from. A certificate that does not
// parse issued none (xmlsec then refuses the KeyInfo anyway); when every one issued another
// (certificates that name each other), the first is taken and xmlsec finds no key to verify with.
// The others are only carried: the chain check finds the signer's issuers on its own.
CertificatePtr decodeKeyInfoCertificate(const std::string& pem) {
  CertificatePtr certificate(nullptr, X509_free);
  if (pem.size() > static_cast<size_t>(INT_MAX)) return certificate;
  const auto* text = reinterpret_cast<const unsigned char*>(pem.data());
  certificate.reset(findParsedCertificate(text, pem.size(), false));
  if (!certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    certificate.reset(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (certificate) keepParsedCertificate(text, pem.size(), certificate.get(), false);
  }
  return certificate;
}

bool XmlSignatureVerification::readSignatureCerticate(std::string& pem) {
  if (!document_ || signature_ == nullptr) return false;
  xmlNodePtr keyInfo = xmlSecFindChild(signature_, xmlSecNodeKeyInfo, xmlSecDSigNs);
  if (keyInfo == nullptr) return false;
  std::vector<xmlNodePtr> elements;
  collectCertificates(keyInfo->children, elements);
  std::vector<std::string> pems;
  std::vector<CertificatePtr> certificates;
  for (xmlNodePtr element : elements) {
    std::string text = certificatePem(element);
    if (text.empty()) continue;
    certificates.push_back(decodeKeyInfoCertificate(text));
    pems.push_back(std::move(text));
  }
  auto issuedAnother = [&certificates](size_t index) {
    X509* issuer = certificates[index].get();
    if (issuer == nullptr) return false;
    for (size_t other = 0; other < certificates.size(); ++other)
      if (other != index && certificates[other] &&
          X509_NAME_cmp(X509_get_subject_name(issuer), X509_get_issuer_name(certificates[other].get())) == 0)
        return true;
    return false;
  };
  if (pems.empty()) return false;
  size_t signer = 0;
  while (signer < pems.size() && issuedAnother(signer)) ++signer;
  pem = pems[signer < pems.size() ? signer : 0];
  return true;
}

int XmlSignatureVerification::loadCertificate(const unsigned char* data, int length) {
  static const char pemBegin[] = "-----BEGIN CERTIFICATE-----";
  const int beginLength = static_cast<int>(sizeof(pemBegin) - 1);
  // 26 bytes or less have no format xmlsec reads. Other bytes are read by xmlsec when the keys
  // manager for them is made; a pooled manager for the same bytes has read them already.
  if (!initialized_ || data == nullptr || length < beginLength) {
    if (log_ != nullptr)
      log_->addError(InvalidSignature, "XmlSignatureVerification.loadCertificate: unable to load certificat");
    return InvalidSignature;
  }
  const int format =
      std::memcmp(data, pemBegin, beginLength) == 0 ? xmlSecKeyDataFormatPem : xmlSecKeyDataFormatDer;
  // A manager taken for the previous list no longer matches: back to the pool under that list.
  releaseKeysManager(trustedCertificates_, keysManager_);
  keysManager_ = nullptr;
  trustedCertificates_.push_back(TrustedCertificate{format, std::vector<unsigned char>(data, data + length)});
  return 0;
}

int XmlSignatureVerification::loadCertificate(std::vector<unsigned char>& data) {
  if (data.size() > static_cast<size_t>(INT_MAX)) return loadCertificate(nullptr, 0);
  return loadCertificate(data.data(), static_cast<int>(data.size()));
}

int XmlSignatureVerification::verify() {
  signingCertificate_.clear();
  if (!initialized_) {
    if (log_ != nullptr) log_->addError(InternalError, "XmlSignatureVerification.verify internal error");
    return InternalError;
  }
  if (signature_ == nullptr) {
    if (log_ != nullptr)
      log_->addErrorFormat(InvalidSignature, "XmlSignatureVerification.verify: unable to find '%s' node.",
                           reinterpret_cast<const char*>(xmlSecDSigNs));
    return InvalidSignature;
  }
  // Taken only now that there is a signature to verify.
  if (keysManager_ == nullptr) {
    KeysManagerFailure failure = KeysManagerFailure::None;
    keysManager_ = acquireKeysManager(trustedCertificates_, &failure);
    if (keysManager_ == nullptr) {
      if (failure == KeysManagerFailure::CertificateNotLoaded) {
        if (log_ != nullptr)
          log_->addError(InvalidSignature, "XmlSignatureVerification.loadCertificate: unable to load certificat");
        return InvalidSignature;
      }
      if (log_ != nullptr)
        log_->addError(InternalError, failure == KeysManagerFailure::NotCreated
                                          ? "XmlSignatureVerification.load: failed to create keys manager."
                                          : "XmlSignatureVerification.load: failed to initialize keys manager.");
      return InternalError;
    }
  }
  std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> context(xmlSecDSigCtxCreate(keysManager_),
                                                                     xmlSecDSigCtxDestroy);
  if (!context) {
    if (log_ != nullptr)
      log_->addError(InvalidSignature, "XmlSignatureVerification.verify: unable to create xmlsec context.");
    return InvalidSignature;
  }
  // Same-document references only, the allowed transforms and digests, keys from X.509 data.
  context->enabledReferenceUris =
      static_cast<xmlSecTransformUriType>(xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
  context->transformCtx.enabledUris = context->enabledReferenceUris;
  bool configured = true;
  for (xmlSecTransformId id : allowedTransforms())
    configured = configured && xmlSecDSigCtxEnableReferenceTransform(context.get(), id) == 0;
  for (xmlSecTransformId id : allowedDigests())
    configured = configured && xmlSecDSigCtxEnableReferenceTransform(context.get(), id) == 0;
  configured =
      configured && xmlSecPtrListAdd(&context->keyInfoReadCtx.enabledKeyData,
                                     const_cast<void*>(static_cast<const void*>(xmlSecOpenSSLKeyDataX509Id))) == 0;
  context->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
  // The key of the KeyInfo certificate, whatever its chain: the caller's chain check decides
  // trust once the signature has verified.
  context->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
  if (!configured) {
    if (log_ != nullptr) log_->addError(InternalError, "XmlSignatureVerification.verify internal error");
    return InternalError;
  }

  if (xmlSecDSigCtxVerify(context.get(), signature_) < 0 || context->status != xmlSecDSigStatusSucceeded) {
    if (log_ != nullptr) log_->addError(InvalidSignature, "XmlSignatureVerification.load: Invalid XML signature.");
    return InvalidSignature;
  }
  xmlSecKeyDataPtr x509 =
      context->signKey != nullptr ? xmlSecKeyGetData(context->signKey, xmlSecOpenSSLKeyDataX509Id) : nullptr;
  X509* certificate = x509 != nullptr ? xmlSecOpenSSLKeyDataX509GetKeyCert(x509) : nullptr;
  unsigned char* der = nullptr;
  const int length = certificate != nullptr ? i2d_X509(certificate, &der) : -1;
  if (length > 0) signingCertificate_.assign(der, der + length);
  OPENSSL_free(der);
  return 0;
}

}  // namespace korvTavroCpp
