package eu.korv.tavro;

/** The values of VisibilityCondition as the library passes them. */
public enum VisibilityCondition {
  ALWAYS(0),
  SIGNATURE_VALIDATED(1),
  NOT_EXPIRED(2),
  USER_AUTHENTICATED(3),
  NEVER(4);

  private final int value;

  VisibilityCondition(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static VisibilityCondition fromValue(int value) {
    for (VisibilityCondition constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
