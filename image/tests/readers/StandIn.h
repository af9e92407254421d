// What the stand-in readers share: the reading a stand-in answers with, one barcode holding text.
#pragma once

#include <string>
#include <vector>

#include "image/BarcodeReading.h"

inline korvImageCpp::BarcodeReading standInReading(const std::string& text) {
  korvImageCpp::BarcodeReading reading;
  reading.isPicture = true;
  reading.barcodes.push_back({std::vector<unsigned char>(text.begin(), text.end()), "QRCode", "Text", {0, 0, 1, 1}});
  reading.takeFirstBarcode();
  return reading;
}
