package eu.korv.tavro;

/** The values of ResourceType as the library passes them. */
public enum ResourceType {
  UNDEFINED(0),
  MANIFEST(1),
  CERTIFICATE(2),
  TSL(3),
  CRL(4),
  LOTL(5),
  P7S(6);

  private final int value;

  ResourceType(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static ResourceType fromValue(int value) {
    for (ResourceType constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
