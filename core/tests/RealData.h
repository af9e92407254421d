// The real seals made by others, in shared/realdata beside the project or beside the work tree
// that holds it. Tests that read them skip with a message when the folder is absent.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvTest {

// The real data folder, empty when absent.
inline std::string realDataFolder() {
  for (const char* candidate : {KORV_SOURCE_DIR "/../shared/realdata", KORV_SOURCE_DIR "/../../shared/realdata"}) {
    if (std::ifstream(std::string(candidate) + "/README.md")) return candidate;
  }
  return std::string();
}

// The six published 2D-Doc texts of its 2ddoc-text folder, those present.
inline std::vector<std::string> realTwoDDocTexts() {
  std::vector<std::string> texts;
  const std::string folder = realDataFolder();
  if (folder.empty()) return texts;
  for (const char* name : {"specimen-v3-a.txt", "specimen-v3-b.txt", "vaccination-certificate.txt", "vaccine-valid.txt",
                           "vaccine-invalid-cycle.txt", "vaccine-invalid-test.txt"}) {
    std::ifstream in(folder + "/2ddoc-text/" + name, std::ios::binary);
    if (in) texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

}  // namespace korvTest
