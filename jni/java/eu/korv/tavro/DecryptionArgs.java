package eu.korv.tavro;

/** The native methods of DecryptionArgs; each answers the status of the C export it forwards to. */
public final class DecryptionArgs {
  private DecryptionArgs() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetFieldName(long decryptionArgs, byte[] buffer, int[] size);
  public static native int nGetInputData(long decryptionArgs, byte[] buffer, int[] size);
  public static native int nGetOutputData(long decryptionArgs, byte[] buffer, int[] size);
  public static native int nSetOutputData(long decryptionArgs, byte[] data);
  public static native int nGetKeys(long decryptionArgs, long keys);
  public static native int nGet(long decryptionArgs, String key, byte[] buffer, int[] size);
  public static native int nGetCount(long decryptionArgs, int[] count);
  public static native int nContainsKey(long decryptionArgs, String key, boolean[] found);
}
