package eu.korv.tavro;

/** The native methods of DateTimeArray; each answers the status of the C export it forwards to. */
public final class DateTimeArray {
  private DateTimeArray() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGet(long dateTimeArray, int index, long date);
  public static native int nGetCount(long dateTimeArray, int[] count);
}
