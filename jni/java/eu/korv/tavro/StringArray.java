package eu.korv.tavro;

/** The native methods of StringArray; each answers the status of the C export it forwards to. */
public final class StringArray {
  private StringArray() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGet(long stringArray, int index, byte[] buffer, int[] size);
  public static native int nGetCount(long stringArray, int[] count);
  public static native int nContains(long stringArray, String text, boolean[] found);
}
