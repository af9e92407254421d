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

xmlParserInputPtr refuseExternalLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

int fail(Iso22376::Log* log, const char* message) {
  if (log) log->addError(Iso22376::Status::InternalError, message);
  return Iso22376::Status::InternalError;
}

}  // namespace

int initXmlSecLib(Iso22376::Log* log) {
  // Installed before xmlSecInit too, so the loader xmlsec1 restores at shutdown refuses as well.
  xmlSetExternalEntityLoader(refuseExternalLoad);
  if (xmlSecInit() < 0)
    return fail(log, "XmlSignatureVerification.load: xmlsec initialization failed.");
  xmlSecSetExternalEntityLoader(refuseExternalLoad);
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
  return xmlSecShutdown();
}

}  // namespace korvTavroCpp
