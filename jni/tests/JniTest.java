import eu.korv.tavro.BarcodeReader;
import eu.korv.tavro.BiometricDataType;
import eu.korv.tavro.DateTime;
import eu.korv.tavro.FieldExtensionType;
import eu.korv.tavro.FieldType;
import eu.korv.tavro.LibVersion;
import eu.korv.tavro.Log;
import eu.korv.tavro.LogItemType;
import eu.korv.tavro.ResourceCallbackArgs;
import eu.korv.tavro.ResourceType;
import eu.korv.tavro.Tavro;
import eu.korv.tavro.TavroError;
import eu.korv.tavro.TavroFormat;
import eu.korv.tavro.TavroLibrary;
import eu.korv.tavro.TakenAnswer;
import eu.korv.tavro.UserAuthenticationMethod;
import eu.korv.tavro.VerificationResult;
import eu.korv.tavro.VisibilityCondition;
import com.sun.net.httpserver.HttpServer;
import java.lang.reflect.Field;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Base64;
import java.util.HexFormat;
import java.util.List;
import java.security.MessageDigest;
import java.util.concurrent.atomic.AtomicInteger;

/** The Java binding as Java programs see it. usage: JniTest TESTKIT_DIR SEAL_PICTURE */
public final class JniTest {
  private static int passed;
  private static int failed;

  // The converters of the binding, reached through a test-only native library.
  static native void nStoreConstant(String enumeration, int value, Object holder);
  static native int nConstantValue(String enumeration, Object constant);
  static native void nCopyVerificationResult(Object from, Object to);
  static native void nCopyLibVersion(Object from, Object to);

  /** One field per enumeration, named after it, for the converters to store into. */
  static final class Holder {
    TavroError tavroError;
    TavroFormat tavroFormat;
    FieldType fieldType;
    ResourceType resourceType;
    BiometricDataType biometricDataType;
    LogItemType logItemType;
    UserAuthenticationMethod userAuthenticationMethod;
    VisibilityCondition visibilityCondition;
    FieldExtensionType fieldExtensionType;
  }

  private static void check(String name, boolean ok) {
    if (ok) {
      ++passed;
    } else {
      ++failed;
      System.out.println("FAILED: " + name);
    }
  }

  private static void checkEquals(String name, Object expected, Object actual) {
    boolean ok = expected == null ? actual == null : expected.equals(actual);
    if (!ok) System.out.println("  expected " + expected + ", got " + actual);
    check(name, ok);
  }

  private static String text(byte[] buffer, int length) {
    return new String(buffer, 0, length, StandardCharsets.UTF_8);
  }

  private static void version() {
    LibVersion version = new LibVersion();
    checkEquals("version status", 0, TavroLibrary.nGetVersionEx(version));
    checkEquals("version", "1/52/0", version.major + "/" + version.minor + "/" + version.build);
    checkEquals("version null record", -8002, TavroLibrary.nGetVersionEx(null));
  }

  private static void errorMessages() {
    checkEquals("message of -8001", "Tavro Error: The handle is invalid.", TavroError.nGetTavroErrorMessage(-8001));
    checkEquals("message of -8035", null, TavroError.nGetTavroErrorMessage(-8035));
  }

  private static void bufferProtocol() {
    int[] size = {0};
    checkEquals("ask size", -1, TavroLibrary.nGetVersion(null, size));
    checkEquals("needed size", 7, size[0]);
    // A size above the array's length reaches C as the length: nothing is written past it.
    byte[] small = new byte[3];
    size[0] = 100;
    checkEquals("size above length", -1, TavroLibrary.nGetVersion(small, size));
    checkEquals("size above length answer", 7, size[0]);
    checkEquals("small buffer untouched", "[0, 0, 0]", Arrays.toString(small));
    byte[] buffer = new byte[7];
    size[0] = 100;
    checkEquals("clamped fits", 0, TavroLibrary.nGetVersion(buffer, size));
    checkEquals("text", "1.52.0", text(buffer, size[0]));
    checkEquals("terminating zero", 0, (int) buffer[6]);
    checkEquals("null size array", -8002, TavroLibrary.nGetVersion(buffer, null));
    checkEquals("empty size array", -8002, TavroLibrary.nGetVersion(buffer, new int[0]));
  }

  private static void handlesAndScalars() {
    long[] date = {0};
    checkEquals("initialize", 0, DateTime.nInitialize(date));
    check("initialize fills", date[0] != 0);
    int[] year = {7};
    checkEquals("year status", 0, DateTime.nGetYear(date[0], year));
    checkEquals("year", 0, year[0]);
    checkEquals("null out array", -8002, DateTime.nGetYear(date[0], null));
    checkEquals("empty out array", -8002, DateTime.nGetYear(date[0], new int[0]));
    checkEquals("null boolean out", -8002, DateTime.nIsValid(date[0], null));
    checkEquals("dispose", 0, DateTime.nDispose(date));
    checkEquals("disposed handle", 0L, date[0]);
    checkEquals("null handle", -8001, DateTime.nGetYear(date[0], year));
    checkEquals("initialize null array", -8001, DateTime.nInitialize(null));
    checkEquals("initialize empty array", -8001, DateTime.nInitialize(new long[0]));
    checkEquals("dispose null array", 0, Tavro.nDispose(null));
    long[] none = {0};
    checkEquals("dispose null handle", 0, Tavro.nDispose(none));
    checkEquals("dispose null handle leaves 0", 0L, none[0]);
  }

  private static void utf8Texts() {
    long[] seal = {0};
    Tavro.nInitialize(seal);
    String address = "https://example.test/\u00e9\ud83d\ude00/lotl.xml";
    checkEquals("set non-BMP text", 0, Tavro.nSetLotlUrl(seal[0], address));
    byte[] buffer = new byte[100];
    int[] size = {buffer.length};
    checkEquals("get text", 0, Tavro.nGetLotlUrl(seal[0], buffer, size));
    checkEquals("standard UTF-8", Arrays.toString(address.getBytes(StandardCharsets.UTF_8)),
        Arrays.toString(Arrays.copyOf(buffer, size[0])));
    // A lone surrogate has no UTF-8 form: it becomes U+FFFD.
    checkEquals("set lone surrogate", 0, Tavro.nSetLotlUrl(seal[0], "a\ud800b"));
    size[0] = buffer.length;
    checkEquals("get lone surrogate", 0, Tavro.nGetLotlUrl(seal[0], buffer, size));
    checkEquals("replacement character", "a\ufffdb", text(buffer, size[0]));
    Tavro.nDispose(seal);
  }

  private static String lowerFirst(String name) {
    return Character.toLowerCase(name.charAt(0)) + name.substring(1);
  }

  private static void enumerations() throws Exception {
    Class<?>[] types = {TavroError.class, TavroFormat.class, FieldType.class, ResourceType.class,
        BiometricDataType.class, LogItemType.class, UserAuthenticationMethod.class, VisibilityCondition.class,
        FieldExtensionType.class};
    for (Class<?> type : types) {
      String name = type.getSimpleName();
      Field field = Holder.class.getDeclaredField(lowerFirst(name));
      for (Object constant : type.getEnumConstants()) {
        int value = (int) type.getMethod("getValue").invoke(constant);
        checkEquals(name + " to int " + constant, value, nConstantValue(name, constant));
        Holder holder = new Holder();
        nStoreConstant(name, value, holder);
        checkEquals(name + " from int " + value, constant, field.get(holder));
      }
      Holder holder = new Holder();
      field.set(holder, type.getEnumConstants()[0]);
      nStoreConstant(name, 12345, holder);
      checkEquals(name + " value without constant", null, field.get(holder));
    }
    Holder holder = new Holder();
    nStoreConstant("TavroError", -8004, holder);
    checkEquals("JAVA_EXCEPTION", TavroError.JAVA_EXCEPTION, holder.tavroError);
    nStoreConstant("TavroError", -8035, holder);
    checkEquals("-8035 stores null", null, holder.tavroError);
    checkEquals("TIME", 8, nConstantValue("FieldType", FieldType.TIME));
  }

  private static void records() {
    VerificationResult from = new VerificationResult();
    from.certificationChainVerified = 1;
    from.governanceValid = 0;
    from.lotlGovernanceValid = -1;
    from.tslGovernanceValid = 1;
    from.manifestGovernanceValid = 0;
    from.vdsNotExpired = 1;
    from.vdsSignatureVerified = 0;
    from.caCertificateVerified = 1;
    from.signingCertificateUsageAuthorized = 0;
    VerificationResult to = new VerificationResult();
    nCopyVerificationResult(from, to);
    checkEquals("verification record both ways", describe(from), describe(to));
    LibVersion version = new LibVersion();
    version.major = 4;
    version.minor = 5;
    version.build = 6;
    LibVersion copy = new LibVersion();
    nCopyLibVersion(version, copy);
    checkEquals("version record both ways", "4.5.6", copy.major + "." + copy.minor + "." + copy.build);
  }

  private static String describe(VerificationResult r) {
    return r.certificationChainVerified + "," + r.governanceValid + "," + r.lotlGovernanceValid + ","
        + r.tslGovernanceValid + "," + r.manifestGovernanceValid + "," + r.vdsNotExpired + ","
        + r.vdsSignatureVerified + "," + r.caCertificateVerified + "," + r.signingCertificateUsageAuthorized;
  }

  /** Serves the kit's files to the seal, as a web server would. */
  private static int serveKit(Path kit, String base, long args) {
    int[] size = {0};
    ResourceCallbackArgs.nGetUri(args, null, size);
    byte[] uri = new byte[Math.max(size[0], 1)];
    if (ResourceCallbackArgs.nGetUri(args, uri, size) != 0) return -8005;
    String address = text(uri, size[0]);
    if (!address.startsWith(base + "/")) return -8005;
    try {
      byte[] body = Files.readAllBytes(kit.resolve(address.substring(base.length() + 1)));
      return ResourceCallbackArgs.nSetOutputData(args, body);
    } catch (Exception e) {
      return -8005;
    }
  }

  private static void callbacks(Path kit) throws Exception {
    byte[] body = Files.readAllBytes(kit.resolve("seal/iso-KT01.bin"));
    String base = Files.readString(kit.resolve("base-url.txt")).trim();
    long[] seal = {0};
    Tavro.nInitialize(seal);
    Tavro.nSetLotlUrl(seal[0], base + "/seal/lotl.xml");

    checkEquals("register", 0, Tavro.setExternalResourceCallback(seal[0], (s, args) -> 3));
    VerificationResult result = new VerificationResult();
    checkEquals("callback status ends the verification", 3, Tavro.nVerifyFromBuffer(seal[0], body, result));
    checkEquals("failed verification leaves the record", describe(new VerificationResult()), describe(result));

    Tavro.setExternalResourceCallback(seal[0], (s, args) -> {
      throw new IllegalStateException("callback failed");
    });
    String caught = null;
    try {
      Tavro.nVerifyFromBuffer(seal[0], body, result);
    } catch (IllegalStateException e) {
      caught = e.getMessage();
    }
    checkEquals("exception reaches the caller", "callback failed", caught);
    checkEquals("record untouched after the exception", describe(new VerificationResult()), describe(result));

    Tavro.setExternalResourceCallback(seal[0], (s, args) -> serveKit(kit, base, args));
    checkEquals("governance off", 0, Tavro.nSetVerifiesGovernance(seal[0], false));
    checkEquals("kit seal verifies", 0, Tavro.nVerifyFromBuffer(seal[0], body, result));
    checkEquals("signature verified", 1, result.vdsSignatureVerified);
    checkEquals("chain verified", 1, result.certificationChainVerified);
    VerificationResult again = new VerificationResult();
    checkEquals("result again", 0, Tavro.nGetVerificationResult(seal[0], again));
    checkEquals("same record", describe(result), describe(again));
    checkEquals("result into null", -8002, Tavro.nGetVerificationResult(seal[0], null));
    checkEquals("verify with null record", 0, Tavro.nVerifyFromBuffer(seal[0], body, null));
    int[] format = {-1};
    Tavro.nGetFormat(seal[0], format);
    checkEquals("format", TavroFormat.VDS_ISO_22376_2023, TavroFormat.fromValue(format[0]));
    long[] payload = {0};
    eu.korv.tavro.Field.nInitialize(payload);
    checkEquals("payload", 0, Tavro.nGetPayload(seal[0], payload[0]));
    long[] value = {5};
    checkEquals("integer of an object field", -8002, eu.korv.tavro.Field.nGetValueAsInteger(payload[0], value));
    checkEquals("integer left at 0", 0L, value[0]);
    eu.korv.tavro.Field.nDispose(payload);
    long[] date = {0};
    DateTime.nInitialize(date);
    checkEquals("signature date", 0, Tavro.nGetSignatureDate(seal[0], date[0]));
    int[] size = {0};
    checkEquals("date text size", -1, DateTime.nToString(date[0], null, size));
    byte[] dateText = new byte[size[0]];
    checkEquals("date text", 0, DateTime.nToString(date[0], dateText, size));
    checkEquals("date text length", dateText.length - 1, size[0]);
    checkEquals("date text zero", 0, (int) dateText[size[0]]);
    DateTime.nDispose(date);
    checkEquals("failed verification", -8009, Tavro.nVerifyFromBuffer(seal[0], new byte[] {1, 2, 3}, again));
    checkEquals("record kept on failure", describe(result), describe(again));
    Tavro.nDispose(seal);
    nullCallbackAndDispose(body);
  }

  /**
   * One address asked twice with different bytes: a stale TSL in hand, then its refresh, an older
   * list. The list in hand is among the answers taken, the refused refresh is not.
   */
  private static void takenAnswers(Path kit) throws Exception {
    byte[] body = Files.readAllBytes(kit.resolve("seal/iso-KT01.bin"));
    String base = Files.readString(kit.resolve("base-url.txt")).trim();
    String tsl = base + "/seal/tsl.xml";
    byte[] inHand = Files.readAllBytes(kit.resolve("seal-tsl-stale-seq5.xml"));
    byte[] older = Files.readAllBytes(kit.resolve("seal/tsl.xml"));
    long[] seal = {0};
    Tavro.nInitialize(seal);
    Tavro.nSetTslUrl(seal[0], tsl);
    Tavro.setExternalResourceCallback(seal[0], (s, args) -> {
      boolean[] update = {false};
      ResourceCallbackArgs.nGetRequiresUpdate(args, update);
      int[] size = {0};
      ResourceCallbackArgs.nGetUri(args, null, size);
      byte[] uri = new byte[size[0]];
      ResourceCallbackArgs.nGetUri(args, uri, size);
      if (!text(uri, size[0]).equals(tsl)) return -8005;
      return ResourceCallbackArgs.nSetOutputData(args, update[0] ? older : inHand);
    });
    Tavro.nVerifyFromBuffer(seal[0], body, null);
    List<TakenAnswer> taken = Tavro.getTakenAnswers(seal[0]);
    checkEquals("answers taken", List.of(new TakenAnswer(tsl, sha256(inHand))), taken);
    check("refused refresh absent", !taken.contains(new TakenAnswer(tsl, sha256(older))));
    Tavro.nClearDownloadCache(seal[0]);
    checkEquals("no answers once the download cache is cleared", List.of(), Tavro.getTakenAnswers(seal[0]));
    Tavro.nDispose(seal);
  }

  private static String sha256(byte[] bytes) throws Exception {
    return HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(bytes));
  }

  /**
   * Of the kit's seal on the right of its copy changed after signing, the copy, first in reading
   * order, is verified, and the log names both seals and their places.
   */
  private static void twoSeals(Path kit, Path picture) throws Exception {
    String base = Files.readString(kit.resolve("base-url.txt")).trim();
    long[] seal = {0};
    Tavro.nInitialize(seal);
    Tavro.nSetLotlUrl(seal[0], base + "/seal/lotl.xml");
    Tavro.setExternalResourceCallback(seal[0], (s, args) -> serveKit(kit, base, args));
    Tavro.nSetVerifiesGovernance(seal[0], false);
    VerificationResult result = new VerificationResult();
    checkEquals("two seals: verified", 0, Tavro.nVerifyFromBuffer(seal[0], Files.readAllBytes(picture), result));
    checkEquals("two seals: the copy on the left verified", 0, result.vdsSignatureVerified);
    long[] log = {0};
    Log.nInitialize(log);
    checkEquals("two seals: log", 0, Tavro.nGetLog(seal[0], log[0]));
    int[] size = {0};
    Log.nExportToJson(log[0], "", false, null, size);
    byte[] json = new byte[Math.max(size[0], 1)];
    checkEquals("two seals: log as JSON", 0, Log.nExportToJson(log[0], "", false, json, size));
    String logged = text(json, size[0]);
    check("two seals: both named",
        logged.contains("the picture holds 2 seals among its 2 barcodes, barcodes 1, 2 in reading order"));
    check("two seals: their places",
        logged.contains("the seals of the picture, their top-left corners in pixels: barcode 1 at x "));
    Log.nDispose(log);
    Tavro.nDispose(seal);
  }

  /** Whether one of the binding's callback maps still holds the seal. */
  private static boolean callbackMapsHold(long seal) throws Exception {
    for (String name : new String[] {"externalResourceCallbacks", "decryptionCallbacks"}) {
      Field map = Tavro.class.getDeclaredField(name);
      map.setAccessible(true);
      if (((java.util.Map<?, ?>) map.get(null)).containsKey(seal)) return true;
    }
    return false;
  }

  /** A null callback gives the fetching back to the library; dispose drops the callbacks. */
  private static void nullCallbackAndDispose(byte[] body) throws Exception {
    // The LoTL's address is on a server of this test, which counts what it is asked for.
    AtomicInteger requests = new AtomicInteger();
    HttpServer server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
    server.createContext("/", exchange -> {
      requests.incrementAndGet();
      exchange.sendResponseHeaders(404, -1);
      exchange.close();
    });
    server.start();
    long[] seal = {0};
    Tavro.nInitialize(seal);
    try {
      Tavro.nSetLotlUrl(seal[0], "http://127.0.0.1:" + server.getAddress().getPort() + "/seal/lotl.xml");
      checkEquals("refusing callback", 0, Tavro.setExternalResourceCallback(seal[0], (s, args) -> 3));
      checkEquals("the callback answers the fetch", 3, Tavro.nVerifyFromBuffer(seal[0], body, null));
      checkEquals("nothing downloaded", 0, requests.get());
      checkEquals("null callback", 0, Tavro.setExternalResourceCallback(seal[0], null));
      int status = Tavro.nVerifyFromBuffer(seal[0], body, null);
      check("null callback: no bridge answers the fetch", status != 3 && status != -8005);
      check("null callback: the library downloads by itself", requests.get() > 0);
      checkEquals("null decryption callback", 0, Tavro.setDecryptionCallback(seal[0], null));
    } finally {
      server.stop(0);
    }

    Tavro.setExternalResourceCallback(seal[0], (s, args) -> 0);
    Tavro.setDecryptionCallback(seal[0], (s, args) -> 0);
    long value = seal[0];
    check("callback maps hold the seal", callbackMapsHold(value));
    checkEquals("dispose", 0, Tavro.nDispose(seal));
    check("dispose releases the seal's callbacks", !callbackMapsHold(value));
  }

  /** A PBM on which the barcode library of the reader process aborts. */
  private static final String ABORTING_PBM =
      "UDQgNDMgMzZEbm4HBwcHBwcHBwcHB25ubm5ubv////////////////////////8qKioqKioqKioqKioqKioqKioqKioqKioqKioq"
          + "KirfKir////29vb29vb29vb29vb29vb29vb29vb29vb29kRVUPb29vb29vYqKioqKv/////////////7/////////////////25u"
          + "bgcHBwcHBwcHB7wHBwcHBwcHBwdubm5ubm7///////////b29vb29vb29vb2bm5ubm5ubm5ubm5ubpaWKbE1Q1JJRkYwMv//////"
          + "//////////////////////////////////////////9GNEtOSvZbVjJENDA1";

  /** A picture that stops its reader answers -8009; the JVM goes on and reads the next picture. */
  private static void pictureReader(Path genuinePicture) throws Exception {
    long[] reader = new long[1];
    checkEquals("barcode reader", 0, BarcodeReader.nInitialize(reader));
    boolean[] found = {true};
    checkEquals("aborting picture", -8009,
        BarcodeReader.nDecode(reader[0], Base64.getDecoder().decode(ABORTING_PBM), found));
    check("aborting picture: nothing found", !found[0]);
    checkEquals("next picture", 0, BarcodeReader.nDecode(reader[0], Files.readAllBytes(genuinePicture), found));
    check("next picture: read", found[0]);
    checkEquals("barcode reader dispose", 0, BarcodeReader.nDispose(reader));
  }

  /** In a JVM of its own: 64 threads read pictures while System.exit ends the JVM. */
  private static void exitWhileReading(Path picture, long milliseconds) throws Exception {
    byte[] bytes = Files.readAllBytes(picture);
    byte[] aborting = Base64.getDecoder().decode(ABORTING_PBM);
    for (int i = 0; i < 64; ++i) {
      final byte[] read = i % 4 == 0 ? aborting : bytes;
      Thread thread = new Thread(() -> {
        long[] reader = new long[1];
        BarcodeReader.nInitialize(reader);
        boolean[] found = {false};
        for (;;) BarcodeReader.nDecode(reader[0], read, found);
      });
      thread.setDaemon(true);
      thread.start();
    }
    Thread.sleep(milliseconds);
    System.exit(0);
  }

  /** System.exit while 64 threads read never ends the JVM with a fatal error, repeated. */
  private static void exitWhileReadingRepeated(Path picture) throws Exception {
    String java = ProcessHandle.current().info().command().orElse("java");
    Path errors = Files.createTempDirectory("korv-jni-exit");
    for (int run = 0; run < 8; ++run) {
      Path errorFile = errors.resolve("hs_err_" + run + ".log");
      Process child = new ProcessBuilder(java, "-Xcheck:jni", "-XX:ErrorFile=" + errorFile,
          "-Djava.library.path=" + System.getProperty("java.library.path"),
          "-cp", System.getProperty("java.class.path"), "JniTest", "--exit-while-reading", picture.toString(),
          Long.toString(100 + run * 150L))
          .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
      checkEquals("exit while reading " + run + ": status", 0, child.waitFor());
      check("exit while reading " + run + ": no fatal error report", !Files.exists(errorFile));
      Files.deleteIfExists(errorFile);
    }
    Files.delete(errors);
  }

  public static void main(String[] arguments) throws Exception {
    System.loadLibrary("korvTavro");
    if (arguments.length == 3 && arguments[0].equals("--exit-while-reading")) {
      exitWhileReading(Path.of(arguments[1]), Long.parseLong(arguments[2]));
      return;
    }
    System.loadLibrary("korvTavroJniProbe");
    version();
    errorMessages();
    bufferProtocol();
    handlesAndScalars();
    utf8Texts();
    enumerations();
    records();
    callbacks(Path.of(arguments[0]));
    takenAnswers(Path.of(arguments[0]));
    pictureReader(Path.of(arguments[1]));
    twoSeals(Path.of(arguments[0]), Path.of(arguments[1]).resolveSibling("two-seals.png"));
    exitWhileReadingRepeated(Path.of(arguments[1]));
    System.out.println(passed + " passed, " + failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }
}
