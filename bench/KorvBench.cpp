// Costs of whole verifications against the library calls they cannot avoid, on the same inputs:
//   IsoSeal/Verify        a kit ISO 22376 seal from its bytes, every check on
//   IsoSeal/Floor         OpenSSL: the seal signature and the chain's certificate signatures;
//                         xmlsec1: the LoTL, TSL and manifest signatures; libxml2: parsing them
//   Picture/Verify        the same seal from a PNG picture of its Data Matrix
//   Picture/ZXing         decoding that picture and reading its barcode with zxing-cpp alone
//   Picture/Read          the library's own picture path alone (korvImageCpp::readFirstBarcode)
//   Picture/FloorInSequence  Picture/ZXing then IsoSeal/Floor in each iteration
//   TwoDDoc/Decode        French 2D-Doc texts (versions 3 and 4), signature and governance off
// Everything the verification fetches is served from memory through the resource callback; the
// kit (scripts/testkit/make-kit.sh) is read once before the measurements.
#include <benchmark/benchmark.h>

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <libxml/parser.h>
#include <xmlsec/app.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "image/BarcodeReading.h"
#include "image/tests/TestPictures.h"
#include "iso22376/Base32.h"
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
  korvTest::KitDirectory directory;
  Inputs& in = inputs();
  in.server.requested.clear();
  Tavro first;
  VerificationResult record = korvTest::unsetRecord();
  if (verifySeal(data, record, &first) != 0 || korvTest::values(record) != std::vector<int>(9, 1))
    fail(what + ": the kit seal does not pass every check\n" + korvTest::logText(first));
  for (const std::string& address : in.server.requested)
    if (in.server.bodies.count(address) == 0) fail(what + ": not served from memory: " + address);
  for (auto _ : state) {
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

// The seal signature: SHA-256 over header || SHA-256(payload), raw r || s under the signer's key.
bool sealSignatureFloor(const Bytes& seal, X509* signer) {
  const size_t headerSize = 19;  // 0xDE, version 3, agency, CA and certificate, manifest, date, length
  const size_t payloadSize = static_cast<size_t>(seal[17]) << 8 | seal[18];
  const size_t signatureAt = headerSize + payloadSize;
  unsigned char inner[SHA256_DIGEST_LENGTH];
  SHA256(seal.data() + headerSize, payloadSize, inner);
  std::vector<unsigned char> message(seal.begin(), seal.begin() + headerSize);
  message.insert(message.end(), inner, inner + sizeof inner);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(message.data(), message.size(), digest);

  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(seal.data() + signatureAt, 32, nullptr),
                 BN_bin2bn(seal.data() + signatureAt + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
  EVP_PKEY* key = X509_get0_pubkey(signer);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                  EVP_PKEY_CTX_free);
  const bool ok = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                  EVP_PKEY_verify(ctx.get(), der, static_cast<size_t>(derSize), digest, sizeof digest) == 1;
  OPENSSL_free(der);
  return ok;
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

void TwoDDocDecode(benchmark::State& state) {
  const std::string GS = "\x1D";
  const std::string texts[] = {
      twoDDocSeal(3, "04", "41123456789012" + GS + "433" + GS + "4B20231231" "8D03022024140559"),
      twoDDocSeal(4, "06", "5T1" "AE0805" "07235959" "70310120231405" "B6X" "6C" "CH"),
  };
  Tavro seal;
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  VerificationResult record;
  for (const std::string& text : texts)
    if (seal.verifyFromString(text.c_str(), &record) != 0) fail("2D-Doc text does not decode:\n" + text);
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(seal.verifyFromString(text.c_str(), &record));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(IsoSealVerify)->Name("IsoSeal/Verify")->Unit(benchmark::kMicrosecond);
BENCHMARK(IsoSealFloor)->Name("IsoSeal/Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureVerify)->Name("Picture/Verify")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureZXing)->Name("Picture/ZXing")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureRead)->Name("Picture/Read")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureFloorInSequence)->Name("Picture/FloorInSequence")->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoDDocDecode)->Name("TwoDDoc/Decode")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
