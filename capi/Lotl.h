// Where a trust list points, for callers that fetch and cache the lists themselves: the TSL
// address that a LoTL gives for a manifest, and the manifest base address that a TSL gives.
// The documents come in as bytes; nothing is fetched and no signature is checked.
#pragma once

#include <functional>
#include <string>

#include "core/Log.h"
#include "core/Shareable.h"

namespace korvTavroCpp {

class Lotl;
using korvTavroLotl = HandleRecord<Lotl>;

class Lotl : public Shareable, public HandleOperations<Lotl> {
 public:
  Lotl();
  Lotl(const Lotl&) = delete;
  Lotl& operator=(const Lotl&) = delete;
  ~Lotl() override;

  // Shares the log that holds the readers' items of the latest look-up.
  int getLog(korvTavroLog* out) const;
  // After a getUrl look-up: the bytes were no LoTL (a TSL, or no list at all).
  int getIsTsl(bool* out) const;

  // Texts built in two calls: the call without a buffer empties the log and the kept answer,
  // then looks the document up; the call with a buffer copies the kept answer. The answer stays
  // until the next look-up of either kind.
  //
  // The TSL address for a manifest identifier (hexadecimal text) and an issuing agency code; a
  // document that is no LoTL answers an empty text.
  int getUrl(const unsigned char* data, int length, const char* manifestId, const char* iac,
             char* buffer, int* size);
  // The manifest base address of a TSL, ending in '/'.
  int getManifestUrl(const unsigned char* data, int length, char* buffer, int* size);

 private:
  int lookUpTsl(const unsigned char* data, int length, const char* manifestId, const char* iac,
                std::string& url);
  int lookUpManifestBase(const unsigned char* data, int length, std::string& url);
  int handOut(char* buffer, int* size, const std::function<int(std::string&)>& lookUp);

  Log* log_;  // one reference, dropped by the destructor
  bool isTsl_ = false;
  std::string url_;
};

}  // namespace korvTavroCpp
