package eu.korv.tavro;

/** The native methods of Lotl; each answers the status of the C export it forwards to. */
public final class Lotl {
  private Lotl() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetLog(long lotl, long log);
  public static native int nGetIsTsl(long lotl, boolean[] isTsl);
  public static native int nGetUrl(long lotl, byte[] data, String manifestId, String issuingAgencyCode, byte[] buffer, int[] size);
  public static native int nGetManifestUrl(long lotl, byte[] data, byte[] buffer, int[] size);
}
