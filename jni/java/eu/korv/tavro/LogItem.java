package eu.korv.tavro;

/** The native methods of LogItem; each answers the status of the C export it forwards to. */
public final class LogItem {
  private LogItem() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetTimestamp(long logItem, long[] timestamp);
  public static native int nGetMessage(long logItem, byte[] buffer, int[] size);
  public static native int nGetItemType(long logItem, int[] type);
  public static native int nGetErrorCode(long logItem, int[] code);
}
