// The CA directory of a certification chain: the built-in rows, the internal replacement that
// tests use, look-ups by common name and the check that a chain ends at a directory certificate.
#include "trust/CertificationChain.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "core/Tavro.h"
#include "iso22376/StatusCodes.h"

namespace korvTavroCpp {

const CertificatsUriRow certificats_uri_database[6] = {
    {"KORV Root CA G3", "https://pki.korvtavro.org/certs/korv-root-ca-g3.pem"},
    {"Korv Root CA G2", "https://pki.korvtavro.org/certs/korv-root-ca-g2.pem"},
    {"Notarius Certificate Authority 3", "https://pki.notarius.com/certs/notarius-ca-3.crt"},
    {"Notarius Root Certificate Authority", "https://pki.notarius.com/certs/notarius-root-ca.crt"},
    {"Certinomis - Corporate CA G5", "https://www.certinomis.com/publi/cer/AC_Corporate_G5.cer"},
    {"Certinomis - Root CA G4", "https://www.certinomis.com/publi/cer/AC_Racine_G4.cer"},
};

const CertificatsUriRow certificats_uri_old_database[2] = {
    {"Notarius Certificate Authority 3", "https://pki.notarius.com/certs/notarius-ca-3-2014.crt"},
    {"Notarius Root Certificate Authority", "https://pki.notarius.com/certs/notarius-root-ca-2014.crt"},
};

const char* const defaultTunisianCaAddress = "https://trust.korvtavro.org/tn01/TN01.pem";

namespace {

const char* const tunisianPinVariable = "KORVTAVRO_TN_CA_SHA256";

struct EnvironmentPin {
  std::string pin;
  std::string error;
};

// The pin of the environment, read once. A variable that is set but is not 64 hexadecimal
// digits is an error, never "no pin": a mistyped pin must not turn pinning off.
const EnvironmentPin& environmentPin() {
  static const EnvironmentPin pin = [] {
    EnvironmentPin read;
    const char* value = std::getenv(tunisianPinVariable);
    if (value == nullptr) return read;
    const std::string text = value;
    const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (hex) {
      read.pin = text;
    } else {
      read.error = std::string("the environment variable ") + tunisianPinVariable +
                   " is set but is not 64 hexadecimal digits; no Tunisian signature is verified.";
    }
    return read;
  }();
  return pin;
}

std::mutex overrideMutex;
bool overrideSet = false;
CaDirectory overrideDirectory;
// The digest of the directory in use, once computed, and the number of changes of the override,
// so that a digest computed while the directory changed is not kept.
std::string directoryDigest;
unsigned long directoryChanges = 0;

}  // namespace

void setCaDirectoryOverride(const CaDirectory& directory) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  overrideDirectory = directory;
  overrideSet = true;
  directoryDigest.clear();
  ++directoryChanges;
}

void resetCaDirectoryOverride() {
  std::lock_guard<std::mutex> lock(overrideMutex);
  overrideDirectory = CaDirectory();
  overrideSet = false;
  directoryDigest.clear();
  ++directoryChanges;
}

CaDirectory caDirectory() {
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (overrideSet) return overrideDirectory;
  }
  CaDirectory directory;
  for (const CertificatsUriRow& row : certificats_uri_database) directory.current.emplace_back(row.name, row.address);
  for (const CertificatsUriRow& row : certificats_uri_old_database) directory.old.emplace_back(row.name, row.address);
  const EnvironmentPin& pin = environmentPin();
  directory.tunisianCaSha256 = pin.pin;
  directory.tunisianCaPinError = pin.error;
  return directory;
}

std::string caDirectoryDigest() {
  unsigned long changes = 0;
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (!directoryDigest.empty()) return directoryDigest;
    changes = directoryChanges;
  }
  const CaDirectory directory = caDirectory();
  std::string rows;
  for (const auto* list : {&directory.current, &directory.old}) {
    rows += list == &directory.current ? "current" : "old";
    for (const auto& item : *list) {
      // Lengths first, so that no two directories join into the same text.
      rows += "|" + std::to_string(item.name.size()) + ":" + item.name + (item.isUri ? "u" : "d") +
              std::to_string(item.uriOrData.size()) + ":" + item.uriOrData;
    }
  }
  const std::string digest = computeSha256(rows);
  std::lock_guard<std::mutex> lock(overrideMutex);
  if (changes == directoryChanges) directoryDigest = digest;
  return digest;
}

void loadBuiltInDirectory(CertificationChain& chain) {
  const CaDirectory directory = caDirectory();
  for (const auto& item : directory.current) {
    if (item.isUri)
      chain.loadCertificatsUri(item.name.c_str(), item.uriOrData.c_str());
    else
      chain.loadCertificatData(item.name.c_str(), item.uriOrData);
  }
  for (const auto& item : directory.old) {
    if (item.isUri) chain.loadCertificatsOldUri(item.name.c_str(), item.uriOrData.c_str());
  }
}

// ---- Directory entries

void CertificationChain::loadCertificatsUri(const char* name, const char* address) {
  if (name == nullptr) return;
  directory_[name] = CertificatsUriItem(name, address ? address : "");
}

void CertificationChain::loadCertificatsOldUri(const char* name, const char* address) {
  if (name == nullptr) return;
  oldDirectory_[name] = CertificatsUriItem(name, address ? address : "");
}

void CertificationChain::loadCertificatData(const char* name, const std::vector<unsigned char>& data) {
  if (name == nullptr) return;
  directory_[name] = CertificatsUriItem(name, data);
}

void CertificationChain::loadCertificatData(const char* name, const std::string& data) {
  if (name == nullptr) return;
  directory_[name] = CertificatsUriItem(name, data, false);
}

const CertificationChain::CertificatsUriItem* CertificationChain::findInCertificatDb(const char* name,
                                                                                      bool old) const {
  if (name == nullptr) return nullptr;
  if (old) {
    auto it = oldDirectory_.find(name);
    if (it != oldDirectory_.end()) return &it->second;
  }
  auto it = directory_.find(name);
  return it == directory_.end() ? nullptr : &it->second;
}

bool CertificationChain::directoryCertificate(const CertificatsUriItem& entry, Certificate& out, bool* fetchFailed) {
  if (!entry.isUri) return out.load(entry.uriOrData);
  std::vector<unsigned char> bytes;
  if (fetch("CertificationChain: get directory certificate", ResourceType::Certificate, entry.uriOrData, false,
            bytes) != 0) {
    if (fetchFailed != nullptr) *fetchFailed = true;
    return false;
  }
  // An answer that is no certificate is one that could not be had.
  if (!out.load(bytes)) {
    if (fetchFailed != nullptr) *fetchFailed = true;
    return false;
  }
  out.setLink(entry.uriOrData);
  return true;
}

// ---- Anchoring

void CertificationChain::setRequireDirectoryAnchor(bool required) { requireDirectoryAnchor_ = required; }

int CertificationChain::checkDirectoryAnchor() {
  if (certificates_.empty()) {
    return fail(Iso22376::Status::InvalidCertificationChain, "checkDirectoryAnchor: empty certification chain.");
  }
  const Certificate& top = certificates_.back();
  std::vector<unsigned char> topDer;
  top.getData(topDer);
  const std::string name = top.getSubjectCN();
  // The current entry of that name, then an earlier certificate of the same authority.
  const CertificatsUriItem* entries[2] = {findInCertificatDb(name.c_str(), false), nullptr};
  auto old = oldDirectory_.find(name);
  if (old != oldDirectory_.end()) entries[1] = &old->second;
  // Only a directory certificate that could be had can tell the root is not ours.
  bool compared = false;
  std::string notHad;  // the address of the first directory certificate that could not be had
  for (const CertificatsUriItem* entry : entries) {
    if (entry == nullptr) continue;
    Certificate candidate(log_);
    std::vector<unsigned char> der;
    bool fetchFailed = false;
    const bool loaded = directoryCertificate(*entry, candidate, &fetchFailed);
    if (loaded && candidate.getData(der) && der == topDer) return 0;
    if (fetchFailed && notHad.empty()) notHad = entry->uriOrData;  // only an address fails to be had
    compared = compared || loaded;
  }
  if (!notHad.empty() && !compared) {
    return failFormat(Iso22376::Status::InvalidCertificationChain, true,
                      "checkCertificationChain: the CA directory's certificate for '%s' at '%s' could not be had.",
                      top.getSubjectDN().c_str(), notHad.c_str());
  }
  return failFormat(Iso22376::Status::InvalidCertificationChain, false,
                    "checkCertificationChain: root '%s' is not a certificate of the CA directory.",
                    top.getSubjectDN().c_str());
}

int CertificationChain::findCertificate(const std::vector<unsigned char>& der) const {
  std::vector<unsigned char> own;
  for (size_t i = 0; i < certificates_.size(); ++i) {
    if (certificates_[i].getData(own) && own == der) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace korvTavroCpp
