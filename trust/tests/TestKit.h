// The offline test PKI made by scripts/testkit/make-kit.sh, for the trust tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvTest {

// Folder of the kit; makes it when a test runs outside ctest's fixture (the script is
// idempotent and serialises concurrent runs).
inline const std::string& kitDir() {
  static const std::string dir = [] {
    std::string d = KORV_TESTKIT_DIR;
    if (!std::ifstream(d + "/.stamp")) {
      std::string cmd = "bash '" KORV_SOURCE_DIR "/scripts/testkit/make-kit.sh' '" + d + "'";
      if (std::system(cmd.c_str()) != 0) return std::string();
    }
    return d;
  }();
  return dir;
}

inline std::string kitPath(const std::string& name) { return kitDir() + "/" + name; }

inline std::vector<unsigned char> readKitFile(const std::string& name) {
  std::ifstream in(kitPath(name), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// The base address written into the kit's certificates and documents ("http://127.0.0.1:39680").
inline std::string kitBaseUrl() {
  std::ifstream in(kitPath("base-url.txt"));
  std::string base;
  std::getline(in, base);
  return base;
}

// Kit file named by an address under the base address, or empty for any other address. A
// folder's address with a query ending in "name=ID" (the 2D-Doc form of a certificate
// address) names that folder's ID.cer, as the kit's server serves it.
inline std::string kitFileOf(const std::string& url) {
  std::string base = kitBaseUrl() + "/";
  if (base.size() <= 1 || url.compare(0, base.size(), base) != 0) return std::string();
  std::string rest = url.substr(base.size());
  const size_t query = rest.find('?');
  if (query == std::string::npos) return kitPath(rest);
  const size_t name = rest.rfind("name=");
  if ((query != 0 && rest[query - 1] != '/') || name == std::string::npos || name < query)
    return std::string();
  return kitPath(rest.substr(0, query) + rest.substr(name + 5) + ".cer");
}

}  // namespace korvTest
