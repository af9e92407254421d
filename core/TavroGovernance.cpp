// Governance checks of the trust-list walk: the signatures of the LoTL, the TSL and the manifest.
#include "core/Tavro.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

struct GovernanceDocument {
  const char* checkMessage;
  const char* okMessage;
  const char* wrongMessage;
  const char* chainMessage;
};

const GovernanceDocument lotlDocument{"verify %s: check LoTL signature.", "  >> LoTL signature is ok.",
                                      "  >> LoTL signature is wrong.", "  >> Invalid certification chain for LoTL."};
const GovernanceDocument tslDocument{"verify %s: check TSL signature.", "  >> TSL signature is ok.",
                                     "  >> TSL signature is wrong.", "  >> Invalid certification chain for TSL."};
const GovernanceDocument manifestDocument{"verify %s: check manifest signature.", "  >> Manifest signature is ok.",
                                          "  >> Manifest signature is wrong.",
                                          "  >> Invalid certification chain for Manifest."};

}  // namespace

int Tavro::verifyXmlSignature(const char* address, std::string& text) {
  int status = SignatureVerification::verifyXmlSignature(*this, text, skipCrlFreshness_);
  if (status == NoSignatureFound) {
    status = SignatureVerification::verifyCades(*this, address, text, skipCrlFreshness_);
    if (status == NoSignatureFound) log->addError(NoSignatureFound, "verifyXmlSignature: no signature found in XML.");
  }
  return status;
}

// One governance check: every check that ran and did not verify fails its document and the
// governance as a whole, and no later check can undo a failure.
static int checkGovernance(Tavro& seal, const GovernanceDocument& document, const char* address, std::string& text,
                           const char* formatName, int32_t& value) {
  Log* log = seal.getLog();
  log->addInfoFormat(document.checkMessage, formatName);
  const int status = seal.verifyXmlSignature(address != nullptr ? address : "", text);
  if (status == Success) {
    value = 1;
    log->addInfo(document.okMessage);
  } else {
    value = 0;
    if (status == InvalidSignature) log->addError(InvalidSignature, document.wrongMessage);
    if (status == InvalidCertificationChain) log->addError(InvalidCertificationChain, document.chainMessage);
  }
  int32_t& governance = seal.verificationResult.governanceValid;
  governance = (value == 1 && governance != 0) ? 1 : 0;
  return value;
}

int Tavro::verifyLotlSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName) {
  return checkGovernance(*this, lotlDocument, address, list.source, formatName, verificationResult.lotlGovernanceValid);
}

int Tavro::verifyTslSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName) {
  return checkGovernance(*this, tslDocument, address, list.source, formatName, verificationResult.tslGovernanceValid);
}

int Tavro::verifyManifestSignature(const char* formatName) {
  return checkGovernance(*this, manifestDocument, manifestUrl().c_str(), manifest->manifestXmlSrc, formatName,
                         verificationResult.manifestGovernanceValid);
}

int Tavro::pkcs7Verify(std::vector<unsigned char>& signature, std::vector<unsigned char>& data) {
  return SignatureVerification::verifyDetached(*this, signature, data, skipCrlFreshness_);
}

int Tavro::decryptField(const char*) { return FunctionNotImplemented; }

}  // namespace korvTavroCpp
