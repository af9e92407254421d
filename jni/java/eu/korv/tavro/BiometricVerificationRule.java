package eu.korv.tavro;

/** The native methods of BiometricVerificationRule; each answers the status of the C export it forwards to. */
public final class BiometricVerificationRule {
  private BiometricVerificationRule() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetDataType(long biometricVerificationRule, int[] dataType);
  public static native int nGetCount(long biometricVerificationRule, int[] count);
  public static native int nGetThreshold(long biometricVerificationRule, int[] threshold);
}
