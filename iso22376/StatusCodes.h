// Status codes of the whole system: one row per code with its name and message.
// The seal codec returns these numbers; the object model builds its name tables from the same rows.
#pragma once

// Each row is X(code, name, message). A user passes its own three-argument macro as X, so the enum
// below and any name or message table expand from the same rows and stay in step. Module codes run
// from -8001 downward, between the Base and Minimum rows, which are codes in their own right.
// Adding a code means adding one row here; every expansion picks it up.
#define KORV_TAVRO_ERROR_TABLE(X) \
  X(0, Success, "Tavro Error: No error.") \
  X(-1, InsufficientBuffer, "Tavro Error: The given buffer is too small.") \
  X(-2, ObjectDoesNotExist, "Tavro Error: The requested object does not exist; a 'null' should be returned if possible.") \
  X(-8000, Base, "Tavro Error: Base error code for Tavro module.") \
  X(-8001, InvalidHandle, "Tavro Error: The handle is invalid.") \
  X(-8002, InvalidParameter, "Tavro Error: The parameter is invalid.") \
  X(-8003, ExceptionInCallback, "Tavro Error: An exception was fired in the callback.") \
  X(-8004, JavaException, "Tavro Error: An exception was fired in JNI.") \
  X(-8005, ResourceNotFound, "Tavro Error: Resource not found.") \
  X(-8006, MemoryError, "Tavro Error: An memory error has been fired.") \
  X(-8007, InternalError, "Tavro Error: An internal error has been fired.") \
  X(-8008, DownloadError, "Tavro Error: Error in the internal download process.") \
  X(-8009, InvalidInputFormat, "Tavro Error: Invalid input format.") \
  X(-8010, BadInputLotl, "Tavro Error: The LOTL is malformed.") \
  X(-8011, BadInputTsl, "Tavro Error: The TSL does not conform to ETSI TS 119 612.") \
  X(-8012, BadInputManifest, "Tavro Error: The manifest is malformed.") \
  X(-8013, UnsupportedAfnorXpZ42_101Id, "Tavro Error: An unsupported Afnor XP Z42-101 identifier was found.") \
  X(-8014, DecodingFailed, "Tavro Error: Decoding failed.") \
  X(-8015, TavroExpired, "Tavro Error: The Tavro as expired.") \
  X(-8016, InvalidCertificationChain, "Tavro Error: Invalid certification chain.") \
  X(-8017, InvalidSignature, "Tavro Error: Invalid signature.") \
  X(-8018, AuthorizedUsageFailed, "Tavro Error: Authorized usage failed.") \
  X(-8019, SigningCertificateExpired, "Tavro Error: The signing certificate was expired when the Tavro was generated.") \
  X(-8020, RevocationInfoValidityPeriod, "Tavro Error: Invalid revocation info validity period.") \
  X(-8021, DecryptionError, "Tavro Error: An unexpected error occurred during decryption..") \
  X(-8022, LanguageNotAvailable, "Tavro Error: Language not found.") \
  X(-8023, TavroNotDecoded, "Tavro Error: The Tavro was not decoded.") \
  X(-8024, NotSupported, "Tavro Error: Function or request not supported.") \
  X(-8025, UnableToVerifyCertificateChain, "Tavro Error: Unable to verify the certificate chain.") \
  X(-8026, NeedToVerify, "Tavro Error: Need to verify the Tavro.") \
  X(-8027, NoSignatureFound, "Tavro Error: No signature found.") \
  X(-8028, FunctionNotImplemented, "Tavro Error: This function is not implemented.") \
  X(-8029, NoCertificateFound, "Tavro Error: No certificate found.") \
  X(-8030, InternalSslError, "Tavro Error: Internal SSL error.") \
  X(-8031, UrlParsingError, "Tavro Error: Unable to parse the given URL.") \
  X(-8032, UnsupportedDocumentIssuingCountry, "Tavro Error: Document issuing country not supported.") \
  X(-8033, WrongPrefix, "Tavro Error: Incorrect issuing agency code (IAC) in code prefix.") \
  X(-8034, DuplicateManifestField, "Tavro Error: TODO") \
  X(-8999, Minimum, "Tavro Error: Minimum error code for Tavro module.")

namespace Iso22376 {
namespace Status {
// Enumerators become Iso22376::Status::name with the row's number. InvalidParameter, for instance,
// is -8002, which the MessagePack writer returns for null data with a nonzero length. That value
// lies outside the cw_return_code range of 0 to -12, so a caller can tell the two apart.
enum Code : int {
// Uses the code and name of each row and ignores the message. The macro is undefined right after
// use, so its name does not reach files that include this header.
#define KORV_TAVRO_ERROR_ENUM(code, name, message) name = code,
  // Expands to one enumerator per row, each followed by a comma, which an enum list accepts after
  // its last entry.
  KORV_TAVRO_ERROR_TABLE(KORV_TAVRO_ERROR_ENUM)
#undef KORV_TAVRO_ERROR_ENUM
};
}  // namespace Status
}  // namespace Iso22376
