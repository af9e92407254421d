package eu.korv.tavro;

/** The native methods of CertificateExtension; each answers the status of the C export it forwards to. */
public final class CertificateExtension {
  private CertificateExtension() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetOid(long certificateExtension, byte[] buffer, int[] size);
  public static native int nGetValue(long certificateExtension, byte[] buffer, int[] size);
  public static native int nGetCritical(long certificateExtension, boolean[] critical);
}
