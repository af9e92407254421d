#include "trust/XmlSecLib.h"

#include <libxml/parser.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#include <string>

#include "iso22376/ConsoleText.h"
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

// xmlsec1's messages name document text (a Reference URI, an attribute's value, a node's name, a
// certificate's subject): they go to the crypto library's own callback as before (the OpenSSL
// error queue, then the standard error), each text escaped so that one message stays one line.
void escapedErrors(const char* file, int line, const char* func, const char* errorObject, const char* errorSubject,
                   int reason, const char* msg) {
  const auto escaped = [](const char* text) { return text != nullptr ? Iso22376::consoleText(text) : std::string(); };
  const std::string object = escaped(errorObject);
  const std::string subject = escaped(errorSubject);
  const std::string message = escaped(msg);
  xmlSecOpenSSLErrorsDefaultCallback(file, line, func, errorObject != nullptr ? object.c_str() : nullptr,
                                     errorSubject != nullptr ? subject.c_str() : nullptr, reason,
                                     msg != nullptr ? message.c_str() : nullptr);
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
  // Set after the crypto library's start, which installs its own callback.
  xmlSecErrorsSetCallback(escapedErrors);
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
