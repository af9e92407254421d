package eu.korv.tavro;

/** The native methods of FieldList; each answers the status of the C export it forwards to. */
public final class FieldList {
  private FieldList() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGet(long fieldList, int index, long field);
  public static native int nGetCount(long fieldList, int[] count);
  public static native int nClear(long fieldList);
}
