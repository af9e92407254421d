package eu.korv.tavro;

/** The values of TavroFormat as the library passes them. */
public enum TavroFormat {
  UNDEFINED(0),
  VDS_AFNOR_XP_Z42_101(1),
  VDS_AFNOR_XP_Z42_105(2),
  VDS_ISO_22376_2023(3),
  VDS_ISO_22376_WITH_ISO_15459_PREFIX(4),
  VDS_AFNOR_XP_Z42_105_WITH_ISO_15459_PREFIX(5);

  private final int value;

  TavroFormat(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static TavroFormat fromValue(int value) {
    for (TavroFormat constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
