package eu.korv.tavro;

/** The values of BiometricDataType as the library passes them. */
public enum BiometricDataType {
  UNDEFINED(0),
  NO_INFORMATION_GIVEN(1),
  MULTIPLE_BIOMETRICS_USED(2),
  FACIAL_FEATURES(3),
  VOICE(4),
  FINGERPRINT(5),
  IRIS(6),
  RETINA(7),
  HAND_GEOMETRY(8),
  SIGNATURE_DYNAMICS(9),
  KEYSTROKE_DYNAMICS(10),
  LIP_MOVEMENT(11),
  THERMAL_FACE_IMAGE(12),
  THERMAL_HAND_IMAGE(13),
  GAIT(14),
  BODY_ODOR(15),
  DNA(16),
  EAR_SHAPE(17),
  FINGER_GEOMETRY(18),
  PALM_PRINT(19),
  VEIN_PATTERN(20),
  FOOT_PRINT(21);

  private final int value;

  BiometricDataType(int value) {
    this.value = value;
  }

  public int getValue() {
    return value;
  }

  /** The constant of a value, or null when the value has none. */
  public static BiometricDataType fromValue(int value) {
    for (BiometricDataType constant : values()) {
      if (constant.value == value) return constant;
    }
    return null;
  }
}
