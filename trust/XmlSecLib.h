// Process-wide start and stop of xmlsec1 with its OpenSSL back end.
#pragma once

namespace Iso22376 {
class Log;
}

namespace korvTavroCpp {

// Starts xmlsec1 and its OpenSSL back end; 0, or -8007 logged in the given log (may be null).
// Also makes libxml2 refuse every external entity, DTD or other external load for the whole
// process, so no parsed document can read a local file or the network.
int initXmlSecLib(Iso22376::Log* log);

// Stops the back end, the OpenSSL application layer and xmlsec1; the result of the last.
int shutdownXmlSecLib();

}  // namespace korvTavroCpp
