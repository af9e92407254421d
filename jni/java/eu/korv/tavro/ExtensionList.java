package eu.korv.tavro;

/** The native methods of ExtensionList; each answers the status of the C export it forwards to. */
public final class ExtensionList {
  private ExtensionList() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetKeys(long extensionList, long keys);
  public static native int nGet(long extensionList, String name, long extension);
  public static native int nGetCount(long extensionList, int[] count);
  public static native int nContainsKey(long extensionList, String name, boolean[] found);
  public static native int nClear(long extensionList);
}
