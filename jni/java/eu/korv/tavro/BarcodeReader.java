package eu.korv.tavro;

/** The native methods of BarcodeReader; each answers the status of the C export it forwards to. */
public final class BarcodeReader {
  private BarcodeReader() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetOutputData(long barcodeReader, byte[] buffer, int[] size);
  public static native int nDecode(long barcodeReader, byte[] data, boolean[] found);
}
