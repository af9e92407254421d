// The signature checks of a seal: the seal signature with its certificate chain, and the XML
// Signature or detached CAdES signature of the trust lists and the manifest.
#pragma once

#include <libxml/tree.h>
#include <openssl/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/VerificationResult.h"

namespace korvTavroCpp {

class Tavro;
class CertificationChain;

// A prefix that the reader of a signed document resolves inside an attribute value (the "ext" of a
// manifest's type="ext:Name"), in scope at the element that holds the value.
struct PrefixInValue {
  const xmlNode* element = nullptr;
  std::string prefix;
  // Under the binding in scope at element the reader passes over a value that it reads under
  // another binding: when the signature does not fix that binding, the document is refused.
  bool readUnderAnotherBinding = false;
};

// What a governance check asks of a signed document beyond a valid signature whose signer's
// chain verifies.
struct SignedDocumentRules {
  // For a document whose reader interprets prefixes inside attribute values (a manifest): those
  // prefixes, read from the document's root. Its XML Signature must then fix what the reader
  // makes of them (see XmlSignatureVerification::checkManifestNamespaces).
  std::vector<PrefixInValue> (*valuePrefixes)(const xmlNode* root) = nullptr;
  // Called with the DER of the certificate whose key verified the signature, before anything of
  // its chain is fetched: 0 goes on, any other code ends the check with it.
  std::function<int(const std::vector<unsigned char>& signer)> acceptSigner;
  // What acceptSigner accepts, as text (the digests of the certificates it names): part of the
  // key under which a successful check is kept for reuse.
  std::string signerRule;
  // SHA-256 of the document's bytes (the content of a detached signature) when the caller has it
  // already; computed when empty.
  std::string textDigest;
  // The signer's path of an earlier successful check of the same document under the same rules
  // (see GovernanceReuse.h): a path built now that is byte-identical to it is not validated as a
  // whole again. Null: none.
  const std::vector<std::string>* validatedPath = nullptr;
  // Filled by a check that succeeds: its signer's path (CertificationChain::keepPath).
  std::vector<std::string>* keep = nullptr;
  // Set by a check that fails: true when it failed only because a certificate or CRL of the
  // signer's chain could not be fetched.
  bool* unavailable = nullptr;
  // Set with unavailable: what was not had, naming its address (the document's own detached
  // signature, or a certificate or CRL of its signer's chain).
  std::string* notHad = nullptr;
  // The document is the refresh of a list past its next update: its detached signature is asked
  // for past every cache, with it.
  bool refresh = false;
};

class SignatureVerification {
 public:
  SignatureVerification() = delete;

  // The seal signature over data. -8007 for an internal failure, else 0: the outcome is in
  // the seal's findings and the log; result (may be null) receives the seal's record.
  static int verify(Tavro& seal, VerificationResult* result, const unsigned char* data, int dataLength,
                    const unsigned char* signature, int signatureLength, bool verifyGovernance,
                    bool skipCrlFreshness);
  // The check itself: 0, or the code of the step that ended it.
  static int _verify(Tavro& seal, VerificationResult* result, const unsigned char* data, int dataLength,
                     const unsigned char* signature, int signatureLength, bool verifyGovernance,
                     bool skipCrlFreshness);
  // The seal's own signing time against now, judged from the seal alone: a seal dated ahead of
  // now (beyond the clock allowance) is not valid, with the reason logged. Runs at the end of
  // every seal signature check, and on its own where that check does not run.
  static void judgeSigningTime(Tavro& seal);
  // The digest a raw signature of that size is made over: SHA-224 for 48 to 63 bytes, SHA-256
  // for 64 to 131 bytes, SHA-512 otherwise.
  static const EVP_MD* get_hash_function(int signatureSize);
  // out becomes its first offset bytes (kept, or zero where it grew) followed by the digest of
  // the data that get_hash_function picks for signatureSize; returns 1.
  static int computeMessageDigest(const unsigned char* data, int length, int signatureSize,
                                  std::vector<unsigned char>& out, int offset);
  // Describes the chain's first certificate in the seal's certificate information; 0, -8016
  // for an empty chain, -8012 when the manifest's authorized-usage extension is not readable.
  static int updateCertificateInfos(Tavro& seal, CertificationChain& chain);

  // The check of a governance document: its enveloped XML Signature, else (with an address) the
  // detached CAdES signature published beside it. For a document whose check succeeded before
  // for the same bytes under the same rules, the signature pass and the whole-path validation
  // of a byte-identical signer's path are not done again; everything else is (see
  // GovernanceReuse.h). 0 or the check's code.
  static int verifyGovernanceDocument(Tavro& seal, const char* address, std::string& text, bool skipCrlFreshness,
                                      bool requireDirectoryAnchor, const SignedDocumentRules& rules);

  // The enveloped XML Signature of a document: 0 valid, -8017 wrong, -8016 untrusted chain,
  // -8027 no signature, -8007 internal failure.
  static int verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness);
  // The same; without requireDirectoryAnchor the signer's chain may end at any verified root
  // (logged as a warning), for a list whose authority the CA directory does not hold.
  static int verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness, bool requireDirectoryAnchor);
  // The same under the rules of a governance check.
  static int verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness, bool requireDirectoryAnchor,
                                const SignedDocumentRules& rules);

  // Fetches the detached signature published beside the document at address ("pkcs7.p7s"): 0,
  // -8031 (not logged) when the address has no extension to replace, or the fetch's code. With
  // refresh, past every cache.
  static int fetchDetachedSignature(Tavro& seal, const char* address, std::vector<unsigned char>& signature,
                                    bool refresh = false);

  // The detached CAdES signature published beside the document at address ("pkcs7.p7s").
  static int verifyCades(Tavro& seal, const char* address, std::string& document, bool skipCrlFreshness);
  static int verifyCades(Tavro& seal, const char* address, std::string& document, bool skipCrlFreshness,
                         const SignedDocumentRules& rules);

  // A detached PKCS#7 signature over content whose signer must chain to a trusted authority,
  // as for a published document: 0 valid, -8017 wrong, -8016 untrusted chain.
  static int verifyDetached(Tavro& seal, const std::vector<unsigned char>& signature,
                            const std::vector<unsigned char>& content, bool skipCrlFreshness);

  // The chain of the first certificate (the signer), built like any other: issuers from its
  // authority information access or the CA directory, CRLs, top certificate from the directory.
  // The other certificates are not trusted. 0 or the chain's code.
  static int verifyCertificationChain(Tavro& seal, std::vector<std::vector<unsigned char>>& certificates,
                                      bool skipCrlFreshness);
};

// The French national 2D-Doc trust list, the trust list of every French 2D-Doc seal.
extern const char* const french2dDocTslUrl;
// The folder of the Tunisian CA certificate (TN01.pem) and signer certificates (ID.pem).
const std::string& tunisianCertificateFolder();

}  // namespace korvTavroCpp
