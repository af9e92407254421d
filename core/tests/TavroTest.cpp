/*
 * Exercises the Tavro seal object: its verification record, switches, LoTL/TSL/manifest addresses
 * with their size-query text protocol, the shared libxml2 start-up count, and the objects it hands
 * out. Most tests decode a generated VdsSeal through offline(), which turns the signature and
 * governance checks off and points at a fixture manifest. LocalTrustWorld instead writes a LoTL, a
 * TSL and a manifest into a temporary directory, so the trust-list walk can run on local files. An
 * external resource callback replaces network fetches, either serving a body or recording the
 * requested URI and failing.
 */
#include "core/Tavro.h"

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/tests/SealBytes.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/TestKit.h"

using namespace korvTavroCpp;
using korvTest::Bytes;
using korvTest::VdsSeal;

namespace {

using korvTest::messagesOf;

// Flattens the nine result fields in a fixed order, so whole records compare against all(). A new
// field in VerificationResult would need adding here and the 9 in all() raising.
std::vector<int32_t> valuesOf(const VerificationResult& r) {
  return {r.certificationChainVerified, r.governanceValid, r.lotlGovernanceValid,
          r.tslGovernanceValid,         r.manifestGovernanceValid, r.vdsNotExpired,
          r.vdsSignatureVerified,       r.caCertificateVerified,   r.signingCertificateUsageAuthorized};
}

// Nine copies of v, one per field that valuesOf returns.
std::vector<int32_t> all(int32_t v) { return std::vector<int32_t>(9, v); }

// Two-call protocol: a null buffer with size 0 reports the needed size, counting the terminator;
// the second call sets size to the text length. For "m.xml" that is 6, then 5, and the string is
// trimmed to 5. The first call's status is ignored because it fails by design with
// InsufficientBuffer.
std::string text(int (Tavro::*getter)(char*, int*) const, const Tavro& seal) {
  int size = 0;
  (seal.*getter)(nullptr, &size);
  std::string out(static_cast<size_t>(size), '\0');
  if ((seal.*getter)(out.data(), &size) != 0) return "<error>";
  out.resize(static_cast<size_t>(size));
  return out;
}

// Its manifest id, 0xC0DE, is the one a default VdsSeal carries. ManifestErrorsEndTheVerification
// shows a seal carrying 0xC0DF being refused against it.
const std::string manifestFixture = KORV_TEST_DATA_DIR "/manifest_payload_fields.xml";

// A seal set up to decode the test seals offline: no checks, the fixture manifest.
void offline(Tavro& seal) {
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  // Setting a manifest address empties the LoTL and TSL addresses, as the "manifest file" step
  // shows, so no trust-list walk runs.
  seal.setManifestUrl(manifestFixture.c_str());
}

std::string tempDir() {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. On failure an
  // empty string comes back.
  char name[] = "/tmp/korv-tavro-XXXXXX";
  return mkdtemp(name) ? name : "";
}

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it.
void writeFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

}  // namespace

// Nothing ran on a new seal, nor after a clear: every check reads as not run.
TEST(TavroTest, RecordIsMinusOneWhenNewAndAfterClear) {
  Tavro seal;
  // Filled with 7 so that any -1 seen afterwards can only have been written by the getter.
  VerificationResult r{7, 7, 7, 7, 7, 7, 7, 7, 7};
  ASSERT_EQ(seal.getVerificationResult(&r), 0);
  EXPECT_EQ(valuesOf(r), all(-1));
  EXPECT_EQ(seal.clear(), 0);
  seal.getVerificationResult(&r);
  EXPECT_EQ(valuesOf(r), all(-1));
  EXPECT_EQ(seal.getVerificationResult(nullptr), InvalidParameter);
}

TEST(TavroTest, Switches) {
  Tavro seal;
  bool on = false;
  EXPECT_EQ(seal.getVerifiesCrlUpdates(&on), 0);
  EXPECT_TRUE(on);
  seal.setVerifiesCrlUpdates(false);
  seal.getVerifiesCrlUpdates(&on);
  EXPECT_FALSE(on);
  // With CRL updates off, skipCrlFreshness reports true: the two read as opposites.
  EXPECT_TRUE(seal.skipCrlFreshness());
  seal.getVerifiesSignature(&on);
  EXPECT_TRUE(on);
  seal.getVerifiesGovernance(&on);
  EXPECT_TRUE(on);
  EXPECT_EQ(seal.getVerifiesSignature(nullptr), InvalidParameter);
  EXPECT_EQ(seal.getVerifiesGovernance(nullptr), InvalidParameter);
  EXPECT_EQ(seal.getVerifiesCrlUpdates(nullptr), InvalidParameter);
  // Switches survive clearing.
  seal.setVerifiesSignature(false);
  seal.clear();
  seal.getVerifiesSignature(&on);
  EXPECT_FALSE(on);
}

TEST(TavroTest, AddressesAreAlternativeStartingPoints) {
  struct Step {
    const char* name;
    void (*act)(Tavro&);
    const char* lotl;
    const char* tsl;
    const char* manifest;
  };
  const std::string builtIn = defaultLotlUrl;
  // Steps run in order on one seal, so each row depends on the rows above. For example, "lotl
  // keeps tsl" sees the TSL set one step earlier. Rules shown: a manifest address empties both
  // list addresses; a TSL empties the LoTL; a LoTL keeps the TSL but empties the manifest; a null
  // LoTL restores defaultLotlUrl; clear(false) keeps the addresses; clear(true) restores the
  // default.
  const Step steps[] = {
      {"new", [](Tavro&) {}, defaultLotlUrl, "", ""},
      {"manifest file", [](Tavro& s) { s.setManifestUrl("m.xml"); }, "", "", "m.xml"},
      {"null lotl restores", [](Tavro& s) { s.setLotlUrl(nullptr); }, defaultLotlUrl, "", ""},
      {"tsl empties lotl", [](Tavro& s) { s.setTslUrl("https://t/tsl.xml"); }, "", "https://t/tsl.xml", ""},
      {"lotl keeps tsl", [](Tavro& s) { s.setLotlUrl("https://l/lotl.xml"); }, "https://l/lotl.xml",
       "https://t/tsl.xml", ""},
      {"null tsl leaves lotl", [](Tavro& s) { s.setTslUrl(nullptr); }, "https://l/lotl.xml", "", ""},
      {"clear(false) keeps", [](Tavro& s) { s.clear(false); }, "https://l/lotl.xml", "", ""},
      {"manifest", [](Tavro& s) { s.setManifestUrl("https://m/1.xml"); }, "", "", "https://m/1.xml"},
      {"clear(false) keeps manifest", [](Tavro& s) { s.clear(false); }, "", "", "https://m/1.xml"},
      {"clear(true) restores", [](Tavro& s) { s.clear(true); }, defaultLotlUrl, "", ""},
      {"tsl then default", [](Tavro& s) {
         // initDefaultLotlUrl drops the TSL just set, as well as restoring the default LoTL.
         s.setTslUrl("x");
         s.initDefaultLotlUrl();
       }, defaultLotlUrl, "", ""},
  };
  Tavro seal;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(seal);
    EXPECT_EQ(text(&Tavro::getLotlUrl, seal), step.lotl);
    EXPECT_EQ(text(&Tavro::getTslUrl, seal), step.tsl);
    EXPECT_EQ(text(&Tavro::getManifestUrl, seal), step.manifest);
    // The argument-free getLotlUrl must return the same address as a C string.
    EXPECT_STREQ(seal.getLotlUrl(), step.lotl);
  }
  // The text protocol on an empty address: a size of 1 gives the empty text.
  seal.setManifestUrl("m.xml");
  // The LoTL is empty now that a manifest is set. One byte holds just the terminator, and the 'x'
  // shows that byte really gets written.
  char one[1] = {'x'};
  int size = 1;
  EXPECT_EQ(seal.getLotlUrl(one, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(one[0], '\0');
  size = 0;
  // With no buffer the call only reports what it needs: "m.xml" has 5 characters, so 6 with the
  // terminator.
  EXPECT_EQ(seal.getManifestUrl(nullptr, &size), InsufficientBuffer);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(seal.getManifestUrl(nullptr, nullptr), InvalidParameter);
}

TEST(TavroTest, SealsShareTheXmlLibrariesUntilTheLastGoes) {
  // Each seal's construction starts the libraries only when none is alive, and the count
  // goes back to 0 with the last one; a later seal starts them again.
  {
    auto* first = new Tavro();
    auto* second = new Tavro();
    // The count rises once per live seal.
    EXPECT_EQ(Tavro::xml_init_references_, 2);
    // decrementReferenceCount gives up a seal made with new, and each release lowers the library
    // count by one: here 2, then 1, then 0.
    first->decrementReferenceCount();
    EXPECT_EQ(Tavro::xml_init_references_, 1);
    second->decrementReferenceCount();
  }
  // Assumes no other seal is alive in the process at this point; one left over from another test
  // would shift every number here.
  EXPECT_EQ(Tavro::xml_init_references_, 0);
  Tavro third;
  EXPECT_EQ(Tavro::xml_init_references_, 1);
}

// A host that uses libxml2 itself: its own files keep loading while a seal exists and after
// the last one is gone, its loader and parser defaults stay as it set them, and only while a
// seal exists are external entities refused.
TEST(TavroTest, HostLibxml2IsLeftAsItWas) {
  const std::string path = KORV_BINARY_DIR "/TavroTest-host.xml";
  const std::string secret = KORV_BINARY_DIR "/TavroTest-host-secret.txt";
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<host>own document</host>\n";
  std::ofstream(secret) << "local file content";
  // Reads the host's own file with the network off. It counts as read only if a document with a
  // root element came back.
  auto readsOwnFile = [&] {
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    const bool ok = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    xmlFreeDoc(doc);
    return ok;
  };
  auto entityText = [&] {
    // The internal DTD declares an entity pointing at the local file. With XML_PARSE_NOENT the
    // entity is substituted, so the root text is the file content when external entities load and
    // empty when they are refused.
    const std::string xml = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>";
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::string text;
    if (doc != nullptr && xmlDocGetRootElement(doc) != nullptr) {
      xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
      if (content != nullptr) text = reinterpret_cast<const char*>(content);
      xmlFree(content);
    }
    xmlFreeDoc(doc);
    return text;
  };
  // Must start with no seal alive, so the captured loader and defaults are the host's own.
  ASSERT_EQ(Tavro::xml_init_references_, 0);
  // Captured before any seal exists, then compared after the last seal goes, to show that the
  // loader and both global defaults are put back.
  const xmlExternalEntityLoader hostLoader = xmlGetExternalEntityLoader();
  const int dtdDefault = xmlLoadExtDtdDefaultValue;
  const int substituteDefault = xmlSubstituteEntitiesDefaultValue;
  ASSERT_TRUE(readsOwnFile());
  ASSERT_EQ(entityText(), "local file content");
  {
    Tavro seal;
    EXPECT_TRUE(readsOwnFile());
    // While the seal lives the entity resolves to nothing, yet the host file, read by its path,
    // still loads.
    EXPECT_EQ(entityText(), "");
    EXPECT_EQ(xmlLoadExtDtdDefaultValue, dtdDefault);
    EXPECT_EQ(xmlSubstituteEntitiesDefaultValue, substituteDefault);
  }
  EXPECT_TRUE(readsOwnFile());
  EXPECT_EQ(xmlGetExternalEntityLoader(), hostLoader);
  EXPECT_EQ(entityText(), "local file content");
  EXPECT_EQ(xmlLoadExtDtdDefaultValue, dtdDefault);
  EXPECT_EQ(xmlSubstituteEntitiesDefaultValue, substituteDefault);
}

TEST(TavroTest, OwnedObjectsAreEmptiedAndRefilledInPlace) {
  Tavro seal;
  offline(seal);
  // A handle that the seal fills with a pointer to its own payload object.
  korvTavroField held{};
  // Not decoded yet: the payload is not handed out.
  EXPECT_EQ(seal.getPayload(&held), TavroNotDecoded);
  const Bytes bytes = VdsSeal().bytes();
  ASSERT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0)
      << messagesOf(seal.getLog());
  ASSERT_EQ(seal.getPayload(&held), 0);
  // Kept to show that later calls hand out this very object.
  Field* before = held.object;
  // The default VdsSeal decoded against the fixture manifest gives a payload of 4 fields.
  EXPECT_EQ(before->getCount(), 4);

  // A failing verification empties the same object; a good one refills it.
  const Bytes broken = {0x00, 0x01, 0x02};
  // Three bytes cannot form a seal. The failure empties the object the caller still holds, down to
  // 0 fields.
  EXPECT_EQ(seal.verifyFromBuffer(broken.data(), 3, nullptr), InvalidInputFormat);
  EXPECT_EQ(before->getCount(), 0);
  ASSERT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0);
  korvTavroField again{};
  seal.getPayload(&again);
  // Same pointer: the object was refilled in place, not replaced.
  EXPECT_EQ(again.object, before);
  EXPECT_EQ(before->getCount(), 4);
  // Each handle obtained is disposed once, even though both point at one object.
  Field::disposeObject(&again);
  Field::disposeObject(&held);
}

TEST(TavroTest, HeldObjectsOutliveTheSeal) {
  korvTavroLog log{};
  korvTavroManifest manifest{};
  {
    Tavro* seal = new Tavro();
    offline(*seal);
    const Bytes bytes = VdsSeal().bytes();
    ASSERT_EQ(seal->verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0);
    ASSERT_EQ(seal->getLog(&log), 0);
    ASSERT_EQ(seal->getManifest(&manifest), 0);
    // The seal is released while its log and manifest handles are still held. They stay readable
    // below, so a handed-out object must outlive its seal.
    seal->decrementReferenceCount();
  }
  EXPECT_GT(log.object->getCount(), 0);
  int id = 0;
  EXPECT_EQ(manifest.object->getManifestId(&id), 0);
  // 0xC0DE is the fixture manifest's id, the same one written as 00c0de in LocalTrustWorld's file
  // name.
  EXPECT_EQ(id, 0xC0DE);
  Log::disposeObject(&log);
  Manifest::disposeObject(&manifest);
}

TEST(TavroTest, TimeZoneOffsetAppliesUntilTheNextVerification) {
  Tavro seal;
  offline(seal);
  const Bytes bytes = VdsSeal().bytes();
  ASSERT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0);
  // Applies to the payload already decoded.
  EXPECT_EQ(seal.setTimeZoneOffset(3600), 0);
  EXPECT_EQ(seal.payload->timeZoneOffset, 3600);
  ASSERT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0);
  // A new verification resets the offset to 0, so it must be set again after each one.
  EXPECT_EQ(seal.payload->timeZoneOffset, 0);
}

// ---- The ISO flow without signatures: walk over local lists, manifest, expiry, payload

namespace {

// Writes into a fresh temp directory a minimal LoTL pointing at the TSL, and a TSL whose manifest
// resource is a base location. The manifest copy is named after its six-hex-digit id. Members
// initialise in declaration order, so dir exists before lotl and tsl are built from it.
struct LocalTrustWorld {
  std::string dir = tempDir();
  std::string lotl = dir + "/lotl.xml";
  std::string tsl = dir + "/tsl.xml";

  // A non-empty manifestBase replaces the temp directory as the TSL's manifest location. The file
  // name is appended to it directly, so it must end with '/'.
  explicit LocalTrustWorld(const std::string& manifestBase = "") {
    writeFile(lotl,
              "<?xml version=\"1.0\"?><TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\">"
              "<SchemeInformation><PointersToOtherTSL><OtherTSLPointer><TSLLocation>" +
                  tsl +
                  "</TSLLocation></OtherTSLPointer></PointersToOtherTSL></SchemeInformation>"
                  "</TrustServiceStatusList>");
    writeFile(tsl,
              "<?xml version=\"1.0\"?><TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\" "
              "xmlns:vdsext=\"http://trust.korvtavro.org/xsd\"><SchemeInformation><SchemeExtensions><Extension>"
              "<vdsext:VDSManifestResource>" +
                  (manifestBase.empty() ? dir + "/" : manifestBase) +
                  "</vdsext:VDSManifestResource></Extension></SchemeExtensions></SchemeInformation>"
                  "<TrustServiceProviderList/></TrustServiceStatusList>");
    std::ifstream in(manifestFixture, std::ios::binary);
    std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFile(dir + "/00c0de.xml", manifest);
  }
};

}  // namespace

TEST(TavroTest, WalkFromLocalLotlResolvesTslAndManifest) {
  LocalTrustWorld world;
  Tavro seal;
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  seal.setLotlUrl(world.lotl.c_str());
  const Bytes bytes = VdsSeal().bytes();
  ASSERT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), 0)
      << messagesOf(seal.getLog());
  // After the walk, the getters report the resolved TSL and manifest addresses, not only the LoTL
  // that was set.
  EXPECT_EQ(text(&Tavro::getLotlUrl, seal), world.lotl);
  EXPECT_EQ(text(&Tavro::getTslUrl, seal), world.tsl);
  EXPECT_EQ(text(&Tavro::getManifestUrl, seal), world.dir + "/00c0de.xml");
  // Governance was off, so the log says so and records no LoTL signature check.
  EXPECT_NE(messagesOf(seal.getLog()).find("Check Governance: Disabled"), std::string::npos);
  EXPECT_EQ(messagesOf(seal.getLog()).find("check LoTL signature"), std::string::npos);

  // The caller's starting point stays: a new setting shows at once, a failed run resolves nothing.
  const Bytes broken = {'x', 'y', 'z'};
  // A failed run resolves no TSL but keeps the caller's LoTL.
  seal.verifyFromBuffer(broken.data(), 3, nullptr);
  EXPECT_EQ(text(&Tavro::getTslUrl, seal), "");
  EXPECT_EQ(text(&Tavro::getLotlUrl, seal), world.lotl);
}

TEST(TavroTest, ListFetchedOverTheNetworkCannotNameALocalFile) {
  LocalTrustWorld world;
  Tavro seal;
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  // A network LoTL address; the callback below answers its fetch.
  seal.setLotlUrl("https://lists.test/lotl.xml");
  // The network list names the local TSL file of the world.
  struct Served {
    std::string body;
  } served{[&] {
    std::ifstream in(world.lotl, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }()};
  seal.setExternalResourceCallback(
      [](void* user, korvTavroResourceCallbackArgs* args) {
        auto* s = static_cast<Served*>(user);
        // Hands the body to the seal as the fetched data, and returns setOutputData's status as
        // the callback's own.
        return args->object->setOutputData(reinterpret_cast<const unsigned char*>(s->body.data()),
                                           static_cast<int>(s->body.size()));
      },
      &served);
  const Bytes bytes = VdsSeal().bytes();
  // A TSL taken from a network-fetched list may not be a local file, so the run fails with
  // BadInputLotl and logs the path.
  EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), BadInputLotl);
  EXPECT_NE(messagesOf(seal.getLog()).find(" Unable to load LoTL/TSL file '" + world.tsl + "'"), std::string::npos);
}

TEST(TavroTest, ManifestErrorsEndTheVerification) {
  Tavro seal;
  offline(seal);
  VdsSeal wrongId;
  // A header id one above the fixture's: the manifest loads, but the mismatch rejects it.
  wrongId.manifestId = 0xC0DF;
  Bytes bytes = wrongId.bytes();
  VerificationResult r;
  EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &r), BadInputManifest);
  EXPECT_NE(messagesOf(seal.getLog()).find("loadManifest: manifest id 00c0de don't match with header manifest id 00c0df."),
            std::string::npos);

  // A missing file named directly gives ResourceNotFound, not a parse error.
  seal.setManifestUrl("/nonexistent/manifest.xml");
  bytes = VdsSeal().bytes();
  EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &r), ResourceNotFound);
  EXPECT_NE(messagesOf(seal.getLog()).find(" Unable to load manifest file '/nonexistent/manifest.xml'"),
            std::string::npos);

  // No address at all: an empty manifest source fails to parse.
  seal.setManifestUrl(nullptr);
  EXPECT_NE(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &r), 0);
}

TEST(TavroTest, ManifestAddressTakesSixHexDigitsAndTheOlderFileForVds4) {
  struct Case {
    const char* name;
    std::string agency;
    uint32_t manifestId;
    uint32_t timestamp;
    const char* file;
  };
  // Ids become six lower-case hex digits, so 10 gives 00000a. For agency VDS with id 4, a
  // timestamp below 1760343168 selects the file with the r3 suffix, and one at or above it selects
  // the plain name. FRA with id 4 takes the plain name here.
  const Case cases[] = {
      {"id 10", "FRA", 10, 0x65000000, "00000a.xml"},
      {"VDS 4 before the limit", "VDS", 4, 1760343167, "000004r3.xml"},
      {"VDS 4 at the limit", "VDS", 4, 1760343168, "000004.xml"},
      {"other agency 4", "FRA", 4, 1700000000, "000004.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A network base, so the manifest address goes through the callback instead of a local file.
    LocalTrustWorld world("https://manifests.test/base/");
    Tavro seal;
    seal.setVerifiesSignature(false);
    seal.setVerifiesGovernance(false);
    seal.setTslUrl(world.tsl.c_str());
    std::string requested;
    // Records the URI, then fails with -8005, ResourceNotFound, ending the run as soon as the
    // manifest address is derived.
    seal.setExternalResourceCallback(
        [](void* user, korvTavroResourceCallbackArgs* args) {
          *static_cast<std::string*>(user) = args->object->uri;
          return -8005;
        },
        &requested);
    VdsSeal vds;
    vds.agency = c.agency;
    vds.manifestId = c.manifestId;
    vds.timestamp = c.timestamp;
    const Bytes bytes = vds.bytes();
    // The callback's status passes through as the verification result.
    EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr), -8005);
    EXPECT_EQ(requested, std::string("https://manifests.test/base/") + c.file);
    // Only a TSL was set: the walk starts there and derives the manifest address.
    EXPECT_EQ(text(&Tavro::getManifestUrl, seal), requested);
  }
}
