// korvTavroVerifCLI over the kit with every document served from a cache folder, each case beside
// its control: a document withheld, or answered with an HTML page, proves no fault; a fault proven
// from the documents that were had is shown all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "cli/utils.h"
#include "core/Utils.h"
#include "trust/CertificationChain.h"
#include "trust/SignatureVerification.h"

using korvTest::readAll;

namespace {

const std::string kKit = KORV_TESTKIT_DIR;
const char* const kWithheld = "";
const char* const kHtml = "captive-portal.html";

std::string kitBase() {
  std::string base;
  std::getline(std::ifstream(kKit + "/base-url.txt"), base);
  return base;
}

// The documents of a world: address -> kit file (kWithheld: not served).
using Documents = std::map<std::string, std::string>;

// The ISO seal's documents, the kit root at the CA directory's address.
Documents isoWorld(const std::string& base) {
  Documents documents{{korvTavroCpp::certificats_uri_database[0].address, "root.pem"}};
  for (const char* file : {"seal/lotl.xml", "seal/tsl.xml", "seal/000001.xml", "KT01.cer", "int.der", "int.crl",
                           "root.crl"})
    documents[base + "/" + file] = file;
  return documents;
}

// The French 2D-Doc seal's documents, the national list signed on a three-level chain.
Documents nationalWorld(const std::string& base) {
  Documents documents{{korvTavroCpp::certificats_uri_database[0].address, "root.pem"},
                      {korvTavroCpp::french2dDocTslUrl, "2ddoc/tsl-3level.xml"},
                      {base + "/2ddoc/?name=FK01", "2ddoc/FK01.cer"},
                      {base + "/root.crl", "root.crl"}};
  for (const char* file : {"2ddoc/fr-ca.der", "2ddoc/fr-ca.crl", "2ddoc/tsl-root.der", "2ddoc/tsl-root.crl",
                           "2ddoc/tsl-int.der", "2ddoc/tsl-int.crl"})
    documents[base + "/" + file] = file;
  return documents;
}

Documents with(Documents documents, const std::string& base, const std::map<std::string, std::string>& changes) {
  for (const auto& change : changes) {
    const bool directory = change.first == "root.der";
    documents[directory ? korvTavroCpp::certificats_uri_database[0].address : base + "/" + change.first] = change.second;
  }
  return documents;
}

void fillCache(const std::filesystem::path& cache, const Documents& documents) {
  std::filesystem::create_directory(cache);
  for (const auto& document : documents)
    if (!document.second.empty())
      korvTest::writeAll(cache / cacheFileName(document.first), readAll(kKit + "/" + document.second));
}

}  // namespace

TEST(VerdictMissingDocumentsTest, EveryCaseBesideItsControl) {
  if (!std::filesystem::exists(kKit + "/2ddoc/tsl-3level.xml") || !std::filesystem::exists(kKit + "/" + kHtml))
    GTEST_SKIP() << "the test kit has no national list on three levels or no HTML answer";
  const std::string base = kitBase();
  const std::string lotl = base + "/seal/lotl.xml";
  const Documents iso = isoWorld(base);
  const Documents national = nationalWorld(base);
  const std::string kt01 = "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'";
  const std::string tslFailed = "'" + base + "/seal/tsl.xml' failed its governance check; nothing it names is used.";
  // A governance check that could not run names the document its signer's chain could not have:
  // here the root at its address in the program's CA directory.
  const std::string rootNotHad = "the issuer certificate of 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' could not be "
                                 "fetched from 'https://pki.korvtavro.org/certs/korv-root-ca-g3.pem' (error ";
  const std::string tslNotChecked = "'" + base + "/seal/tsl.xml' could not be checked: " + rootNotHad;
  const std::string manifestFailed =
      "the manifest '" + base + "/seal/000001.xml' failed its governance check; its policies are not used.";
  const std::string manifestNotChecked =
      "the manifest '" + base + "/seal/000001.xml' could not be checked: " + rootNotHad;
  const std::string manifestNotCheckedFor = "the manifest '" + base + "/seal/000001.xml' could not be checked: ";
  const std::string p7s = base + "/seal/000001.pkcs7.p7s";
  const std::string nationalFailed =
      "'" + std::string(korvTavroCpp::french2dDocTslUrl) + "' failed its governance check; nothing it names is used.";
  const std::string nationalNotChecked = "'" + std::string(korvTavroCpp::french2dDocTslUrl) +
                                         "' could not be checked: the answer at '" + base +
                                         "/2ddoc/tsl-root.der' is not a certificate, so the issuer ";
  const Documents cades = with(iso, base, {{"seal/000001.xml", "seal/000001-cades.xml"},
                                           {"seal/000001.pkcs7.p7s", "seal/000001-cades.pkcs7.p7s"}});
  const Documents ktb2 = with(iso, base, {{"KTB2.cer", "KTB2.cer"}, {"ca-a.crl", "ca-a.crl"}});
  const std::vector<std::string> tsl = {"-t", base + "/seal/tsl.xml"};
  const std::vector<std::string> manifest = {"-m", base + "/seal/000001.xml"};
  const std::vector<std::string> walk = {"-l", lotl};
  const std::vector<std::string> noGovernance = {"-l", lotl, "-g"};

  struct Case {
    const char* name;
    std::string seal;  // kit file
    std::vector<std::string> arguments;
    Documents served;
    const char* state;
    std::string reason;              // the page's reason, from its start
    std::vector<std::string> lines;  // report lines
  };
  const Case cases[] = {
      // A governance signer revoked for a reason other than key compromise in a CRL that
      // verifies under its issuer, the issuer's own issuer withheld: not trusted, as with every
      // document served; with nothing revoked, the check could not run.
      {"TSL signer superseded", "seal/iso-KT01.bin", tsl,
       with(iso, base, {{"int.crl", "int-superseded-listsigner.crl"}}), "notTrusted", tslFailed,
       {"  TSL governance valid: Error\n"}},
      {"TSL signer superseded, root withheld", "seal/iso-KT01.bin", tsl,
       with(iso, base, {{"int.crl", "int-superseded-listsigner.crl"}, {"root.der", kWithheld}}), "notTrusted",
       tslFailed, {"  TSL governance valid: Error\n"}},
      {"TSL signer, root withheld, nothing revoked", "seal/iso-KT01.bin", tsl,
       with(iso, base, {{"root.der", kWithheld}}), "couldNotRun", tslNotChecked,
       {"  TSL governance valid: Unverified\n"}},
      {"manifest signer superseded", "seal/iso-KT01.bin", manifest,
       with(iso, base, {{"int.crl", "int-superseded-manifestsigner.crl"}}), "notTrusted", manifestFailed,
       {"  Manifest governance valid: Error\n"}},
      {"manifest signer superseded, root withheld", "seal/iso-KT01.bin", manifest,
       with(iso, base, {{"int.crl", "int-superseded-manifestsigner.crl"}, {"root.der", kWithheld}}), "notTrusted",
       manifestFailed, {"  Manifest governance valid: Error\n"}},
      {"manifest's root withheld, nothing revoked", "seal/iso-KT01.bin", manifest,
       with(iso, base, {{"root.der", kWithheld}}), "couldNotRun", manifestNotChecked,
       {"  Manifest governance valid: Unverified\n"}},
      {"national list, every document served", "2ddoc/seal-v4.txt", {}, national, "verified", "",
       {"  TSL governance valid: Ok\n", "  VDS signature verified: Ok\n"}},
      {"national list signer superseded", "2ddoc/seal-v4.txt", {},
       with(national, base, {{"2ddoc/tsl-int.crl", "2ddoc/tsl-int-superseded.crl"}}), "notTrusted", nationalFailed,
       {"  TSL governance valid: Error\n"}},
      // A document withheld at the kit's own address would be asked of the network, where a
      // test running beside this one may serve the kit: these are answered by an HTML page.
      {"national list signer superseded, its root an HTML page", "2ddoc/seal-v4.txt", {},
       with(national, base, {{"2ddoc/tsl-int.crl", "2ddoc/tsl-int-superseded.crl"}, {"2ddoc/tsl-root.der", kHtml}}),
       "notTrusted", nationalFailed, {"  TSL governance valid: Error\n"}},
      {"national list's root an HTML page, nothing revoked", "2ddoc/seal-v4.txt", {},
       with(national, base, {{"2ddoc/tsl-root.der", kHtml}}), "couldNotRun", nationalNotChecked,
       {"  TSL governance valid: Unverified\n"}},
      // An answer that is not what was asked for is a document that could not be had.
      {"the seal's chain, every document served", "seal/iso-KT01.bin", noGovernance, iso, "trustListsNotChecked", "",
       {"  Certification chain verified: Ok\n"}},
      {"HTML at the seal's CRL address", "seal/iso-KT01.bin", noGovernance, with(iso, base, {{"int.crl", kHtml}}),
       "couldNotRun", "the answer at '" + base + "/int.crl' for the CRL of " + kt01 + " is not a CRL",
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Ok\n"}},
      {"HTML at the issuer's address", "seal/iso-KT01.bin", noGovernance, with(iso, base, {{"int.der", kHtml}}),
       "couldNotRun",
       "the answer at '" + base + "/int.der' is not a certificate, so the issuer 'KORV Issuing CA G3' of " + kt01 +
           " could not be had.",
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Unverified\n"}},
      {"a CRL of another issuer at the seal's CRL address", "seal/iso-KT01.bin", noGovernance,
       with(iso, base, {{"int.crl", "root.crl"}}), "notTrusted",
       "CRL '" + base + "/int.crl' is not issued by the issuer of " + kt01 + ".",
       {"  Certification chain verified: Error\n"}},
      {"CAdES manifest, every document served", "seal/iso-KT01.bin", walk, cades, "verified", "",
       {"  Manifest governance valid: Ok\n"}},
      // The reason names the detached signature that could not be had, not the manifest alone.
      {"CAdES manifest, its signature withheld", "seal/iso-KT01.bin", walk,
       with(cades, base, {{"seal/000001.pkcs7.p7s", kWithheld}}), "couldNotRun",
       manifestNotCheckedFor + "the detached signature '" + p7s + "' could not be fetched (error ",
       {"  Manifest governance valid: Unverified\n", "  Governance valid: Unverified\n"}},
      {"CAdES manifest, its signature an HTML page", "seal/iso-KT01.bin", walk,
       with(cades, base, {{"seal/000001.pkcs7.p7s", kHtml}}), "couldNotRun",
       manifestNotCheckedFor + "the answer at '" + p7s + "' is not a PKCS#7 signature; its policies are not used.",
       {"  Manifest governance valid: Unverified\n", "  Governance valid: Unverified\n"}},
      // A stale CRL listing the signer for key compromise, its refresh not had: the reason names
      // the compromise and the CRL.
      {"stale CRL listing the signer for key compromise", "seal/iso-KT01.bin", noGovernance,
       with(iso, base, {{"int.crl", "int-stale-compromise-kt01.crl"}}), "notTrusted",
       kt01 + " was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it is trusted. The CRL '" +
           base + "/int.crl' lists it.",
       {"  Certification chain verified: Error\n"}},
      // A signer proven up to its trust list's CA has its seal's signature checked whatever is
      // missing above that CA: a tampered seal fails. One not proven never fails a genuine seal.
      {"tampered seal, every document served", "seal/iso-KT01-tampered-payload.bin", noGovernance, iso, "failed", "",
       {"  Certification chain verified: Ok\n", "  VDS signature verified: Error\n"}},
      {"tampered seal, HTML at the root's CRL address", "seal/iso-KT01-tampered-payload.bin", noGovernance,
       with(iso, base, {{"root.crl", kHtml}}), "failed", "",
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Error\n"}},
      {"French tampered seal, every document served", "2ddoc/seal-v4-tampered.txt", {}, national, "failed", "",
       {"  TSL governance valid: Ok\n", "  Certification chain verified: Ok\n", "  VDS signature verified: Error\n"}},
      {"French tampered seal, its root an HTML page", "2ddoc/seal-v4-tampered.txt", {},
       with(national, base, {{"root.der", kHtml}}), "failed", "",
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Error\n"}},
      {"French seal, its root an HTML page", "2ddoc/seal-v4.txt", {}, with(national, base, {{"root.der", kHtml}}),
       "couldNotRun", "",
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Ok\n",
        "  VDS not expired : Unverified\n"}},
      {"a self-made KT01 at the signer's address", "seal/iso-KT01.bin", noGovernance,
       with(iso, base, {{"KT01.cer", "self-KT01.der"}}), "notTrusted", "",
       {"  Certification chain verified: Error\n", "  VDS signature verified: Unverified\n"}},
      // KTB2's issuer (ca-a) and the list signers' (int) in one certs-only PKCS#7 at the address
      // both name: each chain takes its own issuer from the same answer.
      {"one bundle for two chains", "seal/iso-KTB2.bin", walk,
       with(ktb2, base, {{"int.der", "int-ca-a-bundle.p7c"}}), "verified", "",
       {"  Governance valid: Ok\n", "  Certification chain verified: Ok\n", "  VDS signature verified: Ok\n"}},
      {"one bundle for two chains, int's certificate alone there", "seal/iso-KTB2.bin", walk, ktb2, "notTrusted",
       "the certificate 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' found at '" + base +
           "/int.der' does not verify 'CN=KTB2,OU=Seals,O=KORV Tavro Test,C=SE'",
       {"  Governance valid: Ok\n", "  Certification chain verified: Error\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::ScratchFolder folder;
    fillCache(folder / "cache", c.served);
    std::vector<std::string> arguments = {"-f", kKit + "/" + c.seal, "-c", "cache", "-p", "page.html", "-a", "en"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const korvTest::Run run = korvTest::runProgram(folder, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find("CRL parsing error"), std::string::npos) << run.out;
    std::string page = readAll(folder / "page.html");
    ::replaceString(page, "\\'", "'");
    EXPECT_NE(page.find("\"state\":\"" + std::string(c.state) + "\""), std::string::npos) << run.out;
    if (!c.reason.empty()) {
      EXPECT_NE(page.find("\"reason\":\"" + c.reason), std::string::npos) << c.reason << "\n" << run.out;
      // The reason is also the report's error line.
      EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
    }
  }
}

// A list or manifest address that answers something that is not one ends the verification: the
// program prints the reason, which names the address and what was asked of it, with today's code;
// a TSL is never called the LoTL. A stale list whose refresh cannot be had is named with its next
// update. Downloads go nowhere: a refresh is never answered.
TEST(VerdictMissingDocumentsTest, TheProgramNamesTheDocumentAsWhatItIs) {
  if (!std::filesystem::exists(kKit + "/" + kHtml)) GTEST_SKIP() << "the test kit has no HTML answer";
  const korvTest::NoDownloads noDownloads;
  const std::string base = kitBase();
  const Documents iso = isoWorld(base);
  const std::string tsl = base + "/seal/tsl.xml";
  const std::string manifest = base + "/seal/000001.xml";
  const std::vector<std::string> walk = {"-l", base + "/seal/lotl.xml"};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Documents served;
    std::vector<std::string> shown;  // parts of the program's output
  };
  const Case cases[] = {
      {"every document served", walk, iso,
       {"Verification Result:\n  Decode ok : format VdsIso22376_2023\n", "  TSL governance valid: Ok\n"}},
      {"an HTML page at the TSL address", walk, with(iso, base, {{"seal/tsl.xml", kHtml}}),
       {"Verification Result:\nthe answer at '" + tsl + "' is not a TSL. (-8010).\n"}},
      {"an HTML page at the TSL address the caller set", {"-t", tsl}, with(iso, base, {{"seal/tsl.xml", kHtml}}),
       {"Verification Result:\nthe answer at '" + tsl + "' is not a TSL. (-8010).\n"}},
      {"an HTML page at the manifest address", walk, with(iso, base, {{"seal/000001.xml", kHtml}}),
       {"Verification Result:\nthe answer at '" + manifest + "' is not a manifest. (-8012).\n"}},
      {"stale TSL, its refresh not had", walk, with(iso, base, {{"seal/tsl.xml", "seal-tsl-stale.xml"}}),
       {"  TSL governance valid: Error\n",
        "verifyTslSignature: the list '" + tsl + "' is not up to date (next update 2020-01-01T00:00:00Z, now "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::ScratchFolder folder;
    fillCache(folder / "cache", c.served);
    std::vector<std::string> arguments = {"-f", kKit + "/seal/iso-KT01.bin", "-c", "cache"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const korvTest::Run run = korvTest::runProgram(folder, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& part : c.shown) EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    EXPECT_EQ(run.out.find("LOTL is malformed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("manifest is malformed"), std::string::npos) << run.out;
  }
}
