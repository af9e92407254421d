package eu.korv.tavro;

/** The values of FieldType as the library passes them. */
public enum FieldType {
  UNKNOWN(0),
  INTEGER(1),
  BOOLEAN(2),
  FLOAT(3),
  STRING(4),
  BINARY(5),
  DATE(6),
  TIMESTAMP(7),
  TIME(8),
  OBJECT(9),
  INTEGER_ARRAY(10),
  BOOLEAN_ARRAY(11),
  FLOAT_ARRAY(12),
  STRING_ARRAY(13),
  BINARY_ARRAY(14),
  DATE_ARRAY(15),
  TIMESTAMP_ARRAY(16),
  OBJECT_ARRAY(17);

  private final int value;

  FieldType(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static FieldType fromValue(int value) {
    for (FieldType constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
