// Costs of whole verifications against the library calls they cannot avoid, on the same inputs:
//   IsoSeal/Verify        a kit ISO 22376 seal from its bytes, every check on
//   IsoSeal/Floor         OpenSSL: the seal signature and the chain's certificate signatures;
//                         xmlsec1: the LoTL, TSL and manifest signatures; libxml2: parsing them
//   Picture/Verify        the same seal from a PNG picture of its Data Matrix
//   Picture/ZXing         decoding that picture and reading its barcode with zxing-cpp alone
//   Picture/Read          the library's own picture path alone (korvImageCpp::readFirstBarcode)
//   Picture/FloorInSequence  Picture/ZXing then IsoSeal/Floor in each iteration
//   Picture/ForkExit      fork, _exit and wait of a child of this process, which has mapped the
//                         picture libraries as the reader's template has: the least a picture
//                         costs beyond its reading, one reader per picture (counter: the objects
//                         mapped)
//   Picture/ForkExitSideBySide/<n>  the same in n processes at once (copies of this one), 40
//                         forks each: forks per second across them, the machine's own bound on
//                         readers started side by side
//   Picture/Threads       korvImageCpp::readFirstBarcode on the seal picture, on 1 and 8 threads
//                         at once: pictures per second of wall time
//   Largest/<n>           korvImageCpp::readFirstBarcode on picture n of bench/LargestPictures.h:
//                         0 a plain 8-bit grey picture of the largest size, then each costly
//                         form as large as the picture check lets it through
//   TwoDDoc/Decode        French 2D-Doc texts (versions 3 and 4), signature and governance off
//   TwoDDoc/DecodeReal    the same on the published texts of ../shared/realdata/2ddoc-text
//   TwoDDoc/DecodeRealThreads  the same on 8 threads, each with its own seal object
//   Stream/IsoSeal        a stream of 1,000 kit ISO seals of one signer, each with its own payload,
//                         every check on; one seal object per thread, on 1 and 8 threads
//   Stream/IsoSealFloor   OpenSSL: the seal signature and one X509_verify_cert of its path
//   Stream/TwoDDoc        the same for a stream of kit 2D-Doc texts, signature and national TSL on
//   Stream/TwoDDocFloor   its floor, as for the ISO stream
// Everything the verification fetches is served from memory through the resource callback; the
// kit (scripts/testkit/make-kit.sh) is read once before the measurements.
// Whatever reads a picture is timed in wall time: the picture may be read by another process,
// whose work the caller's CPU time does not hold.
#include <benchmark/benchmark.h>

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <libxml/parser.h>
#include <xmlsec/app.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "bench/LargestPictures.h"
#include "core/tests/RealData.h"
#include "image/BarcodeReading.h"
#include "image/tests/TestPictures.h"
#include "iso22376/Base32.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"
#include "trust/tests/SealKit.h"

using korvTavroCpp::Tavro;
using korvTavroCpp::VerificationResult;

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench setup failed: %s\n", what.c_str());
  std::exit(1);
}

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The kit read into memory once: the seal, its picture and every document its verification fetches.
struct Inputs {
  Bytes seal;
  Bytes picture;
  std::string lotlUrl;
  korvTest::KitServer server;
  std::vector<std::string> xmlDocuments;  // LoTL, TSL, manifest
  Bytes signer, issuer, root;             // DER certificates of the chain

  Inputs() {
    seal = kit::bytes("seal/iso-KT01.bin");
    if (seal.empty()) fail("no kit seal; make the kit with scripts/testkit/make-kit.sh");
    picture = testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, seal), ".png");
    const std::string base = kit::baseUrl();
    lotlUrl = base + "/seal/lotl.xml";
    for (const char* file : {"seal/lotl.xml", "seal/tsl.xml", "seal/000001.xml", "KT01.cer", "int.der", "int.crl",
                             "root.crl", "root.der"}) {
      const Bytes body = kit::bytes(file);
      if (body.empty()) fail(std::string("kit file missing: ") + file);
      server.bodies[base + "/" + file] = asText(body);
    }
    xmlDocuments = {asText(kit::bytes("seal/lotl.xml")), asText(kit::bytes("seal/tsl.xml")),
                    asText(kit::bytes("seal/000001.xml"))};
    signer = kit::bytes("KT01.cer");
    issuer = kit::bytes("int.der");
    root = kit::bytes("root.der");
  }
};

Inputs& inputs() {
  static Inputs* in = new Inputs();
  return *in;
}

// Kept alive for the whole run so that the library's one-time XML initialisation is not measured.
Tavro& keeper() {
  static Tavro* seal = new Tavro();
  return *seal;
}

// The CA directory of the kit for every measurement, set once and never reset: measurements run
// interleaved, so none may end it for the others.
void useKitDirectory() {
  static const korvTest::KitDirectory* directory = new korvTest::KitDirectory();
  static_cast<void>(directory);
}

int verifySeal(const Bytes& data, VerificationResult& record, Tavro* keepLog = nullptr) {
  Inputs& in = inputs();
  Tavro local;
  Tavro& seal = keepLog != nullptr ? *keepLog : local;
  seal.setExternalResourceCallback(&korvTest::KitServer::serve, &in.server);
  seal.setLotlUrl(in.lotlUrl.c_str());
  seal.setVerifiesGovernance(true);
  return seal.verifyFromBuffer(data.data(), static_cast<int>(data.size()), &record);
}

// Verifies the kit seal from data (its bytes or its picture); fails the run unless every check
// passes and every document came from memory.
void SealVerify(benchmark::State& state, const Bytes& data, const std::string& what) {
  keeper();
  useKitDirectory();
  Inputs& in = inputs();
  in.server.requested.clear();
  Tavro first;
  VerificationResult record = korvTest::unsetRecord();
  if (verifySeal(data, record, &first) != 0 || korvTest::values(record) != std::vector<int>(9, 1))
    fail(what + ": the kit seal does not pass every check\n" + korvTest::logText(first));
  for (const std::string& address : in.server.requested)
    if (in.server.bodies.count(address) == 0) fail(what + ": not served from memory: " + address);
  for (auto _ : state) {
    // Cold: no governance document's signature is taken as verified before.
    korvTavroCpp::forgetValidDocuments();
    benchmark::DoNotOptimize(verifySeal(data, record));
    in.server.requested.clear();
  }
}

void IsoSealVerify(benchmark::State& state) { SealVerify(state, inputs().seal, "seal bytes"); }

void PictureVerify(benchmark::State& state) { SealVerify(state, inputs().picture, "seal picture"); }

// ---- The floor of a seal verification

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr readCertificate(const Bytes& der) {
  const unsigned char* cursor = der.data();
  return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
}

// OpenSSL's check of a raw P-256 signature r || s of SHA-256(message).
bool rawSignatureFloor(const unsigned char* message, size_t size, const unsigned char* raw, X509* signer) {
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(signer)) == 1 &&
                  EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(derSize), message, size) == 1;
  OPENSSL_free(der);
  return ok;
}

// What an ISO seal's signature is made over: its header, then SHA-256 of its payload.
constexpr size_t kIsoHeaderSize = 19;  // 0xDE, version 3, agency, CA and certificate, manifest, date, length

size_t isoPayloadSize(const Bytes& seal) { return static_cast<size_t>(seal[17]) << 8 | seal[18]; }

Bytes isoSignedMessage(const Bytes& seal) {
  unsigned char inner[SHA256_DIGEST_LENGTH];
  SHA256(seal.data() + kIsoHeaderSize, isoPayloadSize(seal), inner);
  Bytes message(kIsoHeaderSize + sizeof inner);
  std::copy(seal.begin(), seal.begin() + kIsoHeaderSize, message.begin());
  std::copy(inner, inner + sizeof inner, message.begin() + kIsoHeaderSize);
  return message;
}

// The seal signature: raw r || s over the signed message, under the signer's key.
bool sealSignatureFloor(const Bytes& seal, X509* signer) {
  const Bytes message = isoSignedMessage(seal);
  return rawSignatureFloor(message.data(), message.size(), seal.data() + kIsoHeaderSize + isoPayloadSize(seal),
                           signer);
}

struct KeysManager {
  xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
  KeysManager(const Bytes& root, const Bytes& issuer) {
    if (manager == nullptr || xmlSecOpenSSLAppDefaultKeysMngrInit(manager) < 0 ||
        xmlSecOpenSSLAppKeysMngrCertLoadMemory(manager, root.data(), root.size(), xmlSecKeyDataFormatDer,
                                               xmlSecKeyDataTypeTrusted) < 0 ||
        xmlSecOpenSSLAppKeysMngrCertLoadMemory(manager, issuer.data(), issuer.size(), xmlSecKeyDataFormatDer,
                                               xmlSecKeyDataTypeTrusted) < 0)
      fail("xmlsec keys manager");
  }
  ~KeysManager() { xmlSecKeysMngrDestroy(manager); }
};

// Parses the document with libxml2 and verifies its signature with xmlsec1.
bool xmlSignatureFloor(const std::string& text, xmlSecKeysMngrPtr manager) {
  static const xmlChar* ids[] = {BAD_CAST "Id", BAD_CAST "ID", BAD_CAST "id", nullptr};
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  xmlSecAddIDs(doc.get(), root, ids);
  xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
  std::unique_ptr<xmlSecDSigCtx, decltype(&xmlSecDSigCtxDestroy)> ctx(xmlSecDSigCtxCreate(manager),
                                                                      xmlSecDSigCtxDestroy);
  return signature != nullptr && ctx && xmlSecDSigCtxVerify(ctx.get(), signature) == 0 &&
         ctx->status == xmlSecDSigStatusSucceeded;
}

bool verificationFloor(xmlSecKeysMngrPtr manager) {
  Inputs& in = inputs();
  X509Ptr signer = readCertificate(in.signer), issuer = readCertificate(in.issuer), root = readCertificate(in.root);
  bool ok = signer && issuer && root && sealSignatureFloor(in.seal, signer.get()) &&
            X509_verify(signer.get(), X509_get0_pubkey(issuer.get())) == 1 &&
            X509_verify(issuer.get(), X509_get0_pubkey(root.get())) == 1;
  for (const std::string& document : in.xmlDocuments) ok = xmlSignatureFloor(document, manager) && ok;
  return ok;
}

void IsoSealFloor(benchmark::State& state) {
  keeper();
  KeysManager keys(inputs().root, inputs().issuer);
  if (!verificationFloor(keys.manager)) fail("the floor's own verification of the kit seal failed");
  for (auto _ : state) benchmark::DoNotOptimize(verificationFloor(keys.manager));
}

// The barcode reader's own work on the picture, with the options the library reads with.
bool readPictureAlone(const Bytes& png) {
  const cv::Mat grey = cv::imdecode(png, cv::IMREAD_GRAYSCALE);
  ZXing::DecodeHints hints;
  hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
  hints.setTryCode39ExtendedMode(true);
  hints.setReturnCodabarStartEnd(true);
  const ZXing::Results results =
      ZXing::ReadBarcodes(ZXing::ImageView(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum), hints);
  return !results.empty() && results.front().bytes().size() == inputs().seal.size();
}

void PictureZXing(benchmark::State& state) {
  if (!readPictureAlone(inputs().picture)) fail("zxing-cpp does not read the seal picture");
  for (auto _ : state) benchmark::DoNotOptimize(readPictureAlone(inputs().picture));
}

// The library's own picture path alone (decoding and barcode reading), to set beside the above.
void PictureRead(benchmark::State& state) {
  const Bytes& png = inputs().picture;
  for (auto _ : state)
    benchmark::DoNotOptimize(korvImageCpp::readFirstBarcode(png.data(), static_cast<int>(png.size())).found);
}

// Each thread reads the seal picture in turn; fails the measurement unless every reading finds
// the seal's bytes.
void PictureThreads(benchmark::State& state) {
  const Bytes& png = inputs().picture;
  bool read = true;
  for (auto _ : state) {
    const auto reading = korvImageCpp::readFirstBarcode(png.data(), static_cast<int>(png.size()));
    read = read && reading.found && reading.bytes == inputs().seal;
  }
  if (!read) state.SkipWithError("a thread did not read the seal picture");
  state.SetItemsProcessed(state.iterations());
}

// The floor of row 2 done as a verification does it, one part after the other in one thread:
// each part runs slower after the other than on its own (caches refilled), so this shows what
// the sum of the two separate floors leaves out.
void PictureFloorInSequence(benchmark::State& state) {
  KeysManager keys(inputs().root, inputs().issuer);
  for (auto _ : state) {
    benchmark::DoNotOptimize(readPictureAlone(inputs().picture));
    benchmark::DoNotOptimize(verificationFloor(keys.manager));
  }
}

int countObject(dl_phdr_info*, size_t, void* count) {
  ++*static_cast<int*>(count);
  return 0;
}

void PictureForkExit(benchmark::State& state) {
  // The picture libraries loaded and used once, as in a template after its warm-up.
  if (!readPictureAlone(inputs().picture)) fail("zxing-cpp does not read the seal picture");
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) state.SkipWithError("no child could be forked");
  }
  int objects = 0;
  dl_iterate_phdr(countObject, &objects);
  state.counters["objects"] = objects;
}

// The machine's own bound on readers forked side by side: N processes, each a copy of this one
// with the picture libraries mapped, fork, _exit and wait for children of their own at once, a
// fixed number each; forks per second across all of them. Where N = 8 gives no more than N = 1,
// the kernel serializes forks, and no design of one reader per picture reads more on 8 threads.
void PictureForkExitSideBySide(benchmark::State& state) {
  if (!readPictureAlone(inputs().picture)) fail("zxing-cpp does not read the seal picture");
  constexpr int forksEach = 40;
  const int processes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<pid_t> workers;
    for (int p = 0; p < processes; ++p) {
      const pid_t worker = fork();
      if (worker == 0) {
        for (int i = 0; i < forksEach; ++i) {
          const pid_t child = fork();
          if (child == 0) _exit(0);
          int status = 0;
          if (child < 0 || waitpid(child, &status, 0) != child) _exit(1);
        }
        _exit(0);
      }
      if (worker > 0) workers.push_back(worker);
    }
    bool failed = static_cast<int>(workers.size()) != processes;
    for (const pid_t worker : workers) {
      int status = 0;
      failed = failed || waitpid(worker, &status, 0) != worker || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    if (failed) state.SkipWithError("no child could be forked");
  }
  state.SetItemsProcessed(state.iterations() * processes * forksEach);
}

// ---- pictures at the largest size the picture check lets through

const std::vector<largestpictures::Form>& largestForms() {
  static const auto* forms = new std::vector<largestpictures::Form>(largestpictures::forms());
  return *forms;
}

void LargestPicture(benchmark::State& state, size_t form) {
  const Bytes& bytes = largestForms().at(form).bytes;
  const auto first = korvImageCpp::readFirstBarcode(bytes.data(), static_cast<int>(bytes.size()));
  if (first.refused()) fail("the picture check refuses " + largestForms()[form].name);
  if (form == 0 && !first.found) fail("zxing-cpp does not read the plain picture");
  state.SetLabel(largestForms()[form].name);
  for (auto _ : state)
    benchmark::DoNotOptimize(korvImageCpp::readFirstBarcode(bytes.data(), static_cast<int>(bytes.size())).found);
}

// ---- 2D-Doc text decoding

std::string twoDDocSeal(int version, const std::string& type, const std::string& payload) {
  char v[3];
  std::snprintf(v, sizeof v, "%02d", version);
  std::string seal = std::string("DC") + v + "FR00" + "0001" + "1E6D" + "1E6A" + type + "01";
  if (version == 4) seal += "FR";
  const std::string signature(64, 'S');
  std::string encoded(signature.size() * 2 + 16, '\0');
  encoded.resize(base32_encode(signature.data(), signature.size(), &encoded[0], encoded.size()));
  return seal + payload + "\x1F" + encoded;
}

// Decodes the texts in turn, signature and governance off; fails the run unless each decodes.
void decodeTexts(benchmark::State& state, const std::vector<std::string>& texts) {
  keeper();
  Tavro seal;
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  VerificationResult record;
  for (const std::string& text : texts)
    if (seal.verifyFromString(text.c_str(), &record) != 0) fail("2D-Doc text does not decode:\n" + text);
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(seal.verifyFromString(text.c_str(), &record));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void TwoDDocDecode(benchmark::State& state) {
  const std::string GS = "\x1D";
  decodeTexts(state, {
                         twoDDocSeal(3, "04", "41123456789012" + GS + "433" + GS + "4B20231231" "8D03022024140559"),
                         twoDDocSeal(4, "06", "5T1" "AE0805" "07235959" "70310120231405" "B6X" "6C" "CH"),
                     });
}

// The published 2D-Doc texts, read once; empty when the folder is absent.
const std::vector<std::string>& realTexts() {
  static const std::vector<std::string> texts = korvTest::realTwoDDocTexts();
  return texts;
}

void TwoDDocDecodeReal(benchmark::State& state) {
  if (realTexts().empty()) {
    state.SkipWithError("../shared/realdata/2ddoc-text is absent");
    return;
  }
  decodeTexts(state, realTexts());
}

// ---- Streams of seals of one signer

constexpr int kStreamSeals = 1000;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr readKey(const std::string& kitFile) {
  const std::string pem = kit::text(kitFile);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) fail("kit key missing: " + kitFile);
  return key;
}

// Raw r || s (32 bytes each) of the P-256 signature of SHA-256(message).
Bytes signRaw(EVP_PKEY* key, const unsigned char* message, size_t size) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t derSize = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &derSize, message, size) != 1)
    fail("signing a stream seal");
  Bytes der(derSize);
  if (EVP_DigestSign(ctx.get(), der.data(), &derSize, message, size) != 1) fail("signing a stream seal");
  const unsigned char* cursor = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derSize)),
                                                            ECDSA_SIG_free);
  if (!sig) fail("reading a stream seal's signature");
  Bytes raw(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + 32, 32);
  return raw;
}

// Serves fetched documents from a map filled before the measurements; only read while measuring.
struct MemoryServer {
  std::map<std::string, std::string> bodies;

  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    const auto* self = static_cast<const MemoryServer*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    const auto body = self->bodies.find(args.uri);
    if (body == self->bodies.end()) return korvTavroCpp::ResourceNotFound;
    return args.setOutputData(reinterpret_cast<const unsigned char*>(body->second.data()),
                              static_cast<int>(body->second.size()));
  }

  // Every address a verification through the kit server asked for, with what it served.
  void keep(const korvTest::KitServer& kitServer) {
    for (const std::string& address : kitServer.requested) {
      std::ifstream in(kitServer.fileFor(address), std::ios::binary);
      std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (body.empty()) fail("stream setup: nothing served at " + address);
      bodies[address] = body;
    }
  }
};

// A stream's seals, what their verification fetches, and the signer's path for the floor.
struct Stream {
  std::vector<std::string> seals;
  MemoryServer server;
  X509Ptr signer{nullptr, X509_free}, issuer{nullptr, X509_free}, root{nullptr, X509_free};
  std::string lotlUrl;  // empty for 2D-Doc
  std::vector<int> expectedRecord;
};

void setUpSealObject(Tavro& seal, Stream& stream) {
  seal.setExternalResourceCallback(&MemoryServer::serve, &stream.server);
  if (!stream.lotlUrl.empty()) seal.setLotlUrl(stream.lotlUrl.c_str());
  seal.setVerifiesSignature(true);
  seal.setVerifiesGovernance(true);
}


// Checks one seal of the stream through the kit server and keeps what it fetched.
void firstVerification(Stream& stream, korvTest::KitServer& kitServer, const std::string& what) {
  Tavro seal;
  kitServer.attach(seal);
  if (!stream.lotlUrl.empty()) seal.setLotlUrl(stream.lotlUrl.c_str());
  VerificationResult record = korvTest::unsetRecord();
  const std::string& first = stream.seals.front();
  if (seal.verifyFromBuffer(reinterpret_cast<const unsigned char*>(first.data()), static_cast<int>(first.size()),
                            &record) != 0 ||
      korvTest::values(record) != stream.expectedRecord)
    fail(what + ": the first seal of the stream does not pass its checks\n" + korvTest::logText(seal));
  stream.server.keep(kitServer);
}

// 1,000 copies of the kit seal iso-KT01.bin, each with another number in its payload, signed
// again with the kit key of KT01.
Stream& isoStream() {
  static Stream* stream = [] {
    useKitDirectory();
    auto* s = new Stream;
    const Bytes original = kit::bytes("seal/iso-KT01.bin");
    if (original.empty()) fail("no kit seal; make the kit with scripts/testkit/make-kit.sh");
    // The payload: holder (MessagePack text of 12 characters), number (0xCD and two bytes), date.
    const size_t numberAt = kIsoHeaderSize + 13;
    if (original[numberAt] != 0xCD) fail("the kit seal's payload is not the expected one");
    const KeyPtr key = readKey("KT01.key");
    for (int i = 0; i < kStreamSeals; ++i) {
      Bytes seal(original.begin(), original.begin() + static_cast<long>(kIsoHeaderSize + isoPayloadSize(original)));
      const int number = 1000 + i;
      seal[numberAt + 1] = static_cast<unsigned char>(number >> 8);
      seal[numberAt + 2] = static_cast<unsigned char>(number & 0xFF);
      const Bytes message = isoSignedMessage(seal);
      const Bytes signature = signRaw(key.get(), message.data(), message.size());
      seal.insert(seal.end(), signature.begin(), signature.end());
      s->seals.push_back(asText(seal));
    }
    s->lotlUrl = kit::baseUrl() + "/seal/lotl.xml";
    s->expectedRecord = std::vector<int>(9, 1);
    s->signer = readCertificate(kit::bytes("KT01.cer"));
    s->issuer = readCertificate(kit::bytes("int.der"));
    s->root = readCertificate(kit::bytes("root.der"));
    korvTest::KitServer kitServer;
    firstVerification(*s, kitServer, "ISO stream");
    return s;
  }();
  return *stream;
}

// Kit 2D-Doc texts of FK01 (version 3, diploma), each with another first name, signed again
// with the kit key of FK01; the national TSL is the kit's.
Stream& twoDDocStream() {
  static Stream* stream = [] {
    useKitDirectory();
    auto* s = new Stream;
    const std::string original = kit::text("2ddoc/seal-v3.txt");
    const size_t separator = original.find('\x1F');
    const size_t name = original.find("B1ALICE");
    if (separator == std::string::npos || name == std::string::npos) fail("no kit 2D-Doc seal seal-v3.txt");
    const KeyPtr key = readKey("2ddoc/FK01.key");
    for (int i = 0; i < kStreamSeals; ++i) {
      std::string text = original.substr(0, separator);
      const std::string letters = {static_cast<char>('A' + i / 676), static_cast<char>('A' + i / 26 % 26),
                                   static_cast<char>('A' + i % 26)};
      text.insert(name + 7, letters);
      const Bytes signature =
          signRaw(key.get(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
      std::string encoded(signature.size() * 2 + 16, '\0');
      encoded.resize(base32_encode(reinterpret_cast<const char*>(signature.data()), signature.size(), &encoded[0],
                                   encoded.size()));
      while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
      s->seals.push_back(text + "\x1F" + encoded);
    }
    s->expectedRecord = {1, 1, -1, 1, -1, 1, 1, -1, -1};
    s->signer = readCertificate(kit::bytes("2ddoc/FK01.der"));
    s->issuer = readCertificate(kit::bytes("2ddoc/fr-ca.der"));
    s->root = readCertificate(kit::bytes("root.der"));
    korvTest::KitServer kitServer;
    kitServer.overrides[korvTavroCpp::french2dDocTslUrl] = "2ddoc/tsl.xml";
    firstVerification(*s, kitServer, "2D-Doc stream");
    return s;
  }();
  return *stream;
}

// Each thread verifies the stream's seals in turn with one seal object of its own, starting at
// its own place in the stream.
void StreamVerify(benchmark::State& state, Stream& stream) {
  keeper();
  Tavro seal;
  setUpSealObject(seal, stream);
  VerificationResult record;
  size_t next = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    const std::string& data = stream.seals[next++ % stream.seals.size()];
    benchmark::DoNotOptimize(
        seal.verifyFromBuffer(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), &record));
  }
  if (korvTest::values(record) != stream.expectedRecord)
    state.SkipWithError("a stream seal did not pass its checks");
  state.SetItemsProcessed(state.iterations());
}

void StreamIsoSeal(benchmark::State& state) { StreamVerify(state, isoStream()); }
void StreamTwoDDoc(benchmark::State& state) { StreamVerify(state, twoDDocStream()); }

// One X509_verify_cert of the signer's path: the root trusted, the issuer given as untrusted.
bool pathFloor(const Stream& stream) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)>
      untrusted(sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_free(s); });
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!store || !untrusted || !ctx || X509_STORE_add_cert(store.get(), stream.root.get()) != 1 ||
      sk_X509_push(untrusted.get(), stream.issuer.get()) <= 0 ||
      X509_STORE_CTX_init(ctx.get(), store.get(), stream.signer.get(), untrusted.get()) != 1)
    return false;
  return X509_verify_cert(ctx.get()) == 1;
}

void StreamIsoSealFloor(benchmark::State& state) {
  Stream& stream = isoStream();
  size_t next = 0;
  for (auto _ : state) {
    const std::string& data = stream.seals[next++ % stream.seals.size()];
    const Bytes seal(data.begin(), data.end());
    const bool ok = sealSignatureFloor(seal, stream.signer.get()) && pathFloor(stream);
    if (!ok) state.SkipWithError("the ISO stream's floor failed");
    benchmark::DoNotOptimize(ok);
  }
}

void StreamTwoDDocFloor(benchmark::State& state) {
  Stream& stream = twoDDocStream();
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = stream.seals[next++ % stream.seals.size()];
    const size_t separator = text.find('\x1F');
    std::string encoded = text.substr(separator + 1), raw;
    const bool ok = base32_decode(encoded, raw) && raw.size() == 64 &&
                    rawSignatureFloor(reinterpret_cast<const unsigned char*>(text.data()), separator,
                                      reinterpret_cast<const unsigned char*>(raw.data()), stream.signer.get()) &&
                    pathFloor(stream);
    if (!ok) state.SkipWithError("the 2D-Doc stream's floor failed");
    benchmark::DoNotOptimize(ok);
  }
}

}  // namespace

BENCHMARK(IsoSealVerify)->Name("IsoSeal/Verify")->Unit(benchmark::kMicrosecond);
BENCHMARK(IsoSealFloor)->Name("IsoSeal/Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureVerify)->Name("Picture/Verify")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PictureZXing)->Name("Picture/ZXing")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureRead)->Name("Picture/Read")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PictureThreads)->Name("Picture/Threads")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(PictureFloorInSequence)->Name("Picture/FloorInSequence")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureForkExit)->Name("Picture/ForkExit")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PictureForkExitSideBySide)->Name("Picture/ForkExitSideBySide")->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(8);
BENCHMARK_CAPTURE(LargestPicture, 0, 0)->Name("Largest/0")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 1, 1)->Name("Largest/1")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 2, 2)->Name("Largest/2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 3, 3)->Name("Largest/3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 4, 4)->Name("Largest/4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 5, 5)->Name("Largest/5")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 6, 6)->Name("Largest/6")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargestPicture, 7, 7)->Name("Largest/7")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwoDDocDecode)->Name("TwoDDoc/Decode")->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoDDocDecodeReal)->Name("TwoDDoc/DecodeReal")->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoDDocDecodeReal)->Name("TwoDDoc/DecodeRealThreads")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(8);
BENCHMARK(StreamIsoSeal)->Name("Stream/IsoSeal")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(StreamIsoSealFloor)->Name("Stream/IsoSealFloor")->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamTwoDDoc)->Name("Stream/TwoDDoc")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(StreamTwoDDocFloor)->Name("Stream/TwoDDocFloor")->Unit(benchmark::kMicrosecond);
// The floors alone on 8 threads: how far OpenSSL's own checks scale on the machine.
BENCHMARK(StreamIsoSealFloor)->Name("Stream/IsoSealFloorThreads")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(8);
BENCHMARK(StreamTwoDDocFloor)->Name("Stream/TwoDDocFloorThreads")->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(8);

BENCHMARK_MAIN();
