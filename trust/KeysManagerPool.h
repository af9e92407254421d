// Keys managers kept for reuse between XML Signature checks.
//
// xmlsec1's default keys manager reads the system's certificate bundle into a new X509 store
// each time one is made, which costs far more than verifying a signature. A verification checks
// three documents, and a host checks many seals under the same trust lists, so a keys manager
// that trusts exactly a given list of certificates is kept after use and handed to the next
// check that trusts exactly the same list. Each manager is used by one check at a time; the
// pool is emptied when xmlsec1 is stopped.
#pragma once

#include <xmlsec/keysmngr.h>

#include <vector>

namespace korvTavroCpp {

// One certificate to trust, as given: its bytes and their xmlsec format (PEM or DER).
struct TrustedCertificate {
  int format;
  std::vector<unsigned char> bytes;
  bool operator==(const TrustedCertificate& other) const { return format == other.format && bytes == other.bytes; }
};
using TrustedCertificates = std::vector<TrustedCertificate>;  // in load order

// Why no keys manager could be made.
enum class KeysManagerFailure { None, NotCreated, NotInitialized, CertificateNotLoaded };

// A keys manager made by xmlSecOpenSSLAppDefaultKeysMngrInit that trusts exactly the given
// certificates, taken out of the pool or made anew; null when xmlsec cannot make one, with the
// reason in *failure.
xmlSecKeysMngrPtr acquireKeysManager(const TrustedCertificates& certificates, KeysManagerFailure* failure);

// Gives a manager from acquireKeysManager back for the next check with the same certificates.
void releaseKeysManager(const TrustedCertificates& certificates, xmlSecKeysMngrPtr manager);

// Destroys every kept manager; called before xmlsec1 is stopped.
void clearKeysManagerPool();

}  // namespace korvTavroCpp
