// The ISO 22376 / XP Z42-105 way to the signing certificate: the seal's TSL names the
// authority, its CA certificate and the folder of its signer certificates.
#include <cstdio>

#include "core/Tavro.h"
#include "trust/Certificate.h"
#include "trust/CertificationChain.h"
#include "trust/SealSignaturePaths.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {
namespace sealsig {

namespace {

std::string serialText(const std::vector<unsigned char>& serial) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < serial.size(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : ":%02X", serial[i]);
    text += byte;
  }
  return text;
}

// A fault of the TSL's CA certificate: logged as an error and kept as the seal's finding.
void refuseCaCertificate(PathInput& in, const std::string& text) {
  in.seal.logNote(InvalidCertificationChain, Check::CaCertificate, Judgement::Fault, "SignatureVerification.verify", text);
}

// Whether the TSL's CA certificate is a root, from the list alone, and with compare (the chain
// built up to its root) whether it is the root that the chain ends at, by DER; notes the CA
// certificate's finding (none when only the list's part ran and found nothing) and never stops
// the check.
void checkCaCertificate(PathInput& in, const std::string& pem, bool compare) {
  Log* log = in.seal.getLog();
  Certificate ca(log);
  std::vector<unsigned char> caDer;
  if (!ca.load(pem) || !ca.getData(caDer)) {
    refuseCaCertificate(in, "TSL embedded certificate parsing error (" + ca.getLastErrorString() + ").");
    return;
  }
  if (!ca.isRoot()) {
    refuseCaCertificate(in, "TSL embedded certificate is not a root certificate.");
    return;
  }
  if (!compare) return;
  const int last = in.chain.getCertificateListSize() - 1;
  const std::string tslName = ca.getIssuerCN();
  const std::string chainName = in.chain.getIssuerCN(last);
  if (tslName != chainName) {
    refuseCaCertificate(in, "Wrong issuer name for TSL embedded certificate ('" + tslName + "' expected but '" +
                                chainName + "' found).");
    return;
  }
  log->addInfoFormat("SignatureVerification.verify: Issuer name for TSL embedded certificate is '%s'.",
                     tslName.c_str());
  std::vector<unsigned char> rootDer;
  if (in.chain.getCertificateData(last, rootDer) && rootDer == caDer) {
    in.seal.note(Check::CaCertificate, Judgement::Passed);
    return;
  }
  // A name and a serial number can be copied; only the certificate itself identifies the root.
  const std::vector<unsigned char> tslSerial = ca.getSerialNumber();
  const std::vector<unsigned char> chainSerial = in.chain.getSerialNumber(last);
  if (tslSerial != chainSerial) {
    refuseCaCertificate(in, "Wrong serial number for TSL embedded certificate ('" + serialText(tslSerial) +
                                "' expected but '" + serialText(chainSerial) + "' found).");
  } else {
    refuseCaCertificate(in, "TSL embedded certificate '" + tslName + "' is not the root certificate of the chain.");
  }
}

}  // namespace

PathOutcome isoPath(PathInput& in) {
  Tavro& seal = in.seal;
  Log* log = seal.getLog();

  std::string uri;
  std::string pem;
  int status = seal.tsl.findCerticateUri(in.caReference.c_str(), percentEncode(in.certificateId).c_str(), uri, pem,
                                         true);
  if (status != Success) return signerNotListed(in, status);

  std::vector<unsigned char> caDer;
  putCaIntoDirectory(in.chain, pem, in.caReference, caDer);

  std::vector<unsigned char> signer;
  status = fetch(seal, ResourceType::Certificate, uri, signer);
  if (status != Success) {
    const PathOutcome notFetched = signerNotFetched(in, status, uri);
    checkCaCertificate(in, pem, false);
    return notFetched;
  }

  if (seal.manifest != nullptr) in.chain.setRevocationInfoValidityPeriod(seal.manifest->revocationInfoValidityPeriod);
  status = in.chain.checkCertificationChain(signer.data(), signer.size(), in.skipCrlFreshness, false, uri);
  SignatureVerification::updateCertificateInfos(seal, in.chain);
  const bool wholePath = status == Success || in.chain.onlyCrlsMissing();

  // The chain's finding first: it names what decides. The CA certificate's own check always
  // runs; it is compared with the chain's root only when the chain reached one.
  const ChainOutcome chain = judgeChain(in, status, caDer);
  checkCaCertificate(in, pem, wholePath);
  if (!chain.signerProven) return PathOutcome::end(chain.status);

  const int size = in.chain.computeSignatureSize(0);
  log->addInfoFormat("SignatureVerification.verify(105): signature size is %d bytes", size);
  if (size == 0) {
    refuseChain(in, InvalidCertificationChain, "signature size is wrong !");
    return PathOutcome::end(Success);
  }
  seal.expectedSignatureSize = size;
  if (chain.status == Success) seal.note(Check::CertificationChain, Judgement::Passed);
  return PathOutcome::proceed(size, false);
}

}  // namespace sealsig
}  // namespace korvTavroCpp
