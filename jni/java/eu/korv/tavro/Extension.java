package eu.korv.tavro;

/** The native methods of Extension; each answers the status of the C export it forwards to. */
public final class Extension {
  private Extension() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetName(long extension, byte[] buffer, int[] size);
  public static native int nGetKeys(long extension, long keys);
  public static native int nGet(long extension, String key, byte[] buffer, int[] size);
  public static native int nGetCount(long extension, int[] count);
  public static native int nContainsKey(long extension, String key, boolean[] found);
}
