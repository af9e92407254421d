package eu.korv.tavro;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The native methods of the seal object. Callbacks are registered per seal handle: the library
 * calls the two static dispatchers below, which find the seal's Java callback.
 */
public final class Tavro {
  private Tavro() {}

  /** Serves a resource the seal needs; answers 0 to go on, any other status to stop the fetch. */
  public interface ExternalResourceCallback {
    int call(long seal, long resourceCallbackArgs);
  }

  /** Decrypts a field; the arguments handle is lent for the call. */
  public interface DecryptionCallback {
    int call(long seal, long decryptionArgs);
  }

  private static final Map<Long, ExternalResourceCallback> externalResourceCallbacks = new ConcurrentHashMap<>();
  private static final Map<Long, DecryptionCallback> decryptionCallbacks = new ConcurrentHashMap<>();

  /**
   * Registers the resource callback of a seal; null removes it, and the library fetches by
   * itself again (its cache, then the download), as with a null C callback.
   */
  public static int setExternalResourceCallback(long seal, ExternalResourceCallback callback) {
    if (callback == null) {
      externalResourceCallbacks.remove(seal);
    } else {
      externalResourceCallbacks.put(seal, callback);
    }
    return nSetExternalResourceCallback(seal);
  }

  /** Registers the decryption callback of a seal; null removes it. */
  public static int setDecryptionCallback(long seal, DecryptionCallback callback) {
    if (callback == null) {
      decryptionCallbacks.remove(seal);
    } else {
      decryptionCallbacks.put(seal, callback);
    }
    return nSetDecryptionCallback(seal);
  }

  /** Whether the seal has a callback of that kind; asked by the registering natives. */
  static boolean _hasExternalResourceCallback(long seal) {
    return externalResourceCallbacks.containsKey(seal);
  }

  static boolean _hasDecryptionCallback(long seal) {
    return decryptionCallbacks.containsKey(seal);
  }

  /** Drops the seal's callbacks; called by nDispose, so nothing they capture outlives the seal. */
  static void _releaseCallbacks(long seal) {
    externalResourceCallbacks.remove(seal);
    decryptionCallbacks.remove(seal);
  }

  static int _externalResourceCallbackStatic(long seal, long args) {
    ExternalResourceCallback callback = externalResourceCallbacks.get(seal);
    return callback == null ? TavroError.RESOURCE_NOT_FOUND.getValue() : callback.call(seal, args);
  }

  static int _decryptionCallbackStatic(long seal, long args) {
    DecryptionCallback callback = decryptionCallbacks.get(seal);
    return callback == null ? TavroError.DECRYPTION_ERROR.getValue() : callback.call(seal, args);
  }

  /**
   * The answers the seal's last verification took, each address with the SHA-256 of its bytes
   * once: an answer a check refused (a refresh older than the document in hand, or not that
   * document) is not among them. A caller that keeps its own cache keeps only these. Throws
   * IllegalStateException with the status when the handle cannot be read.
   */
  public static List<TakenAnswer> getTakenAnswers(long seal) {
    int[] count = {0};
    check(nGetTakenAnswerCount(seal, count));
    List<TakenAnswer> answers = new ArrayList<>(count[0]);
    for (int i = 0; i < count[0]; ++i) {
      final int index = i;
      String address = text((buffer, size) -> nGetTakenAnswerAddress(seal, index, buffer, size));
      String sha256 = text((buffer, size) -> nGetTakenAnswerSha256(seal, index, buffer, size));
      answers.add(new TakenAnswer(address, sha256));
    }
    return answers;
  }

  private interface TextGetter {
    int get(byte[] buffer, int[] size);
  }

  // A text in two calls: the size first, then the text.
  private static String text(TextGetter getter) {
    int[] size = {0};
    int status = getter.get(null, size);
    if (status != -1) check(status);
    byte[] buffer = new byte[size[0]];
    check(getter.get(buffer, size));
    return new String(buffer, 0, size[0], StandardCharsets.UTF_8);
  }

  private static void check(int status) {
    if (status != 0) throw new IllegalStateException("korvTavro status " + status);
  }

  public static native int nSetExternalResourceCallback(long seal);
  public static native int nSetDecryptionCallback(long seal);
  public static native int nVerifyFromBuffer(long seal, byte[] data, Object result);
  public static native int nVerifyFromString(long seal, String text, Object result);
  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetFormat(long seal, int[] format);
  public static native int nGetExtendedFormat(long seal, int[] format);
  public static native int nGetDocumentIssuingDate(long seal, long date);
  public static native int nGetSignatureDate(long seal, long date);
  public static native int nGetDocumentType(long seal, byte[] buffer, int[] size);
  public static native int nGetDocumentScope(long seal, byte[] buffer, int[] size);
  public static native int nGetDocumentIssuingCountry(long seal, byte[] buffer, int[] size);
  public static native int nGetManifestId(long seal, int[] manifestId);
  public static native int nGetPayload(long seal, long payload);
  public static native int nGetManifest(long seal, long manifest);
  public static native int nGetContainsImages(long seal, boolean[] contains);
  public static native int nGetContainsPortraits(long seal, boolean[] contains);
  public static native int nGetContainsBiometrics(long seal, boolean[] contains);
  public static native int nGetContainsFaceTemplates(long seal, boolean[] contains);
  public static native int nGetContainsFingerTemplates(long seal, boolean[] contains);
  public static native int nGetContainsExtensions(long seal, boolean[] contains);
  public static native int nGetSupportedLanguages(long seal, long languages);
  public static native int nGetHtmlView(long seal, byte[] buffer, int[] size);
  public static native int nGetCertificateAuthorityReference(long seal, byte[] buffer, int[] size);
  public static native int nGetCertificateIdentifier(long seal, byte[] buffer, int[] size);
  public static native int nGetCertificateInformation(long seal, long information);
  public static native int nGetExpirationDate(long seal, long date);
  public static native int nGetContainsAuxData(long seal, boolean[] contains);
  public static native int nGetAuxData(long seal, long auxData);
  public static native int nGetBiometricVerificationRules(long seal, long rules);
  public static native int nGetLog(long seal, long log);
  public static native int nGetUserAuthentication(long seal, long authentication);
  public static native int nGetHeaderVersion(long seal, int[] version);
  public static native int nGetVerifiesGovernance(long seal, boolean[] on);
  public static native int nSetVerifiesGovernance(long seal, boolean on);
  public static native int nGetVerifiesSignature(long seal, boolean[] on);
  public static native int nSetVerifiesSignature(long seal, boolean on);
  public static native int nGetVerifiesCrlUpdates(long seal, boolean[] on);
  public static native int nSetVerifiesCrlUpdates(long seal, boolean on);
  public static native int nGetVerificationResult(long seal, Object result);
  public static native int nGetLotlUrl(long seal, byte[] buffer, int[] size);
  public static native int nSetLotlUrl(long seal, String url);
  public static native int nGetTslUrl(long seal, byte[] buffer, int[] size);
  public static native int nSetTslUrl(long seal, String url);
  public static native int nGetManifestUrl(long seal, byte[] buffer, int[] size);
  public static native int nSetManifestUrl(long seal, String url);
  public static native int nGetIssuingAgencyCode(long seal, byte[] buffer, int[] size);
  public static native int nGetHasPrefix(long seal, boolean[] hasPrefix);
  public static native int nGetPrefix(long seal, byte[] buffer, int[] size);
  public static native int nGetData(long seal, byte[] buffer, int[] size);
  public static native int nClear(long seal);
  public static native int nBuildHtmlView(long seal, String language, boolean flag);
  public static native int nGetDocumentName(long seal, String language, byte[] buffer, int[] size);
  public static native int nGetDocumentDescription(long seal, String language, byte[] buffer, int[] size);
  public static native int nFindFieldsByExtension(long seal, int type, long list);
  public static native int nFindFieldsByExtensionName(long seal, String name, long list);
  public static native int nFindBiometrics(long seal, int dataType, String format, long list);
  public static native int nBuildVdsAsJson(long seal, String indentation, byte[] buffer, int[] size);
  public static native int nBuildVdsAsXml(long seal, String language, byte[] buffer, int[] size);
  public static native int nClearDownloadCache(long seal);
  public static native int nGetTakenAnswerCount(long seal, int[] count);
  public static native int nGetTakenAnswerAddress(long seal, int index, byte[] buffer, int[] size);
  public static native int nGetTakenAnswerSha256(long seal, int index, byte[] buffer, int[] size);
  public static native int nSetTimeZoneOffset(long seal, int offset);
  public static native int nComputeSha256(byte[] data, byte[] buffer, int[] size);
}
