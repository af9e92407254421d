// The 2D-Doc ways to the signing certificate: French seals through the national 2D-Doc TSL,
// Tunisian seals through the certificate folder on the trust network's host, whose CA
// certificate is trusted as its https address serves it (or as a pin requires).
#include <algorithm>
#include <cctype>
#include <ctime>

#include "core/Tavro.h"
#include "trust/Download.h"
#include "trust/Certificate.h"
#include "trust/CertificationChain.h"
#include "trust/ListRefresh.h"
#include "trust/SealSignaturePaths.h"
#include "trust/SignatureVerification.h"
#include "trust/VdsExtension.h"

namespace korvTavroCpp {

const char* const french2dDocTslUrl = "https://ants.gouv.fr/2D-DOC/V1/PRD/01_TSL/tsl_signed.xml";

const std::string& tunisianCertificateFolder() {
  static const std::string folder = [] {
    const std::string address = defaultTunisianCaAddress;
    return address.substr(0, address.rfind('/') + 1);
  }();
  return folder;
}

namespace sealsig {

namespace {

// The signer certificate's chain, checked with the directory as it stands; the chain must hold
// the CA certificate the path trusts.
ChainOutcome checkSignerChain(PathInput& in, std::vector<unsigned char>& signer, const std::string& address,
                              const std::vector<unsigned char>& caDer) {
  in.chain.clear();
  int status = in.chain.checkCertificationChain(signer.data(), signer.size(), in.skipCrlFreshness, false, address);
  SignatureVerification::updateCertificateInfos(in.seal, in.chain);
  return judgeChain(in, status, caDer);
}

// Reads the national list's bytes into the seal's TSL reader; 0 or the parse's code (-8011 for
// anything that is not a list, well-formed or not).
int readNationalList(Tavro& seal, const std::vector<unsigned char>& list) {
  seal.tsl.setLog(seal.getLog());
  seal.tsl.load(list.data(), static_cast<int>(list.size()));
  return seal.tsl.parse();
}

// The national list's XML Signature. The CA directory does not hold the national list's
// authority: its signer's chain may end at any verified root (logged as a warning).
int checkNationalList(Tavro& seal, const std::vector<unsigned char>& list, bool skipCrlFreshness,
                      const SignedDocumentRules& rules) {
  std::string text(list.begin(), list.end());
  return SignatureVerification::verifyGovernanceDocument(seal, nullptr, text, skipCrlFreshness, false, rules);
}

// The national list could not be fetched, or its answer is not a TSL: the seal's signer cannot be
// looked up.
PathOutcome nationalListNotRead(PathInput& in, int status, bool answered) {
  std::string text;
  if (answered) {
    Iso22376::format(text, "the answer at '%s' is not a TSL", french2dDocTslUrl);
  } else {
    Iso22376::format(text, "the national 2D-Doc trust list '%s' could not be read (error %d)", french2dDocTslUrl,
                     status);
  }
  return couldNotRun(in, status, text + ", so the seal's signature is not checked.");
}

}  // namespace

PathOutcome frenchPath(PathInput& in) {
  Tavro& seal = in.seal;
  Log* log = seal.getLog();

  // The national list is the seal's trust list whatever address the caller set.
  seal.setResolvedTslUrl(french2dDocTslUrl);
  std::vector<unsigned char> list;
  int status = fetch(seal, ResourceType::Tsl, french2dDocTslUrl, list);
  if (status != Success) return nationalListNotRead(in, status, false);
  status = readNationalList(seal, list);
  if (status != Success) return nationalListNotRead(in, status, true);

  if (in.verifyGovernance) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // A list past its next update is fetched once more; the refresh takes its place only once
    // proven later, its check then the list's.
    bool proven = false;
    if (seal.tsl.readNextUpdate().needsRefetch(*log, "SignatureVerification.verify", french2dDocTslUrl, now)) {
      ListRefresh refresh(seal, "SignatureVerification.verify", french2dDocTslUrl, "TSL");
      refresh.fetch = [&seal](std::vector<unsigned char>& bytes) {
        return fetch(seal, ResourceType::Tsl, french2dDocTslUrl, bytes, true);
      };
      refresh.read = [&seal](const std::vector<unsigned char>& bytes, ListEdition& edition) {
        if (readNationalList(seal, bytes) != Success) return false;
        edition = seal.tsl.readEdition();
        return true;
      };
      refresh.check = [&seal, &in](const std::vector<unsigned char>& bytes, SignedDocumentRules& rules) {
        return checkNationalList(seal, bytes, in.skipCrlFreshness, rules);
      };
      std::vector<unsigned char> refreshed;
      proven = refresh.take(list, seal.tsl.readEdition(), refreshed);
      if (proven) list.swap(refreshed);
      // The reader holds the list that is judged.
      readNationalList(seal, list);
    }
    // A list past its next update or closed is refused like one whose signature fails.
    std::string stale;
    const bool fresh =
        seal.tsl.readNextUpdate().check(*log, "verifyTslSignature", now, french2dDocTslUrl, &stale) == Success;
    if (!fresh) seal.note(Check::TslGovernance, Judgement::Fault, stale);
    bool unavailable = false;
    std::string notHad;
    if (fresh && proven) {
      status = Success;
    } else if (fresh) {
      SignedDocumentRules rules;
      rules.unavailable = &unavailable;
      rules.notHad = &notHad;
      status = checkNationalList(seal, list, in.skipCrlFreshness, rules);
    }
    if (fresh && status == Success) {
      seal.note(Check::TslGovernance, Judgement::Passed);
    } else {
      // Any failure (no signature, a signer that cannot be had) fails the list, as for the ISO
      // lists; nothing it names is used: no signer, issuer or CRL is fetched for the seal. A
      // signer's document that could not be had leaves the list's check not run, never failed.
      if (fresh && status != InvalidCertificationChain && status != InvalidSignature)
        log->addError(status, "SignatureVerification.verify: XML signature verification error");
      seal.setGovernanceUnavailable(fresh && unavailable, notHad);
      return PathOutcome::end(
          seal.refuseFailedList(Check::TslGovernance, french2dDocTslUrl, seal.governanceUnavailable()));
    }
  }

  std::string uri;
  std::string pem;
  status = seal.tsl.findCerticateUri(in.caReference.c_str(), percentEncode(in.certificateId).c_str(), uri, pem,
                                     false);
  if (status != Success) return signerNotListed(in, status);

  log->addInfoFormat("Certificate AC: %s, ID: %s.", in.caReference.c_str(), in.certificateId.c_str());
  std::vector<unsigned char> caDer;
  putCaIntoDirectory(in.chain, pem, in.caReference, caDer);

  std::vector<unsigned char> signer;
  status = fetch(seal, ResourceType::Certificate, uri, signer);
  if (status != Success) return signerNotFetched(in, status, uri);
  const ChainOutcome chain = checkSignerChain(in, signer, uri, caDer);
  if (!chain.signerProven) return PathOutcome::end(chain.status);

  // Outside its certificate's validity the seal is not valid and its chain is not taken; the
  // signer's key is proven all the same, so the seal's signature is still checked.
  std::string text;
  if (validityAtSigning(in, text) != 0) {
    logNotValidAtSigning(seal, text);
    seal.note(Check::CertificationChain, Judgement::NotValid, text);
  } else {
    seal.note(Check::NotExpired, Judgement::Passed);
  }

  const int size = twoDDocSignatureSize(in);
  if (chain.status == Success) seal.note(Check::CertificationChain, Judgement::Passed);
  return PathOutcome::proceed(size, false, true);
}

namespace {

bool sameDigest(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// text: the message after its code location.
PathOutcome tunisianFailure(PathInput& in, const std::string& text, Judgement outcome = Judgement::Fault) {
  return PathOutcome::end(
      in.seal.logNote(InvalidCertificationChain, Check::CertificationChain, outcome, "verifyTunisian2dDoc", text));
}

}  // namespace

PathOutcome tunisianPath(PathInput& in) {
  Tavro& seal = in.seal;
  Log* log = seal.getLog();
  log->addInfoFormat("Certificate AC: %s, ID: %s.", in.caReference.c_str(), in.certificateId.c_str());

  // The CA certificate is trusted as answered for its https address (the network, or the
  // callback's own store), optionally pinned by its SHA-256.
  const CaDirectory directory = caDirectory();
  if (!directory.tunisianCaPinError.empty()) return tunisianFailure(in, directory.tunisianCaPinError);
  const std::string& address = directory.tunisianCaAddress;
  if (!isHttpsAddress(address)) {
    return tunisianFailure(in, "the Tunisian CA address '" + printableAddress(address) +
                                   "' is not an https address.");
  }
  std::vector<unsigned char> caBytes;
  int status = fetch(seal, ResourceType::Certificate, address, caBytes);
  if (status != Success) return signerNotFetched(in, status, address);
  const std::string caText(caBytes.begin(), caBytes.end());
  Certificate ca;
  if (!ca.load(caText)) {
    // An answer that is no certificate (an HTML page, garbage) is a document not had; a
    // certificate that loads and does not match its pin is the fault.
    return tunisianFailure(in,
                           "the Tunisian CA certificate '" + printableAddress(address) +
                               "' could not be had: the answer is not a certificate (" + ca.getLastErrorString() +
                               "), so the seal's signature is not checked.",
                           Judgement::CouldNotRun);
  }
  const std::string& pin = directory.tunisianCaSha256;
  if (pin.empty()) {
    log->addWarning("verifyTunisian2dDoc: the Tunisian CA is trusted as served by its https address, without a pin.");
  } else if (!sameDigest(ca.computeSha256(), pin)) {
    return tunisianFailure(in, "the Tunisian CA certificate (SHA-256 " + ca.computeSha256() +
                                   ") does not match the pin " + printableAddress(pin) + ".");
  }
  std::vector<unsigned char> caDer;
  if (!putCaIntoDirectory(in.chain, caText, in.caReference, caDer)) {
    return tunisianFailure(in, "the Tunisian CA certificate does not load.");
  }

  // The signers' certificates are in the CA certificate's folder.
  const std::string folder = address.substr(0, address.rfind('/') + 1);
  std::vector<unsigned char> signer;
  const std::string signerAddress = folder + percentEncode(in.certificateId) + ".pem";
  status = fetch(seal, ResourceType::Certificate, signerAddress, signer);
  if (status != Success) return signerNotFetched(in, status, signerAddress);
  const ChainOutcome chain = checkSignerChain(in, signer, signerAddress, caDer);
  if (!chain.signerProven) return PathOutcome::end(chain.status);

  const int size = twoDDocSignatureSize(in);
  if (chain.status == Success) seal.note(Check::CertificationChain, Judgement::Passed);
  return PathOutcome::proceed(size, true);
}

}  // namespace sealsig
}  // namespace korvTavroCpp
