package eu.korv.tavro;

/** The native methods of Manifest; each answers the status of the C export it forwards to. */
public final class Manifest {
  private Manifest() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetManifestId(long manifest, int[] manifestId);
  public static native int nGetManifestVersion(long manifest, int[] version);
  public static native int nGetSupportedLanguages(long manifest, long languages);
  public static native int nGetExtensionList(long manifest, long extensions);
  public static native int nGetLog(long manifest, long log);
  public static native int nSetLog(long manifest, long log);
  public static native int nLoad(long manifest, byte[] data);
  public static native int nLoadFromString(long manifest, String text);
  public static native int nLoadFromFile(long manifest, String path);
  public static native int nGetDocumentName(long manifest, String language, byte[] buffer, int[] size);
  public static native int nGetDocumentDescription(long manifest, String language, byte[] buffer, int[] size);
}
