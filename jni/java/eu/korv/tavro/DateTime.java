package eu.korv.tavro;

/** The native methods of DateTime; each answers the status of the C export it forwards to. */
public final class DateTime {
  private DateTime() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetYear(long dateTime, int[] year);
  public static native int nGetMonth(long dateTime, int[] month);
  public static native int nGetDay(long dateTime, int[] day);
  public static native int nGetHour(long dateTime, int[] hour);
  public static native int nGetMinute(long dateTime, int[] minute);
  public static native int nGetSecond(long dateTime, int[] second);
  public static native int nIsValid(long dateTime, boolean[] valid);
  public static native int nIsTimeValid(long dateTime, boolean[] valid);
  public static native int nIsDateValid(long dateTime, boolean[] valid);
  public static native int nIsDateTimeValid(long dateTime, boolean[] valid);
  public static native int nToString(long dateTime, byte[] buffer, int[] size);
}
