#include "trust/XmlSecLib.h"

#include <libxml/parser.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/xmlsec.h>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/KeysManagerPool.h"

namespace korvTavroCpp {

namespace {

// The host's external-entity loader as it was before the first start, put back after the stop.
xmlExternalEntityLoader hostLoader = nullptr;

int fail(Iso22376::Log* log, const char* message) {
  if (log) log->addError(Iso22376::Status::InternalError, message);
  return Iso22376::Status::InternalError;
}

}  // namespace

int initXmlSecLib(Iso22376::Log* log) {
  // xmlSecInit installs xmlsec1's own loader, which refuses every external entity and hands
  // main documents to the loader it found (the host's); xmlSecShutdown leaves it in place.
  hostLoader = xmlGetExternalEntityLoader();
  if (xmlSecInit() < 0)
    return fail(log, "XmlSignatureVerification.load: xmlsec initialization failed.");
  if (xmlSecCheckVersionExt(1, 2, 34, xmlSecCheckVersionABICompatible) != 1)
    return fail(log,
                "XmlSignatureVerification.load: loaded xmlsec library version is not compatible.");
  if (xmlSecOpenSSLAppInit(nullptr) < 0)
    return fail(log, "XmlSignatureVerification.load: crypto initialization failed.");
  if (xmlSecOpenSSLInit() < 0)
    return fail(log, "XmlSignatureVerification.load: xmlsec-crypto initialization failed.");
  return 0;
}

int shutdownXmlSecLib() {
  clearKeysManagerPool();
  xmlSecOpenSSLShutdown();
  xmlSecOpenSSLAppShutdown();
  const int status = xmlSecShutdown();
  if (hostLoader != nullptr) xmlSetExternalEntityLoader(hostLoader);
  hostLoader = nullptr;
  return status;
}

}  // namespace korvTavroCpp
