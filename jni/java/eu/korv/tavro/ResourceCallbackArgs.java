package eu.korv.tavro;

/** The native methods of ResourceCallbackArgs; each answers the status of the C export it forwards to. */
public final class ResourceCallbackArgs {
  private ResourceCallbackArgs() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetUri(long resourceCallbackArgs, byte[] buffer, int[] size);
  public static native int nGetResourceName(long resourceCallbackArgs, byte[] buffer, int[] size);
  public static native int nGetResourceType(long resourceCallbackArgs, int[] type);
  public static native int nGetRequiresUpdate(long resourceCallbackArgs, boolean[] requiresUpdate);
  public static native int nGetOutputData(long resourceCallbackArgs, byte[] buffer, int[] size);
  public static native int nSetOutputData(long resourceCallbackArgs, byte[] data);
  public static native int nDownload(long resourceCallbackArgs);
  public static native int nDownloadStringFile(long resourceCallbackArgs, String url, byte[] buffer, int[] size);
  public static native int nComputeSha256(long resourceCallbackArgs, byte[] buffer, int[] size);
}
