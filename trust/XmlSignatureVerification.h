// XML Signature verification of trust lists and manifests, over xmlsec1.
//
// Hardening decisions, stated here where a reader looks first:
// - The document is parsed without network access, and a document with a document type
//   declaration is refused: entities, defaulted attributes and declared IDs would let the
//   signature check and the list readers see different documents in the same bytes.
// - The signature is the document's only ds:Signature and a child of its root. Each of its
//   references is "" or a same-document "#id"; at least one covers the whole document (""
//   or the root's Id); any other may only point inside this signature (XAdES SignedProperties).
//   Transforms: enveloped signature, C14N 1.0 / 1.1 / exclusive (with or without comments),
//   XPath Filter 2.0, XPath, base64. Nothing is ever fetched (no http, ftp or file URI).
// - Keys come only from X.509 certificates (no KeyValue, no retrieval methods). The signature is
//   verified in one pass with the key of its KeyInfo certificate (the one that issued none of the
//   others there, in whatever order they come), xmlsec verifying no certificate
//   (XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS): trust is the caller's chain check, made
//   only after the signature verified, so that a document whose signature fails makes nothing
//   be fetched. The certificate whose key verified the signature is handed out so that the
//   caller can require it to be the one it checked the chain of.
// - A manifest's loader reads prefixes inside attribute values (type="ext:Name"). Exclusive C14N
//   signs a prefix's binding only where the prefix is named in its PrefixList or used in an
//   element or attribute name: checkManifestNamespaces refuses a manifest whose loader would read
//   such a value under a binding the signature leaves open.
#pragma once

#include <libxml/tree.h>
#include <openssl/x509.h>
#include <xmlsec/keysmngr.h>

#include <memory>
#include <string>
#include <vector>

#include "trust/KeysManagerPool.h"
#include "trust/XmlSecLib.h"

namespace korvTavroCpp {

struct PrefixInValue;

using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The certificate of a KeyInfo certificate's PEM text; null when it reads as none. The same
// KeyInfo is met by every verification of a document: each text is decoded once per process
// (decoding a public key is costly).
CertificatePtr decodeKeyInfoCertificate(const std::string& pem);

class XmlSignatureVerification {
 public:
  explicit XmlSignatureVerification(Iso22376::Log* log);
  ~XmlSignatureVerification();
  XmlSignatureVerification(const XmlSignatureVerification&) = delete;
  XmlSignatureVerification& operator=(const XmlSignatureVerification&) = delete;

  // Parses the bytes; 0, or -8017 for bytes that are no acceptable XML document.
  int loadXml(const char* data, int length);
  // Starts a new set of trusted certificates; 0. The keys manager is taken at verify.
  int init();
  // Gives the keys manager back to the pool and forgets the trusted certificates.
  void dispose();
  // Picks the signature to verify and checks where it is and what it references: 0, -8027
  // when the document holds no signature, else -8017 (logged).
  int selectSignature();
  // The signer certificate of the selected signature's KeyInfo as PEM: the first, in KeyInfo
  // order, whose subject is the issuer of no other KeyInfo certificate; false when none.
  bool readSignatureCerticate(std::string& pem);
  // For a manifest, after selectSignature: every reference that covers the document uses only
  // the enveloped-signature and C14N transforms (an XPath filter can drop namespace nodes). A
  // value's prefix is fixed where it stands when such a reference has no exclusive C14N transform
  // or names the prefix in each one's InclusiveNamespaces PrefixList (SignedInfo's
  // CanonicalizationMethod does not count), or when the value's element uses the prefix in its
  // own name or an attribute's. Otherwise the binding there must be the one of every descendant
  // element or attribute named with the prefix (those bindings are signed); with no such
  // descendant, a value read under another binding is refused. 0, else -8017 logged.
  int checkManifestNamespaces(const std::vector<PrefixInValue>& values);
  // The parsed document; null before a successful loadXml.
  const xmlDoc* document() const { return document_.get(); }
  // Adds one certificate (PEM or DER) to the keys manager's store; 0 or -8017 (also before
  // init). The verification itself verifies no certificate.
  int loadCertificate(const unsigned char* data, int length);
  int loadCertificate(std::vector<unsigned char>& data);
  // Verifies the selected signature with the key of its KeyInfo certificate; 0, -8017 or -8007
  // (no init, or no keys manager could be made).
  int verify();
  // DER of the certificate whose key verified the signature; empty before a successful verify.
  const std::vector<unsigned char>& getSigningCertificate() const { return signingCertificate_; }

  // Process-wide start and stop of xmlsec1; the seal object counts its users.
  static int initXmlSecLib(Iso22376::Log* log) { return korvTavroCpp::initXmlSecLib(log); }
  static int shutdownXmlSecLib() { return korvTavroCpp::shutdownXmlSecLib(); }

 private:
  const xmlNode* referenceTarget(xmlNodePtr reference) const;
  int checkReferences(xmlNodePtr signedInfo);
  int checkTransforms(xmlNodePtr reference);
  int refuse(const char* format, const char* value = nullptr);

  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document_;
  xmlSecKeysMngrPtr keysManager_ = nullptr;
  Iso22376::Log* log_;
  xmlNodePtr signature_ = nullptr;
  std::vector<unsigned char> signingCertificate_;
  bool initialized_ = false;
  TrustedCertificates trustedCertificates_;
};

}  // namespace korvTavroCpp
