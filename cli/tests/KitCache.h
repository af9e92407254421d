// A cache folder for the program's runs that serves the test kit's files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "cli/utils.h"
#include "trust/CertificationChain.h"
#include "trust/SignatureVerification.h"

namespace korvTest {

// A cache folder that serves kit files: the kit root at the built-in directory's address for
// "KORV Root CA G3", each other file at the kit's base address followed by its path, or at the
// address named beside it.
struct KitCache {
  std::string kit = KORV_TESTKIT_DIR;
  std::string base;
  KitCache() { std::getline(std::ifstream(kit + "/base-url.txt"), base); }
  void fill(const std::filesystem::path& cache, const std::vector<std::pair<std::string, std::string>>& served) const {
    std::filesystem::create_directory(cache);
    korvTest::writeAll(cache / cacheFileName(korvTavroCpp::certificats_uri_database[0].address),
                       readAll(kit + "/root.pem"));
    for (const auto& s : served)
      korvTest::writeAll(cache / cacheFileName(base + "/" + s.first), readAll(kit + "/" + s.second));
  }
  // What a French 2D-Doc seal of the kit's signer FK01 needs: the national list at its own
  // address, the signer, its CA and their CRLs, and the list signer's chain.
  void fillTwoDDoc(const std::filesystem::path& cache) const {
    fill(cache, {{"2ddoc/?name=FK01", "2ddoc/FK01.cer"},
                 {"2ddoc/fr-ca.der", "2ddoc/fr-ca.der"},
                 {"2ddoc/fr-ca.crl", "2ddoc/fr-ca.crl"},
                 {"2ddoc/tsl-root.der", "2ddoc/tsl-root.der"},
                 {"2ddoc/tsl-root.crl", "2ddoc/tsl-root.crl"},
                 {"root.crl", "root.crl"}});
    korvTest::writeAll(cache / cacheFileName(korvTavroCpp::french2dDocTslUrl), readAll(kit + "/2ddoc/tsl.xml"));
  }
};

}  // namespace korvTest
