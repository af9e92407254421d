// The seal signature check: one path per seal kind finds the signing certificate and checks its
// chain (SignatureVerificationIso.cpp, SignatureVerification2dDoc.cpp), then the common steps
// here check the signing date against the certificate and its revocation, and the signature.
#include "trust/SignatureVerification.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>

#include "core/CertificateExtension.h"
#include "core/SigningWindow.h"
#include "core/Tavro.h"
#include "core/Utils.h"
#include "iso22376/Utils.h"
#include "trust/Certificate.h"
#include "trust/CertificationChain.h"
#include "trust/Download.h"
#include "trust/SealSignaturePaths.h"

namespace korvTavroCpp {

namespace sealsig {

int fetch(Tavro& seal, ResourceType type, const std::string& address, std::vector<unsigned char>& bytes,
          bool requiresUpdate) {
  ResourceCallbackArgs args(type);
  args.setUri(address);
  args.setRequiresUpdate(requiresUpdate);
  args.convertUriToResourceName();
  const char* typeName = args.getResourceTypeAsString();
  seal.getLog()->addInfoFormat("%s (%s, '%s', '%s')", "SignatureVerification.verify: get external resource",
                               typeName != nullptr ? typeName : "", args.resourceName.c_str(), address.c_str());
  const int status = seal.getExternalResource(args);
  if (status == Success) bytes.swap(args.outputData);
  return status;
}

std::string percentEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

bool putCaIntoDirectory(CertificationChain& chain, const std::string& certificate, const std::string& fallbackName,
                        std::vector<unsigned char>& der) {
  Certificate ca;
  if (!ca.load(certificate) || !ca.getData(der)) return false;
  const std::string name = ca.getSubjectCN();
  chain.loadCertificatData(name.empty() ? fallbackName.c_str() : name.c_str(), certificate);
  return true;
}

int refuseChain(PathInput& in, int status) {
  const CertificationChain::Failure& failure = in.chain.failure();
  std::string message = failure.message;
  if (message.empty()) Iso22376::format(message, "the certification chain of '%s' did not verify.", in.certificateId.c_str());
  in.seal.note(Check::CertificationChain, failure.unavailable ? Judgement::CouldNotRun : Judgement::Fault, message);
  // A key compromise, wherever the chain read it, is also why the seal is not valid.
  if (failure.compromise) in.seal.note(Check::NotExpired, Judgement::NotValid, message);
  return status;
}

int refuseChain(PathInput& in, int code, const std::string& text) {
  return in.seal.logNote(code, Check::CertificationChain, Judgement::Fault, "SignatureVerification.verify", text);
}

PathOutcome couldNotRun(PathInput& in, int status, const std::string& text) {
  in.seal.logNote(status, Check::CertificationChain, Judgement::CouldNotRun, "SignatureVerification.verify", text);
  return PathOutcome::end(status);
}

PathOutcome signerNotListed(PathInput& in, int status) {
  // A list whose check passed decides which authorities are trusted: one it does not name is not.
  if (status == NoCertificateFound && in.verifyGovernance &&
      in.seal.findings.of(Check::TslGovernance).outcome == Judgement::Passed) {
    return PathOutcome::end(refuseChain(in, status,
                                        "the verified trust list names no authority '" + in.caReference +
                                            "', so the seal's signer is not trusted."));
  }
  return couldNotRun(in, status,
                     "the trust list names no certificate '" + in.certificateId + "' of the authority '" +
                         in.caReference + "', so the seal's signature is not checked.");
}

PathOutcome signerNotFetched(PathInput& in, int status, const std::string& address) {
  std::string text;
  return couldNotRun(in, status,
                     Iso22376::format(text, "the certificate '%s' could not be fetched (error %d), so the seal's "
                                            "signature is not checked.",
                                      printableAddress(address).c_str(), status));
}

int checkAnchor(PathInput& in, const std::vector<unsigned char>& caDer) {
  const int anchor = caDer.empty() ? -1 : in.chain.findCertificate(caDer);
  if (anchor < 0) {
    return refuseChain(in, InvalidCertificationChain,
                       "the certification chain of '" + in.certificateId +
                           "' does not hold the trust list's CA certificate.");
  }
  // The path up to that CA certificate, as it stood when the seal was signed (now for a seal
  // that gives no signing date).
  const DateTime* signedAt = in.seal.getSignatureDate();
  int status = signedAt->isDateValid() ? in.chain.validatePath(anchor, *signedAt) : in.chain.validatePath(anchor);
  if (status != Success) return refuseChain(in, status);
  // The seal states its own signing time: a compromised key could give any.
  status = in.chain.refuseCompromisedKeys();
  if (status != Success) {
    refuseChain(in, status);
    // The refusal is also the reason the seal is not valid.
    in.seal.note(Check::NotExpired, Judgement::NotValid, in.chain.failure().message);
  }
  return status;
}

namespace {

// For a signing date that is a whole day, the span of UTC it stands for, as a sentence to add.
std::string signingDayNote(Tavro& seal) {
  const SigningWindow window = SigningWindow::ofSeal(seal);
  if (window.isInstant()) return std::string();
  return " The signing date is " + window.describe() + ".";
}

}  // namespace

int validityAtSigning(PathInput& in, std::string& text) {
  DateTime notBefore;
  DateTime notAfter;
  if (!in.chain.getNotBefore(0, &notBefore) || !in.chain.getNotAfter(0, &notAfter)) return 0;
  const DateTime& signedAt = *in.seal.getSignatureDate();
  if (!signedAt.isDateValid()) {
    text = "the seal gives no signing date, so the validity of its certificate when it signed cannot be checked.";
    return -1;
  }
  // Valid at signing when the validity meets the signing window (a 2D-Doc date is a whole day).
  const SigningWindow window = SigningWindow::ofSeal(in.seal);
  const int position = convertDate2SecondFromRef(notBefore) > window.last   ? -1
                       : convertDate2SecondFromRef(notAfter) < window.first ? 1
                                                                            : 0;
  if (position == 0) return 0;
  std::string signedText;
  std::string boundText;
  Iso22376::format(text,
                   position < 0 ? "VDS signature date is %s but certificate 'Not Before' date is %s."
                                : "VDS signature date is %s but certificate 'Not After' date is %s.",
                   signedAt.toCString(signedText), (position < 0 ? notBefore : notAfter).toCString(boundText));
  text += signingDayNote(in.seal);
  return position;
}

int logNotValidAtSigning(Tavro& seal, const std::string& text) {
  return seal.logNote(SigningCertificateExpired, Check::NotExpired, Judgement::NotValid, "SignatureVerification.verify",
                      text, "vdsNotExpired = 0");
}

int twoDDocSignatureSize(PathInput& in) {
  const int size = in.signatureLength != 0 ? in.signatureLength : in.chain.computeSignatureSize(0);
  in.seal.getLog()->addInfoFormat("SignatureVerification.verify(101): signature size is %d bytes", size);
  in.seal.expectedSignatureSize = size;
  return size;
}

}  // namespace sealsig

namespace {

// Names of the key-usage bits in the order the certificate information lists them.
struct KeyUsageName {
  uint32_t flag;
  const char* name;
};
const KeyUsageName kKeyUsageNames[] = {
    {KU_DIGITAL_SIGNATURE, "digitalSignature"}, {KU_NON_REPUDIATION, "nonRepudiation"},
    {KU_KEY_ENCIPHERMENT, "keyEncipherment"},   {KU_DATA_ENCIPHERMENT, "dataEncipherment"},
    {KU_KEY_AGREEMENT, "keyAgreement"},         {KU_KEY_CERT_SIGN, "keyCertSign"},
    {KU_CRL_SIGN, "cRLSign"},                   {KU_ENCIPHER_ONLY, "encipherOnly"},
    {KU_DECIPHER_ONLY, "decipherOnly"},
};

// A seal dated ahead of now would stretch its validity period at will and have its chain judged
// at a date no CRL speaks for. An ISO header gives a time of day (ten minutes of clock skew are
// allowed); a 2D-Doc date is a day of the issuer's local time, after tomorrow's UTC date in no
// time zone. A seal without a signing date is not judged. True with the message when ahead.
bool signedAfterNow(Tavro& seal, std::string& message) {
  const DateTime& signedAt = *seal.getSignatureDate();
  if (!signedAt.isDateValid()) return false;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Iso22376::DateTime nowAt;
  nowAt.convertSecondsFromRef(now);
  Iso22376::DateTime shownSigned = signedAt;
  bool ahead = false;
  if (seal.is2dDoc()) {
    Iso22376::DateTime tomorrow;
    tomorrow.convertSecondsFromRef(now + 24 * 3600);
    ahead = Iso22376::convertDate2Days(signedAt, tomorrow) > 0;
    // Both written as days.
    shownSigned = Iso22376::DateTime(signedAt.year, signedAt.month, signedAt.day);
    nowAt = Iso22376::DateTime(nowAt.year, nowAt.month, nowAt.day);
  } else {
    ahead = convertDate2SecondFromRef(signedAt) > now + 10 * 60;
  }
  if (!ahead) return false;
  std::string signedText;
  std::string nowText;
  Iso22376::format(message, "the seal's signing time %s is later than now (%s).",
                   shownSigned.toCString(signedText), nowAt.toCString(nowText));
  return true;
}

// Validity (unless the path judged it) and revocation at the signing date: the dates' finding
// (the signing time against now is judged apart, SignatureVerification::judgeSigningTime).
void judgeDates(sealsig::PathInput& in, bool validityJudged) {
  Tavro& seal = in.seal;
  Log* log = seal.getLog();

  std::string message;
  if (validityJudged) {
    // Noted by the path.
  } else if (sealsig::validityAtSigning(in, message) == 0) {
    seal.note(Check::NotExpired, Judgement::Passed);
  } else {
    sealsig::logNotValidAtSigning(seal, message);
  }

  // Revocation against the signing time (a compromised key was refused with the chain): from
  // the invalidity date when the entry gives an earlier one, in force at its own instant (a
  // revocation dated at the signing time counts, as a hold does); one after it is told. A 2D-Doc
  // date is a whole day: a revocation before that day's end may precede the signature, so it
  // counts. A seal that gives no signing date cannot show that it was signed before a
  // revocation: it is judged now.
  const DateTime& signedAt = *seal.getSignatureDate();
  const bool dated = signedAt.isDateValid();
  const SigningWindow window = SigningWindow::ofSeal(seal);
  bool revokedBefore = false;
  Iso22376::DateTime earliest;
  for (int index = 0; index < in.chain.getCertificateListSize(); ++index) {
    Crl::Revocation revocation;
    if (!in.chain.getRevocation(index, revocation)) continue;
    const Iso22376::DateTime effective = revocation.effectiveDate();
    if (convertDate2SecondFromRef(effective) <= window.last) {
      if (!revokedBefore || effective < earliest) earliest = effective;
      revokedBefore = true;
    } else {
      log->addWarningFormat(
          "SignatureVerification.verify: '%s' was revoked on %s (reason %s), after the seal's signing time %s; the "
          "seal keeps its result.",
          in.chain.getSubjectDN(index).c_str(), revocation.date.toString().c_str(),
          Crl::reasonName(revocation.reason), dated ? window.describe().c_str() : "(now: the seal gives none)");
    }
  }
  if (revokedBefore) {
    std::string signedText;
    std::string revokedText;
    if (dated) {
      Iso22376::format(message, "VDS signature date is %s but certificate revocation date is %s.",
                       signedAt.toCString(signedText), earliest.toCString(revokedText));
      message += sealsig::signingDayNote(seal);
    } else {
      Iso22376::format(message,
                       "the seal gives no signing date, so it cannot show that it was signed before its certificate's "
                       "revocation on %s.",
                       earliest.toCString(revokedText));
    }
    sealsig::logNotValidAtSigning(seal, message);
  }
}

// Steps common to every path: the dates (judgeDates), digest, signature.
int verifyDateAndSignature(sealsig::PathInput& in, const unsigned char* data, int dataLength,
                           const unsigned char* signature, const sealsig::PathOutcome& path) {
  Tavro& seal = in.seal;
  Log* log = seal.getLog();
  judgeDates(in, path.validityJudged);

  log->addInfoFormat("SignatureVerification.verify: use hashing algorithm %s",
                     get_hash_function_str(path.signatureSize).c_str());
  std::vector<unsigned char> digest;
  if (seal.is2dDoc()) {
    SignatureVerification::computeMessageDigest(data, dataLength, path.signatureSize, digest, 0);
  } else {
    // The signed digest is H(header || H(message)).
    const int headerLength = std::min(std::max(seal.header.headerLength, 0), dataLength);
    SignatureVerification::computeMessageDigest(data + headerLength, dataLength - headerLength, path.signatureSize,
                                                digest, headerLength);
    std::copy(data, data + headerLength, digest.begin());
    std::vector<unsigned char> signedDigest;
    SignatureVerification::computeMessageDigest(digest.data(), static_cast<int>(digest.size()), path.signatureSize,
                                                signedDigest, 0);
    digest.swap(signedDigest);
  }

  const int verified =
      in.chain.verifySignature(digest, signature, path.signatureSize, in.signatureLength, path.signatureIsDer);
  if (verified != 0) {
    std::string text;
    return seal.logNote(InvalidSignature, Check::SealSignature, Judgement::Fault, "SignatureVerification.verify",
                        Iso22376::format(text, "signature verification error (internal error code -0x%04X).",
                                         static_cast<unsigned>(verified)));
  }
  seal.note(Check::SealSignature, Judgement::Passed);
  return Success;
}

}  // namespace

namespace sealsig {

ChainOutcome judgeChain(PathInput& in, int chainStatus, const std::vector<unsigned char>& caDer) {
  if (chainStatus == Success || in.chain.onlyCrlsMissing()) {
    const int anchored = checkAnchor(in, caDer);
    if (anchored != Success) return ChainOutcome{anchored, false};
    if (chainStatus == Success) return ChainOutcome{Success, true};
  } else {
    // A fault of the chain decides. An issuer that could not be had leaves the path to judge up
    // to the trust list's CA certificate when that is in hand; without it nothing more can be
    // judged, and nothing above a missing certificate is held against the seal.
    if (!in.chain.failure().unavailable || caDer.empty() || !in.chain.containsCertificate(caDer))
      return ChainOutcome{refuseChain(in, chainStatus), false};
    const int anchored = checkAnchor(in, caDer);
    if (anchored != Success) return ChainOutcome{anchored, false};
  }
  // Nothing proven against the chain, but a document could not be had: the chain could not run.
  // The signer's certificate is proven up to the trust list's CA, so the seal's signature and
  // dates are still judged; that the dates fit is not told of a chain that could not run.
  in.seal.note(Check::NotExpired, Judgement::CouldNotRun);
  return ChainOutcome{refuseChain(in, chainStatus), true};
}

}  // namespace sealsig

int SignatureVerification::verify(Tavro& seal, VerificationResult* result, const unsigned char* data, int dataLength,
                                  const unsigned char* signature, int signatureLength, bool verifyGovernance,
                                  bool skipCrlFreshness) {
  const int status =
      _verify(seal, result, data, dataLength, signature, signatureLength, verifyGovernance, skipCrlFreshness);
  return status == InternalError ? InternalError : Success;
}

int SignatureVerification::_verify(Tavro& seal, VerificationResult* result, const unsigned char* data,
                                   int dataLength, const unsigned char* signature, int signatureLength,
                                   bool verifyGovernance, bool skipCrlFreshness) {
  if (data == nullptr || dataLength < 0 || signatureLength < 0 || (signature == nullptr && signatureLength > 0)) {
    return seal.getLog()->addError(InvalidParameter, "SignatureVerification.verify: invalid signed data.");
  }

  const char* caReference = seal.getCertificateAuthorityReference();
  const char* certificateId = seal.getCertificateIdentifier();
  const std::string country = seal.is2dDoc() && seal.getDocumentIssuingCountry() != nullptr
                                  ? seal.getDocumentIssuingCountry()
                                  : std::string();
  if (seal.isPublishedTestSeal()) {
    seal.getLog()->addInfo("SignatureVerification.verify: skip because 2d-doc FR00 certificate AC");
    return Success;
  }

  CertificationChain chain(seal);
  loadBuiltInDirectory(chain);
  sealsig::PathInput in{seal,
                        chain,
                        caReference != nullptr ? caReference : "",
                        certificateId != nullptr ? certificateId : "",
                        signatureLength,
                        verifyGovernance,
                        skipCrlFreshness};

  sealsig::PathOutcome path;
  if (!seal.is2dDoc()) {
    path = sealsig::isoPath(in);
  } else if (country == "FR") {
    path = sealsig::frenchPath(in);
  } else if (country == "TN") {
    path = sealsig::tunisianPath(in);
  } else {
    return seal.getLog()->addErrorFormat(UnsupportedDocumentIssuingCountry,
                                         "SignatureVerification.verify: unsupported document issuing country '%s'.",
                                         country.c_str());
  }
  const int status = path.goOn ? verifyDateAndSignature(in, data, dataLength, signature, path) : path.status;
  // From the seal alone, whatever the path could check.
  judgeSigningTime(seal);
  if (result != nullptr) *result = seal.verificationResult;
  return status;
}

void SignatureVerification::judgeSigningTime(Tavro& seal) {
  std::string message;
  if (!signedAfterNow(seal, message)) return;
  seal.logNote(TavroExpired, Check::NotExpired, Judgement::NotValid, "SignatureVerification.verify", message);
}

const EVP_MD* SignatureVerification::get_hash_function(int signatureSize) {
  return hashFunctionForSignatureSize(signatureSize);
}

int SignatureVerification::computeMessageDigest(const unsigned char* data, int length, int signatureSize,
                                                std::vector<unsigned char>& out, int offset) {
  const EVP_MD* md = get_hash_function(signatureSize);
  const int size = EVP_MD_get_size(md);
  if (offset < 0) offset = 0;
  out.resize(static_cast<size_t>(offset) + static_cast<size_t>(size));
  unsigned int written = 0;
  static const unsigned char none = 0;
  if (EVP_Digest(length > 0 && data != nullptr ? data : &none, length > 0 && data != nullptr ? length : 0,
                 out.data() + offset, &written, md, nullptr) != 1) {
    std::fill(out.begin() + offset, out.end(), 0);
  }
  return 1;
}

int SignatureVerification::updateCertificateInfos(Tavro& seal, CertificationChain& chain) {
  CertificateInformation* info = seal.certificateInformation;
  if (info == nullptr) return InvalidParameter;

  info->issuerCommonName = chain.getIssuerCN(0);
  info->issuerDistinguishedName = chain.getIssuerDN(0);
  info->issuerCountry = chain.getIssuerC(0);
  info->issuerOrganization = chain.getIssuerO(0);
  info->issuerOrganizationalUnit = chain.getIssuerOU(0);
  info->subjectCommonName = chain.getSubjectCN(0);
  info->subjectDistinguishedName = chain.getSubjectDN(0);
  info->subjectCountry = chain.getSubjectC(0);
  info->subjectOrganization = chain.getSubjectO(0);
  info->subjectOrganizationalUnit = chain.getSubjectOU(0);

  *info->notBefore = DateTime();
  *info->notAfter = DateTime();
  chain.getNotBefore(0, info->notBefore);
  chain.getNotAfter(0, info->notAfter);

  const std::vector<unsigned char> serial = chain.getSerialNumber(0);
  if (!serial.empty()) info->setSerialNumber(serial);
  std::vector<unsigned char> data;
  chain.getCertificateData(0, data);
  info->setData(data.data(), static_cast<int>(data.size()));
  info->setSignatureAlgorithmOid(chain.getSignatureAlgorithmOid(0));
  info->setVersion(chain.getVersion(0));
  info->setPublicKey(chain.getPublicKey(0));

  info->clearKeyUsages();
  const uint32_t usages = chain.getKeyUsages(0);
  for (const KeyUsageName& usage : kKeyUsageNames) {
    if ((usages & usage.flag) != 0) info->addKeyUsage(usage.name);
  }

  info->clearPolicies();
  std::vector<std::string> policies;
  chain.getPoliciesOid(policies);
  for (const std::string& policy : policies) info->addPolicies(policy.c_str());

  info->clearCertificateExtensionList();
  for (int i = 0; i < chain.getExtensionsCount(); ++i) {
    auto* extension = new CertificateExtension();
    chain.getExtension(i, extension);
    info->addCertificateExtension(extension);
  }

  if (chain.getCertificateListSize() == 0) return InvalidCertificationChain;
  const char* usageId = seal.manifest != nullptr && !seal.manifest->authorizedUsageId.empty()
                            ? seal.manifest->authorizedUsageId.c_str()
                            : kDefaultAuthorizedUsageId;
  Certificate signer = chain.getCertificate(0);
  // Loading already read the default extension; only what this reading adds is the extension's.
  const int before = signer.getUsageListSize();
  if (!signer.decodAuthorizedUsageExtension(usageId)) return BadInputManifest;
  std::vector<std::vector<unsigned char>> values;
  for (int i = before; i < signer.getUsageListSize(); ++i) values.push_back(signer.getUsageUUID(i));
  info->setAuthorizedUsageList(values);
  return Success;
}

}  // namespace korvTavroCpp
