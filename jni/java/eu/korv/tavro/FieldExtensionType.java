package eu.korv.tavro;

/** The values of FieldExtensionType as the library passes them. */
public enum FieldExtensionType {
  NONE(0),
  UNKNOWN(1),
  IMAGE(2),
  PORTRAIT(3),
  BIOMETRIC(4),
  COMPRESSION(5),
  ENCRYPTION(6);

  private final int value;

  FieldExtensionType(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static FieldExtensionType fromValue(int value) {
    for (FieldExtensionType constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
