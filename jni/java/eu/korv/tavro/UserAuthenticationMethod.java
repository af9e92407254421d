package eu.korv.tavro;

/** The values of UserAuthenticationMethod as the library passes them. */
public enum UserAuthenticationMethod {
  UNDEFINED(0),
  PASSWORD(1),
  BIOMETRICS(2);

  private final int value;

  UserAuthenticationMethod(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static UserAuthenticationMethod fromValue(int value) {
    for (UserAuthenticationMethod constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
