#include "image/PictureSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "image/tests/TestPictures.h"

using namespace korvImageCpp;

namespace {

// Bytes of a hand-made header, written field by field.
class Header {
 public:
  Header& text(const std::string& t) {
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
  }
  Header& raw(std::initializer_list<unsigned char> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Header& be(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  Header& le(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  Header& zeros(size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  operator std::vector<unsigned char>() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

struct SizeCase {
  std::string name;
  std::vector<unsigned char> bytes;
  int64_t width;
  int64_t height;
};

cv::Mat greyPicture(int width, int height) {
  cv::Mat grey;
  cv::cvtColor(testpictures::colourPattern(width, height), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

cv::Mat floatPicture(int width, int height) {
  cv::Mat real;
  testpictures::colourPattern(width, height).convertTo(real, CV_32FC3, 1.0 / 255);
  return real;
}

// Small pictures of every format that OpenCV writes here, with odd sizes so that width and
// height cannot be mixed up. Formats without a writer are left out with a note.
std::vector<SizeCase> encodedPictures() {
  struct Picture {
    const char* name;
    const char* extension;
    cv::Mat pixels;
    std::vector<int> parameters;
  };
  const cv::Mat colour = testpictures::colourPattern(37, 23);
  const Picture pictures[] = {
      {"png", ".png", colour, {}},
      {"grey png", ".png", greyPicture(23, 37), {}},
      {"jpeg", ".jpg", colour, {}},
      {"progressive jpeg", ".jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"bmp", ".bmp", colour, {}},
      {"grey bmp", ".bmp", greyPicture(37, 23), {}},
      {"tiff", ".tiff", colour, {}},
      {"lossy webp", ".webp", colour, {cv::IMWRITE_WEBP_QUALITY, 80}},
      {"lossless webp", ".webp", colour, {cv::IMWRITE_WEBP_QUALITY, 101}},
      {"binary pnm", ".pnm", colour, {}},
      {"text ppm", ".ppm", colour, {cv::IMWRITE_PXM_BINARY, 0}},
      {"pgm", ".pgm", greyPicture(37, 23), {}},
      {"text pbm", ".pbm", greyPicture(37, 23), {cv::IMWRITE_PXM_BINARY, 0}},
      {"pam", ".pam", colour, {}},
      {"pfm", ".pfm", floatPicture(37, 23), {}},
      // The encoder's default resolution levels want at least 32 pixels each way.
      {"jpeg 2000", ".jp2", testpictures::colourPattern(67, 45), {}},
      {"openexr", ".exr", floatPicture(37, 23), {}},
      {"radiance", ".hdr", floatPicture(37, 23), {}},
      {"sun raster", ".ras", colour, {}},
  };
  std::vector<SizeCase> cases;
  for (const auto& p : pictures) {
    std::vector<unsigned char> bytes;
    bool written = false;
    if (cv::haveImageWriter(p.extension)) {
      try {
        written = cv::imencode(p.extension, p.pixels, bytes, p.parameters);
      } catch (const cv::Exception&) {
      }
    }
    if (!written) {
      std::printf("no %s writer in this OpenCV build; left out\n", p.name);
      continue;
    }
    cases.push_back({p.name, bytes, p.pixels.cols, p.pixels.rows});
  }
  return cases;
}

// Headers alone, each declaring a picture far above the bound.
std::vector<SizeCase> hugeHeaders() {
  const auto png = [](uint32_t width, uint32_t height) {
    return Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}).be(13, 4).text("IHDR")
        .be(width, 4).be(height, 4).raw({8, 0, 0, 0, 0}).be(0, 4);
  };
  const auto tiff = [](bool bigEndian, int type, uint64_t width, uint64_t height) {
    Header h;
    const auto put = [&](uint64_t value, int count) -> Header& {
      return bigEndian ? h.be(value, count) : h.le(value, count);
    };
    h.text(bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    put(3, 2);
    put(254, 2), put(4, 2), put(1, 4), put(0, 4);  // NewSubfileType comes first
    for (const auto& [tag, value] : {std::pair<int, uint64_t>{256, width}, {257, height}}) {
      put(tag, 2), put(type, 2), put(1, 4);
      if (type == 3) put(value, 2), put(0, 2);
      else put(value, 4);
    }
    put(0, 4);
    return h;
  };
  const auto exrAttribute = [](Header& h, const std::string& name, const std::string& type,
                               const std::vector<unsigned char>& value) {
    h.text(name).zeros(1).text(type).zeros(1).le(value.size(), 4);
    for (unsigned char c : value) h.raw({c});
  };
  const auto box2i = [](int32_t a, int32_t b, int32_t c, int32_t d) {
    return std::vector<unsigned char>(
        Header().le(static_cast<uint32_t>(a), 4).le(static_cast<uint32_t>(b), 4)
            .le(static_cast<uint32_t>(c), 4).le(static_cast<uint32_t>(d), 4));
  };
  Header exr;
  exr.raw({0x76, 0x2F, 0x31, 0x01}).le(2, 4);
  exrAttribute(exr, "compression", "compression", {0});
  exrAttribute(exr, "displayWindow", "box2i", box2i(0, 0, 9, 9));
  exrAttribute(exr, "dataWindow", "box2i", box2i(-5, 10, 99994, 100009));
  exr.zeros(1);

  return {
      {"png 100000 x 100000", png(100000, 100000), 100000, 100000},
      {"png 30000 x 30000", png(30000, 30000), 30000, 30000},
      {"png at the largest 32-bit size", png(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFF, 0xFFFFFFFF},
      {"jpeg past fill bytes, markers, APP0 and DHT",
       Header().raw({0xFF, 0xD8, 0xFF, 0xFF, 0xE0}).be(16, 2).text("JFIF").zeros(10)
           .raw({0xFF, 0xD0, 0xFF, 0xC4}).be(5, 2).zeros(3)
           .raw({0xFF, 0xC2}).be(17, 2).raw({8}).be(30000, 2).be(65535, 2).raw({3})
           .raw({1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}).raw({0xFF, 0xD9}),
       65535, 30000},
      {"jpeg lossless frame", Header().raw({0xFF, 0xD8, 0xFF, 0xC3}).be(11, 2).raw({8})
           .be(30000, 2).be(30000, 2).raw({1, 1, 0x11, 0}),
       30000, 30000},
      {"bmp info header, top-down", Header().text("BM").zeros(12).le(40, 4).le(100000, 4)
           .le(static_cast<uint32_t>(-100000), 4).le(1, 2).le(24, 2).zeros(24),
       100000, 100000},
      {"bmp v5 header", Header().text("BM").zeros(12).le(124, 4).le(30000, 4).le(30000, 4)
           .le(1, 2).le(32, 2).zeros(108),
       30000, 30000},
      {"bmp core header", Header().text("BM").zeros(12).le(12, 4).le(30000, 2).le(30000, 2)
           .le(1, 2).le(24, 2),
       30000, 30000},
      {"gif", Header().text("GIF89a").le(30000, 2).le(30000, 2).raw({0, 0, 0}), 30000, 30000},
      {"webp extended", Header().text("RIFF").le(30, 4).text("WEBPVP8X").le(10, 4).le(0, 4)
           .le(100000 - 1, 3).le(100000 - 1, 3),
       100000, 100000},
      {"webp lossless", Header().text("RIFF").le(30, 4).text("WEBPVP8L").le(5, 4).raw({0x2F})
           .le((16383u) | (16383u << 14), 4),
       16384, 16384},
      {"webp lossy", Header().text("RIFF").le(30, 4).text("WEBPVP8 ").le(10, 4).raw({0x10, 0, 0})
           .raw({0x9D, 0x01, 0x2A}).le(16383, 2).le(16383, 2),
       16383, 16383},
      {"little-endian tiff, LONG", tiff(false, 4, 100000, 100000), 100000, 100000},
      {"big-endian tiff, SHORT", tiff(true, 3, 30000, 30000), 30000, 30000},
      {"big-endian tiff, LONG", tiff(true, 4, 100000, 30000), 100000, 30000},
      {"bigtiff, LONG8",
       Header().text("II").le(43, 2).le(8, 2).le(0, 2).le(16, 8).le(2, 8)
           .le(256, 2).le(16, 2).le(1, 8).le(100000, 8)
           .le(257, 2).le(3, 2).le(1, 8).le(30000, 8).le(0, 8),
       100000, 30000},
      {"binary pgm with comments", Header().text("P5\n# a comment 7 7\n100000 # more\n100000\n255\n"),
       100000, 100000},
      {"text pbm", Header().text("P1 30000\t30000 "), 30000, 30000},
      {"pam", Header().text("P7\nWIDTH 100000\nDEPTH 3\nHEIGHT 30000\nMAXVAL 255\nENDHDR\n"),
       100000, 30000},
      {"pfm", Header().text("Pf\n30000 100000\n-1.0\n"), 30000, 100000},
      {"pnm with a number past 32 bits", Header().text("P6 123456789012345678901234 3 255\n"),
       0xFFFFFFFF, 3},
      {"jp2",
       Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A})
           .be(20, 4).text("ftypjp2 ").be(0, 4).text("jp2 ")
           .be(45, 4).text("jp2h").be(22, 4).text("ihdr").be(30000, 4).be(100000, 4).be(3, 2)
           .raw({7, 7, 0, 0}).be(15, 4).text("colr").raw({1, 0, 0}).be(16, 4),
       100000, 30000},
      {"jp2 with 64-bit box lengths",
       Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A})
           .be(1, 4).text("jp2h").be(46, 8).be(1, 4).text("ihdr").be(30, 8).be(100000, 4)
           .be(100000, 4).be(3, 2).raw({7, 7, 0, 0}),
       100000, 100000},
      {"j2k codestream with an offset grid",
       Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2).be(0, 2).be(100010, 4).be(30020, 4)
           .be(10, 4).be(20, 4).be(512, 4).be(512, 4).be(0, 4).be(0, 4).be(1, 2).raw({7, 1, 1}),
       100000, 30000},
      {"openexr", exr, 100000, 100000},
      {"radiance", Header().text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 100000\n"),
       100000, 30000},
      {"rgbe, columns outermost", Header().text("#?RGBE\n\n+X 30000 -Y 100000\n"), 30000, 100000},
      {"sun raster", Header().raw({0x59, 0xA6, 0x6A, 0x95}).be(100000, 4).be(100000, 4).be(24, 4)
           .zeros(20),
       100000, 100000},
  };
}

// The bytes copied into an allocation of their exact size, so that AddressSanitizer sees a
// read past their end.
bool readExact(const std::vector<unsigned char>& bytes, size_t length, int64_t& width,
               int64_t& height) {
  const auto copy = std::make_unique<unsigned char[]>(length == 0 ? 1 : length);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), copy.get());
  return readPictureSize(copy.get(), length, width, height);
}

void expectSize(const SizeCase& c) {
  int64_t width = -1;
  int64_t height = -1;
  EXPECT_TRUE(readExact(c.bytes, c.bytes.size(), width, height));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

}  // namespace

TEST(PictureSize, ReadsEveryFormatOpenCvWrites) {
  for (const auto& c : encodedPictures()) {
    SCOPED_TRACE(c.name);
    expectSize(c);
    // The decoder agrees.
    const cv::Mat decoded = cv::imdecode(c.bytes, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.cols, c.width);
    EXPECT_EQ(decoded.rows, c.height);
  }
}

TEST(PictureSize, ReadsHugeDeclaredSizesFromHeadersAlone) {
  for (const auto& c : hugeHeaders()) {
    SCOPED_TRACE(c.name);
    expectSize(c);
    EXPECT_TRUE(pictureExceedsBound(c.width, c.height));
  }
}

// Every prefix of every header: false, or the full size when the fields that hold it are
// already there; never a read past the end. Every header here ends within its first kilobyte;
// what follows is pixel data.
TEST(PictureSize, PrefixesGiveFalseOrTheRightSize) {
  std::vector<SizeCase> cases = encodedPictures();
  for (auto& c : hugeHeaders()) cases.push_back(std::move(c));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t length = 0; length < std::min<size_t>(c.bytes.size(), 1024); ++length) {
      int64_t width = -1;
      int64_t height = -1;
      if (!readExact(c.bytes, length, width, height)) {
        EXPECT_EQ(width, -1);
        continue;
      }
      EXPECT_EQ(width, c.width) << "prefix of " << length;
      EXPECT_EQ(height, c.height) << "prefix of " << length;
    }
    if (c.bytes.size() > 1024) {
      int64_t width = -1;
      int64_t height = -1;
      EXPECT_TRUE(readExact(c.bytes, 1024, width, height)) << "header past the first kilobyte";
    }
  }
}

TEST(PictureSize, RefusesBytesThatDeclareNoSize) {
  const auto jpegStart = Header().raw({0xFF, 0xD8});
  const auto tiffStart = Header().text("II").le(42, 2);
  const auto exrStart = Header().raw({0x76, 0x2F, 0x31, 0x01}).le(2, 4);
  std::vector<unsigned char> noise(4096);
  uint32_t state = 12345;
  for (auto& byte : noise) byte = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 24);

  const SizeCase cases[] = {
      {"empty", {}, 0, 0},
      {"text", Header().text("DC04FR0000011E5A1E5B0101FR"), 0, 0},
      {"noise", noise, 0, 0},
      {"png signature alone", Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), 0, 0},
      {"png without IHDR first", Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})
           .be(13, 4).text("IDAT").be(9, 4).be(9, 4).zeros(9), 0, 0},
      {"jpeg scan before any frame", Header(jpegStart).raw({0xFF, 0xDA}).be(8, 2).zeros(6)
           .raw({0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), 0, 0},
      {"jpeg ends before any frame", Header(jpegStart).raw({0xFF, 0xC4}).be(5, 2).zeros(3)
           .raw({0xFF, 0xD9}), 0, 0},
      {"jpeg segment shorter than its length", Header(jpegStart).raw({0xFF, 0xE1}).be(1, 2)
           .zeros(20), 0, 0},
      {"jpeg segment past the end", Header(jpegStart).raw({0xFF, 0xE1}).be(60000, 2).zeros(20)
           .raw({0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), 0, 0},
      {"jpeg data where a marker belongs", Header(jpegStart).raw({0x12, 0xFF, 0xC0}).be(11, 2)
           .raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), 0, 0},
      {"jpeg frame header too short", Header(jpegStart).raw({0xFF, 0xC0}).be(7, 2).raw({8})
           .be(9, 2).be(9, 2).raw({1}), 0, 0},
      {"bmp with a negative width", Header().text("BM").zeros(12).le(40, 4)
           .le(static_cast<uint32_t>(-5), 4).le(5, 4).zeros(28), 0, 0},
      {"bmp with an unknown header size", Header().text("BM").zeros(12).le(8, 4).zeros(32), 0, 0},
      {"webp of another chunk", Header().text("RIFF").le(30, 4).text("WEBPALPH").le(10, 4)
           .zeros(10), 0, 0},
      {"webp lossless without its signature", Header().text("RIFF").le(30, 4).text("WEBPVP8L")
           .le(5, 4).raw({0x2E}).le(0, 4), 0, 0},
      {"webp lossy without its start code", Header().text("RIFF").le(30, 4).text("WEBPVP8 ")
           .le(10, 4).zeros(10), 0, 0},
      {"tiff directory past the end", Header(tiffStart).le(4000, 4).zeros(20), 0, 0},
      {"tiff with more entries than bytes", Header(tiffStart).le(8, 4).le(0xFFFF, 2)
           .le(254, 2).le(4, 2).le(1, 4).le(0, 4), 0, 0},
      {"tiff width as RATIONAL", Header(tiffStart).le(8, 4).le(2, 2).le(256, 2).le(5, 2)
           .le(1, 4).le(40, 4).le(257, 2).le(3, 2).le(1, 4).le(9, 4).le(0, 4).zeros(8), 0, 0},
      {"tiff without a height", Header(tiffStart).le(8, 4).le(1, 2).le(256, 2).le(3, 2)
           .le(1, 4).le(9, 4).le(0, 4), 0, 0},
      {"tiff of an unknown version", Header().text("II").le(41, 2).le(8, 4).zeros(30), 0, 0},
      {"pnm with a letter for a width", Header().text("P6 abc 3 255\n"), 0, 0},
      {"pnm magic glued to the width", Header().text("P630 30 255\n"), 0, 0},
      {"pam ending before a height", Header().text("P7\nWIDTH 3\nENDHDR\n0000000000"), 0, 0},
      {"jp2 box shorter than its header",
       Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A}).be(4, 4).text("jp2h")
           .zeros(40), 0, 0},
      {"jp2 box past the end",
       Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A}).be(5000, 4).text("ftyp")
           .be(30, 4).text("jp2h").be(22, 4).text("ihdr").be(9, 4).be(9, 4).zeros(6), 0, 0},
      {"jp2 without ihdr",
       Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A}).be(22, 4).text("jp2h")
           .be(14, 4).text("colr").zeros(6), 0, 0},
      {"j2k with its offset past the grid", Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2)
           .be(0, 2).be(10, 4).be(10, 4).be(11, 4).be(0, 4).zeros(21), 0, 0},
      {"j2k without SIZ first", Header().raw({0xFF, 0x4F, 0xFF, 0x52}).be(41, 2).zeros(40), 0, 0},
      {"openexr without dataWindow", Header(exrStart).text("lineOrder").zeros(1).text("lineOrder")
           .zeros(1).le(1, 4).zeros(2), 0, 0},
      {"openexr dataWindow of another type", Header(exrStart).text("dataWindow").zeros(1)
           .text("box2f").zeros(1).le(16, 4).zeros(17), 0, 0},
      {"openexr inverted dataWindow", Header(exrStart).text("dataWindow").zeros(1).text("box2i")
           .zeros(1).le(16, 4).le(10, 4).le(0, 4).le(5, 4).le(5, 4).zeros(1), 0, 0},
      {"openexr attribute past the end", Header(exrStart).text("owner").zeros(1).text("string")
           .zeros(1).le(0x7FFFFFF0, 4).zeros(10), 0, 0},
      {"openexr name too long", Header(exrStart).text(std::string(40, 'a')).zeros(1).text("box2i")
           .zeros(1).le(16, 4).zeros(17), 0, 0},
      {"radiance without a blank line", Header().text("#?RADIANCE\n-Y 3 +X 5\n"), 0, 0},
      {"radiance with one axis twice", Header().text("#?RADIANCE\n\n-Y 3 +Y 5\n"), 0, 0},
      {"radiance with an unknown axis", Header().text("#?RADIANCE\n\n-Z 3 +X 5\n"), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t width = -1;
    int64_t height = -1;
    EXPECT_FALSE(readExact(c.bytes, c.bytes.size(), width, height));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
  }
  int64_t width = -1;
  int64_t height = -1;
  EXPECT_FALSE(readPictureSize(nullptr, 10, width, height));
}

// A PNG's chunks are walked from the signature to IEND or to the end of the bytes; the first
// chunk whose length, type, data and CRC do not fit in the bytes left is reported.
TEST(PictureSize, PngChunksMustFitInTheBytes) {
  using Bytes = std::vector<unsigned char>;
  const Bytes whole = testpictures::zeroPng(9, 7);
  const Bytes noEnd(whole.begin(), whole.end() - 12);
  const auto plus = [](Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  Bytes text;
  testpictures::appendChunk(text, "tEXt", Bytes(5, 'a'));
  text.pop_back();
  const Bytes huge = testpictures::zeroPng(20000, 20000);
  struct Case {
    std::string name;
    Bytes bytes;
    PictureFault fault;
    const char* type;
    uint64_t length;
    uint64_t afterType;
  };
  const Case cases[] = {
      {"whole", whole, PictureFault::None, "", 0, 0},
      {"no IEND, last chunk whole", noEnd, PictureFault::None, "", 0, 0},
      {"a few bytes after the last chunk", plus(noEnd, Header().be(0x7FFFFFFF, 4).zeros(3)), PictureFault::None, "", 0, 0},
      {"anything after IEND", plus(whole, Header().be(0x7FFFFFFF, 4).text("iTXt")), PictureFault::None, "", 0, 0},
      {"44 bytes declaring 2 GB", testpictures::hugeChunkPng(), PictureFault::CutShort, "iTXt", 0x7FFFFFFF, 3},
      {"one byte short of the CRC", plus(noEnd, text), PictureFault::CutShort, "tEXt", 5, 8},
      {"no CRC at all", plus(noEnd, Header().be(0, 4).text("tEXt")), PictureFault::CutShort, "tEXt", 0, 0},
      {"length with its top bit set", plus(noEnd, Header().be(0xFFFFFFFF, 4).text("zTXt").zeros(30)),
       PictureFault::CutShort, "zTXt", 0xFFFFFFFF, 30},
      {"type of other bytes", plus(noEnd, Header().be(100, 4).raw({0, 'A', 'b', 0xFF})), PictureFault::CutShort,
       "?Ab?", 100, 0},
      {"too large comes first", Bytes(huge.begin(), huge.begin() + 60), PictureFault::TooLarge, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto copy = std::make_unique<unsigned char[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
    const PictureCheck check = checkPicture(copy.get(), c.bytes.size());
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_STREQ(check.chunkType, c.type);
    EXPECT_EQ(check.chunkLength, c.length);
    EXPECT_EQ(check.bytesAfterType, c.afterType);
    if (c.fault == PictureFault::TooLarge) {
      EXPECT_EQ(check.width, 20000);
    }
  }
  // Every prefix is walked within its bytes.
  for (size_t length = 0; length <= whole.size(); ++length) {
    const auto copy = std::make_unique<unsigned char[]>(length == 0 ? 1 : length);
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length), copy.get());
    EXPECT_NE(checkPicture(copy.get(), length).fault, PictureFault::TooLarge);
  }
  EXPECT_EQ(checkPicture(nullptr, 10).fault, PictureFault::None);
}

TEST(PictureSize, BoundComparesWithoutOverflow) {
  struct Case {
    int64_t width;
    int64_t height;
    bool exceeds;
  };
  const Case cases[] = {
      {50'000'000, 1, false},    {50'000'001, 1, true},       {1, 50'000'001, true},
      {7071, 7071, false},       {7072, 7071, true},          {10'000, 5'000, false},
      {10'000, 5'001, true},     {0, 0xFFFFFFFF, false},      {0xFFFFFFFF, 0, false},
      {0xFFFFFFFF, 0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(pictureExceedsBound(c.width, c.height), c.exceeds);
  }
}
