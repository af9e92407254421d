/*
 * Implements the trust-list look-ups. Each public call goes through handOut: the call without a
 * buffer clears the log and the kept URL, then runs the look-up to build url_, and the call with a
 * buffer copies url_ out. lookUpTsl parses a LoTL and records whether it was one.
 * lookUpManifestBase parses a TSL for its manifest resource address.
 */
#include "capi/Lotl.h"

#include "core/Utils.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"

namespace korvTavroCpp {

Lotl::Lotl() : log_(new Log()) {}

Lotl::~Lotl() { log_->decrementReferenceCount(); }

int Lotl::getLog(korvTavroLog* out) const { return storeSharedObject(out, log_); }

int Lotl::getIsTsl(bool* out) const { return getCodegenApiValue(out, isTsl_); }

int Lotl::getUrl(const unsigned char* data, int length, const char* manifestId, const char* iac,
                 char* buffer, int* size) {
  return handOut(buffer, size,
                 [&](std::string& url) { return lookUpTsl(data, length, manifestId, iac, url); });
}

int Lotl::getManifestUrl(const unsigned char* data, int length, char* buffer, int* size) {
  return handOut(buffer, size, [&](std::string& url) { return lookUpManifestBase(data, length, url); });
}

int Lotl::handOut(char* buffer, int* size, const std::function<int(std::string&)>& lookUp) {
  if (size == nullptr) return InvalidParameter;
  // A look-up that fails leaves neither the previous answer nor the previous items behind.
  if (buffer == nullptr) {
    log_->items.clear();
    url_.clear();
  }
  return getCodegenApiBuiltString(url_, buffer, size, KeptText::Keep, lookUp);
}

int Lotl::lookUpTsl(const unsigned char* data, int length, const char* manifestId, const char* iac,
                    std::string& url) {
  if (data == nullptr) return InvalidParameter;
  int id = 0;
  // A manifestId that decHexString2Integer cannot convert is refused before anything is parsed.
  if (!decHexString2Integer(manifestId, id)) return InvalidParameter;
  TavroLotl::LotlParser parser(log_);
  parser.load(data, length);
  int status = parser.parse();
  // A parse that succeeds on a document that is no LoTL returns Success without asking for an
  // address.
  if (status == Success && parser.isLotl()) status = parser.getUri(id, iac, url);
  // Set even when parsing failed, from whatever isLotl reports then.
  isTsl_ = !parser.isLotl();
  return status;
}

int Lotl::lookUpManifestBase(const unsigned char* data, int length, std::string& url) {
  if (data == nullptr) return InvalidParameter;
  TrustServiceStatusList list(log_);
  list.load(data, length);
  const int status = list.parse();
  // The TSL reader reports an unreadable document by its status alone.
  if (status != Success) return log_->addError(status, "Lotl.getManifestUrl: malformed xml data");
  if (!list.getVdsExtManifestUri(url))
    return log_->addError(BadInputTsl, "'vdsext:VDSManifestResource' not found in tsl");
  return Success;
}

}  // namespace korvTavroCpp
