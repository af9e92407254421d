// Reads pictures through the C API's barcode reader, on several threads, for the tests that need a
// process of their own (its own reader program):
//   korvCapiReaderHost THREADS COUNT FILE...   each thread reads each file COUNT times with a
//                                              barcode reader of its own; prints one line per
//                                              distinct outcome, "N found TEXT", "N none" or
//                                              "N status S" (a decode that failed, or whose
//                                              barcode could not be had: S its status), sorted
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capi/BarcodeReader.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: korvCapiReaderHost THREADS COUNT FILE...\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  std::vector<std::vector<unsigned char>> pictures;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::mutex mutex;
  std::map<std::string, int> outcomes;
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      korvTavroCpp::BarcodeReader reader;
      for (int n = 0; n < count; ++n) {
        for (const auto& picture : pictures) {
          bool found = false;
          const int status = reader.decode(picture.data(), static_cast<int>(picture.size()), &found);
          std::string outcome = "status " + std::to_string(status);
          if (found) {
            unsigned char buffer[4096];
            int size = sizeof buffer;
            if (reader.getOutputData(buffer, &size) == 0) outcome = "found " + std::string(buffer, buffer + size);
          } else if (status == 0) {
            outcome = "none";
          }
          std::lock_guard<std::mutex> lock(mutex);
          ++outcomes[outcome];
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (const auto& [outcome, times] : outcomes) std::printf("%d %s\n", times, outcome.c_str());
  return 0;
}
