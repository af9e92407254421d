package eu.korv.tavro;

/** The native methods of BarcodeReader; each answers the status of the C export it forwards to. */
public final class BarcodeReader {
  private BarcodeReader() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetOutputData(long barcodeReader, byte[] buffer, int[] size);
  /**
   * Reads the first barcode of the encoded picture in data; when it is valid, found[0] is true
   * and its bytes become the output. Bytes that are no picture (none of the formats whose header
   * the picture check reads: PNG, JPEG, TIFF, WebP, JPEG 2000, BMP and a few more), a picture
   * without barcode or with an invalid first barcode answer 0 with found[0] false. A picture
   * refused before decoding (its size unreadable from its header; more than 50 million pixels,
   * a tile or strip of more than 50 million pixels, more than 64 bits per pixel or more than
   * 16384 JPEG 2000 tiles times components declared; a part holding more bytes than follow it;
   * a decoder that would certainly need more than the reader's memory ceiling for it, as its header
   * shows, or more work than its CPU ceiling allows for JPEG scans or JPEG 2000 tiles; a decoding cost that cannot be
   * read) and a picture the barcode library fails on answer -8009 with found[0] false. The output of
   * the last barcode found stays.
   * Every picture is searched for every barcode format.
   * Pictures are decoded and read apart, in a reader process (korvTavroPictureReader), under
   * 560 MB of data segment, 6 s of CPU time and 20 s of wall-clock time by default (set by the
   * environment variable KORVTAVRO_READER_LIMITS). A picture on which the reader aborts, crashes,
   * passes a ceiling or is killed answers -8009 with found[0] false; the JVM goes on and the next
   * picture is read by a new reader.
   */
  public static native int nDecode(long barcodeReader, byte[] data, boolean[] found);
}
