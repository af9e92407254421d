package eu.korv.tavro;

/** The native methods of UserAuthentication; each answers the status of the C export it forwards to. */
public final class UserAuthentication {
  private UserAuthentication() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetMethod(long userAuthentication, int[] method);
  public static native int nGetPasswordFieldName(long userAuthentication, byte[] buffer, int[] size);
  public static native int nGetPasswordHashAlgorithm(long userAuthentication, byte[] buffer, int[] size);
}
