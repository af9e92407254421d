package eu.korv.tavro;

/** The status codes of the library, with their messages. */
public enum TavroError {
  SUCCESS(0),
  INSUFFICIENT_BUFFER(-1),
  OBJECT_DOES_NOT_EXIST(-2),
  BASE(-8000),
  INVALID_HANDLE(-8001),
  INVALID_PARAMETER(-8002),
  EXCEPTION_IN_CALLBACK(-8003),
  JAVA_EXCEPTION(-8004),
  RESOURCE_NOT_FOUND(-8005),
  MEMORY_ERROR(-8006),
  INTERNAL_ERROR(-8007),
  DOWNLOAD_ERROR(-8008),
  INVALID_INPUT_FORMAT(-8009),
  BAD_INPUT_LOTL(-8010),
  BAD_INPUT_TSL(-8011),
  BAD_INPUT_MANIFEST(-8012),
  UNSUPPORTED_AFNOR_XP_Z42_101ID(-8013),
  DECODING_FAILED(-8014),
  TAVRO_EXPIRED(-8015),
  INVALID_CERTIFICATION_CHAIN(-8016),
  INVALID_SIGNATURE(-8017),
  AUTHORIZED_USAGE_FAILED(-8018),
  SIGNING_CERTIFICATE_EXPIRED(-8019),
  REVOCATION_INFO_VALIDITY_PERIOD(-8020),
  DECRYPTION_ERROR(-8021),
  LANGUAGE_NOT_AVAILABLE(-8022),
  TAVRO_NOT_DECODED(-8023),
  NOT_SUPPORTED(-8024),
  UNABLE_TO_VERIFY_CERTIFICATE_CHAIN(-8025),
  NEED_TO_VERIFY(-8026),
  NO_SIGNATURE_FOUND(-8027),
  FUNCTION_NOT_IMPLEMENTED(-8028),
  NO_CERTIFICATE_FOUND(-8029),
  INTERNAL_SSL_ERROR(-8030),
  URL_PARSING_ERROR(-8031),
  UNSUPPORTED_DOCUMENT_ISSUING_COUNTRY(-8032),
  WRONG_PREFIX(-8033),
  DUPLICATE_MANIFEST_FIELD(-8034),
  MINIMUM(-8999);

  private final int value;

  TavroError(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static TavroError fromValue(int value) {
    for (TavroError constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }

  /** The message of a status code, or null for a code without one. */
  public static native String nGetTavroErrorMessage(int code);
}
