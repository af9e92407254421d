package eu.korv.tavro;

/** The native methods of the library version; each answers the status of the C export it forwards to. */
public final class TavroLibrary {
  private TavroLibrary() {}

  public static native int nGetVersion(byte[] buffer, int[] size);
  public static native int nGetVersionEx(Object version);
}
