// Process-wide start and stop of xmlsec1 with its OpenSSL back end.
#pragma once

namespace Iso22376 {
class Log;
}

namespace korvTavroCpp {

// Starts xmlsec1 and its OpenSSL back end; 0, or -8007 logged in the given log (may be null).
// Until shutdownXmlSecLib, libxml2 refuses every external entity in the whole process (xmlsec1's
// own loader); main documents still go to the loader the host had, which the stop puts back.
int initXmlSecLib(Iso22376::Log* log);

// Stops the back end, the OpenSSL application layer and xmlsec1; the result of the last.
int shutdownXmlSecLib();

}  // namespace korvTavroCpp
