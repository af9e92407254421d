package eu.korv.tavro;

/** The values of LogItemType as the library passes them. */
public enum LogItemType {
  UNDEFINED(0),
  INFORMATION(1),
  WARNING(2),
  ERROR(3),
  DEBUG(4);

  private final int value;

  LogItemType(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static LogItemType fromValue(int value) {
    for (LogItemType constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
