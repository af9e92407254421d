package eu.korv.tavro;

/** The native methods of Log; each answers the status of the C export it forwards to. */
public final class Log {
  private Log() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGet(long log, int index, long item);
  public static native int nGetCount(long log, int[] count);
  public static native int nExportToJson(long log, String indentation, boolean debug, byte[] buffer, int[] size);
  public static native int nExportToHtml(long log, boolean debug, byte[] buffer, int[] size);
}
