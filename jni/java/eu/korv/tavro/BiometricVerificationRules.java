package eu.korv.tavro;

/** The native methods of BiometricVerificationRules; each answers the status of the C export it forwards to. */
public final class BiometricVerificationRules {
  private BiometricVerificationRules() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetVerifyAll(long biometricVerificationRules, boolean[] verifyAll);
  public static native int nGet(long biometricVerificationRules, int index, long rule);
  public static native int nGetCount(long biometricVerificationRules, int[] count);
}
