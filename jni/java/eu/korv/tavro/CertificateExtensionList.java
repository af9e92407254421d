package eu.korv.tavro;

/** The native methods of CertificateExtensionList; each answers the status of the C export it forwards to. */
public final class CertificateExtensionList {
  private CertificateExtensionList() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGet(long certificateExtensionList, int index, long extension);
  public static native int nGetCount(long certificateExtensionList, int[] count);
}
