// Detached PKCS#7 (CMS) signatures over OpenSSL: the certificates they carry, their signer and
// the check of the signature over the content. Each call works in an OpenSSL library context
// of its own; OpenSSL's reasons for a failure go to the log as -8030 items. A signature is DER,
// or PEM under the label PKCS7, CMS, "PKCS #7 SIGNED DATA" or CERTIFICATE, without headers.
#pragma once

#include <string>
#include <vector>

namespace Iso22376 {
class Log;
}

namespace korvTavroCpp {

// Appends the DER form of every certificate of the signed data (PEM or DER); 0 or -8029.
int pkcs7_extract_certificats(Iso22376::Log* log, const unsigned char* data, int length,
                              std::vector<std::vector<unsigned char>>& certificates);
int pkcs7_extract_certificats(Iso22376::Log* log, std::vector<unsigned char>& data,
                              std::vector<std::vector<unsigned char>>& certificates);

// DER of the one signer's certificate (found among the carried certificates); 0, or -8029
// when there is no such certificate or more than one signer.
int pkcs7_signer_certificate(Iso22376::Log* log, const unsigned char* data, int length,
                             std::vector<unsigned char>& signer);

// Checks the signature over the detached content with the signer certificate carried in it,
// whose own chain is left to the caller; 0, -8017 (no match) or -8030 (unreadable).
int pkcs7_verify(Iso22376::Log* log, const unsigned char* signature, int signatureLength, const unsigned char* content,
                 int contentLength);
int pkcs7_verify(Iso22376::Log* log, std::vector<unsigned char>& signature, std::string& content);
int pkcs7_verify(Iso22376::Log* log, std::vector<unsigned char>& signature, std::vector<unsigned char>& content);

// Moves OpenSSL's error queue into the log (error items -8030); with no log it only empties it.
void write_openssl_errors_to_log(Iso22376::Log* log);

}  // namespace korvTavroCpp
