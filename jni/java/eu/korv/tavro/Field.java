package eu.korv.tavro;

/** The native methods of Field; each answers the status of the C export it forwards to. */
public final class Field {
  private Field() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetFieldType(long field, int[] type);
  public static native int nGetName(long field, byte[] buffer, int[] size);
  public static native int nGetValueAsInteger(long field, long[] value);
  public static native int nGetValueAsBoolean(long field, boolean[] value);
  public static native int nGetValueAsFloat(long field, float[] value);
  public static native int nGetValueAsString(long field, byte[] buffer, int[] size);
  public static native int nGetValueAsBinary(long field, byte[] buffer, int[] size);
  public static native int nGetValueAsDate(long field, long date);
  public static native int nGetValueAsTime(long field, long time);
  public static native int nGetValueAsDateTime(long field, long dateTime);
  public static native int nGetValueAsTimestamp(long field, long[] value);
  public static native int nGetValueAsIntegerArray(long field, long[] values, int[] count);
  public static native int nGetValueAsBooleanArray(long field, boolean[] values, int[] count);
  public static native int nGetValueAsFloatArray(long field, float[] values, int[] count);
  public static native int nGetValueAsStringArray(long field, long values);
  public static native int nGetValueAsDateTimeArray(long field, long values);
  public static native int nGetValueAsTimestampArray(long field, long[] values, int[] count);
  public static native int nGetIsNull(long field, boolean[] isNull);
  public static native int nGetContainsBiometrics(long field, boolean[] contains);
  public static native int nGetExtensionType(long field, int[] type);
  public static native int nGetFieldExtension(long field, long extension);
  public static native int nGetVisibilityCondition(long field, int[] condition);
  public static native int nGetKeys(long field, long keys);
  public static native int nGet(long field, String name, long child);
  public static native int nGetCount(long field, int[] count);
  public static native int nContainsKey(long field, String name, boolean[] found);
  public static native int nGetObjectAtIndex(long field, int index, long element);
  public static native int nGetBinaryAtIndex(long field, int index, byte[] buffer, int[] size);
  public static native int nSetTimeZoneOffset(long field, int offset);
  public static native int nContainsExtension(long field, int type, boolean[] found);
  public static native int nContainsExtensionByName(long field, String extensionName, boolean[] found);
  public static native int nContainsBiometricData(long field, int dataType, String format, boolean[] found);
  public static native int nGetLocalizedLabel(long field, String language, byte[] buffer, int[] size);
  public static native int nGetLocalizedValue(long field, String language, byte[] buffer, int[] size);
}
