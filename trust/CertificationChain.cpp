// Placeholder: the chain builder is being written; every check fails closed.
#include "trust/CertificationChain.h"

#include "core/Tavro.h"

namespace korvTavroCpp {

const CertificatsUriRow certificats_uri_database[6] = {};
const CertificatsUriRow certificats_uri_old_database[2] = {};

CertificationChain::CertificationChain(Tavro& seal) : seal_(seal), log_(seal.getLog()) {}
void CertificationChain::clear() { certificates_.clear(); verifiedCrls_.clear(); period_ = {}; }
void CertificationChain::setRevocationInfoValidityPeriod(const Iso22376::Period& period) { period_ = period; }
void CertificationChain::loadCertificatsUri(const char*, const char*) {}
void CertificationChain::loadCertificatsOldUri(const char*, const char*) {}
void CertificationChain::loadCertificatData(const char*, const std::vector<unsigned char>&) {}
void CertificationChain::loadCertificatData(const char*, const std::string&) {}
const CertificationChain::CertificatsUriItem* CertificationChain::findInCertificatDb(const char*, bool) const { return nullptr; }
int CertificationChain::checkCertificationChain(const unsigned char*, unsigned long, bool, bool) { return -8016; }
int CertificationChain::checkCertificationChain(std::vector<std::vector<unsigned char>>&, bool) { return -8016; }
int CertificationChain::check() { return -8016; }
int CertificationChain::dowloadNextCertificate(Certificate&) { return -8016; }
int CertificationChain::dowloadCrl(Certificate&, Crl&, bool) { return -8016; }
bool CertificationChain::getOldestRevocationDate(Iso22376::DateTime&) { return false; }
int CertificationChain::getExternalResource(ResourceCallbackArgs& args) { return seal_.getExternalResource(args); }
void CertificationChain::setRequireDirectoryAnchor(bool required) { requireDirectoryAnchor_ = required; }
int CertificationChain::checkDirectoryAnchor() { return -8016; }
int CertificationChain::findCertificate(const std::vector<unsigned char>&) const { return -1; }
bool CertificationChain::getRevocationDate(int, Iso22376::DateTime&) const { return false; }
bool CertificationChain::isRevoked() const { return false; }
int CertificationChain::getCertificateListSize() const { return 0; }
Certificate CertificationChain::getCertificate(int) const { return Certificate(); }
bool CertificationChain::getCertificateData(int, std::vector<unsigned char>&) const { return false; }
int CertificationChain::checkTimes(int, const Iso22376::DateTime&, Iso22376::DateTime*) const { return 0; }
std::string CertificationChain::getIssuerCN(int) const { return {}; }
std::string CertificationChain::getIssuerDN(int) const { return {}; }
std::string CertificationChain::getIssuerC(int) const { return {}; }
std::string CertificationChain::getIssuerO(int) const { return {}; }
std::string CertificationChain::getIssuerOU(int) const { return {}; }
std::string CertificationChain::getSubjectCN(int) const { return {}; }
std::string CertificationChain::getSubjectDN(int) const { return {}; }
std::string CertificationChain::getSubjectC(int) const { return {}; }
std::string CertificationChain::getSubjectO(int) const { return {}; }
std::string CertificationChain::getSubjectOU(int) const { return {}; }
bool CertificationChain::getNotBefore(int, Iso22376::DateTime*) const { return false; }
bool CertificationChain::getNotAfter(int, Iso22376::DateTime*) const { return false; }
std::vector<unsigned char> CertificationChain::getSerialNumber(int) const { return {}; }
std::string CertificationChain::getSerialNumber(int, char) const { return {}; }
std::string CertificationChain::getSignatureAlgorithmOid(int) const { return {}; }
int CertificationChain::getVersion(int) const { return 0; }
std::vector<unsigned char> CertificationChain::getPublicKey(int) const { return {}; }
uint32_t CertificationChain::getKeyUsages(int) const { return 0; }
int CertificationChain::getUsageListSize(int) const { return 0; }
bool CertificationChain::getUsageUUID(int, int, std::vector<unsigned char>&) const { return false; }
int CertificationChain::computeSignatureSize(int) const { return 0; }
bool CertificationChain::getPoliciesOid(std::vector<std::string>&) const { return false; }
int CertificationChain::getExtensionsCount() const { return 0; }
bool CertificationChain::getExtension(int, CertificateExtension*) const { return false; }
int CertificationChain::verifySignature(std::vector<unsigned char>&, const unsigned char*, int, int, bool) { return -1; }

void setCaDirectoryOverride(const CaDirectory&) {}
void resetCaDirectoryOverride() {}
CaDirectory caDirectory() { return {}; }
void loadBuiltInDirectory(CertificationChain&) {}

}  // namespace korvTavroCpp
