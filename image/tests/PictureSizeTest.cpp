/*
 * Tests the header reader and the checks built on it: readPictureHeader must read width, height
 * and the other declared fields from the bytes alone, and checkPicture must sort bytes into no
 * fault, a picture without a size, no picture, or one of the bound, budget and chunk faults.
 * Inputs are either encoded by OpenCV or built byte by byte with Header and the testpictures
 * helpers. Every read goes through exactCopy, so AddressSanitizer catches any read past the given
 * length. Tests that change the ceilings with setReaderCeilings put the defaults back, since later
 * checks read the same ceilings.
 */
#include "image/PictureSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "image/tests/HostilePictures.h"

using namespace korvImageCpp;

namespace {

// Bytes of a hand-made header, written field by field.
class Header {
 public:
  // Appends the characters without a terminator; the NULs between OpenEXR fields come from
  // zeros(1).
  Header& text(const std::string& t) {
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
  }
  Header& raw(std::initializer_list<unsigned char> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Writes the low count bytes of value, most significant first: be(0x1234, 2) gives 12 34, and
  // any higher bytes are dropped.
  Header& be(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  // Writes the low count bytes, least significant first: le(0x1234, 2) gives 34 12. A negative
  // number cast to uint32_t writes its two's complement, as the top-down BMP height does.
  Header& le(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  Header& bytes(const std::vector<unsigned char>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Header& zeros(size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  // Converts implicitly, so a Header can stand wherever a byte vector is taken, as in SizeCase
  // rows and in bytes().
  operator std::vector<unsigned char>() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// One input and the width and height it must read as.
struct SizeCase {
  std::string name;
  std::vector<unsigned char> bytes;
  int64_t width;
  int64_t height;
};

// A single-channel picture for the grey paths of PNG, BMP, PGM and PBM.
cv::Mat greyPicture(int width, int height) {
  cv::Mat grey;
  cv::cvtColor(testpictures::colourPattern(width, height), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Three float channels scaled to 0..1, for PFM and OpenEXR, which take floating samples.
cv::Mat floatPicture(int width, int height) {
  cv::Mat real;
  testpictures::colourPattern(width, height).convertTo(real, CV_32FC3, 1.0 / 255);
  return real;
}

// Small pictures of every format that OpenCV writes here and reads back, with odd sizes so that
// width and height cannot be mixed up. Formats without a writer are left out with a note.
// Radiance HDR, which OpenCV also writes, is never decoded here (see checkPicture).
std::vector<SizeCase> encodedPictures() {
  // parameters holds imencode's flag and value pairs.
  struct Picture {
    const char* name;
    const char* extension;
    cv::Mat pixels;
    std::vector<int> parameters;
  };
  const cv::Mat colour = testpictures::colourPattern(37, 23);
  // The grey PNG is 23 x 37 while the others are 37 x 23, so a swapped width and height shows in
  // one row or the other.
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
      {"sun raster", ".ras", colour, {}},
  };
  std::vector<SizeCase> cases;
  for (const auto& p : pictures) {
    std::vector<unsigned char> bytes;
    bool written = false;
    // A format is left out when the build has no writer, imencode throws, or imencode returns
    // false; the printf keeps the gap visible in the log without failing the test.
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
    // The expected size comes from the Mat: cols is the width and rows the height.
    cases.push_back({p.name, bytes, p.pixels.cols, p.pixels.rows});
  }
  return cases;
}

// A codestream's SOC and SIZ: a grid of width x height from the origin, in one tile or in tiles
// of tileWidth x tileHeight, and the components of the depths given.
Header codestream(uint32_t width, uint32_t height, std::initializer_list<unsigned char> depths,
                  uint32_t tileWidth = 0, uint32_t tileHeight = 0) {
  Header h;
  // The SIZ length is 38 plus 3 per component, so 41 for one component, the figure afterSiz uses
  // later. Both offsets are zero, and a tile size of 0 means one tile the size of the grid.
  h.raw({0xFF, 0x4F, 0xFF, 0x51}).be(38 + 3 * depths.size(), 2).be(0, 2).be(width, 4).be(height, 4)
      .be(0, 4).be(0, 4).be(tileWidth != 0 ? tileWidth : width, 4).be(tileHeight != 0 ? tileHeight : height, 4)
      .be(0, 4).be(0, 4).be(depths.size(), 2);
  // Each component gets its depth less one, then sampling of 1 x 1; codestream(300, 200, {8, 16,
  // 12}) thus declares 36 bits in all.
  for (unsigned char depth : depths) h.raw({static_cast<unsigned char>(depth - 1), 1, 1});
  return h;
}

Header jp2Signature() { return Header().be(12, 4).text("jP  ").raw({0x0D, 0x0A, 0x87, 0x0A}); }

// A JP2 file: signature, file type, the header box given, then the codestream box.
Header jp2(const std::vector<unsigned char>& header, const std::vector<unsigned char>& code) {
  Header h = jp2Signature();
  // The file type box is 20 bytes: an 8-byte box header, the brand, a minor version of 0 and one
  // compatible brand.
  h.be(20, 4).text("ftypjp2 ").be(0, 4).text("jp2 ");
  // A box length counts its own 8-byte header as well as the payload.
  h.be(8 + header.size(), 4).text("jp2h").bytes(header);
  return h.be(8 + code.size(), 4).text("jp2c").bytes(code);
}

Header ihdr(uint32_t width, uint32_t height) {
  // The ihdr box is 22 bytes: its 8-byte header, height before width, 3 components, then four
  // one-byte fields.
  return Header().be(22, 4).text("ihdr").be(height, 4).be(width, 4).be(3, 2).raw({7, 7, 0, 0});
}

using testpictures::TiffEntry;
using testpictures::tiffFile;

// Headers alone, each declaring a picture far above the bound.
std::vector<SizeCase> hugeHeaders() {
  // A PNG signature and a 13-byte IHDR with width before height and a zeroed CRC; only the size
  // fields matter here.
  const auto png = [](uint32_t width, uint32_t height) {
    return Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}).be(13, 4).text("IHDR")
        .be(width, 4).be(height, 4).raw({8, 0, 0, 0, 0}).be(0, 4);
  };
  // type is the TIFF field type used for both the width and the height entry.
  const auto tiff = [](bool bigEndian, uint16_t type, uint64_t width, uint64_t height) {
    // NewSubfileType comes first.
    return tiffFile({{254, 4, {0}}, {256, type, {width}}, {257, type, {height}}}, {}, bigEndian);
  };
  // An OpenEXR attribute: name, NUL, type name, NUL, a 4-byte little-endian size, then the value.
  const auto exrAttribute = [](Header& h, const std::string& name, const std::string& type,
                               const std::vector<unsigned char>& value) {
    h.text(name).zeros(1).text(type).zeros(1).le(value.size(), 4).bytes(value);
  };
  // xMin, yMin, xMax, yMax as little-endian 32-bit integers.
  const auto box2i = [](int32_t a, int32_t b, int32_t c, int32_t d) {
    return std::vector<unsigned char>(
        Header().le(static_cast<uint32_t>(a), 4).le(static_cast<uint32_t>(b), 4)
            .le(static_cast<uint32_t>(c), 4).le(static_cast<uint32_t>(d), 4));
  };
  Header exr;
  exr.raw({0x76, 0x2F, 0x31, 0x01}).le(2, 4);
  exrAttribute(exr, "compression", "compression", {0});
  // The display window is kept small, so a size of 100000 can only come from the data window.
  exrAttribute(exr, "displayWindow", "box2i", box2i(0, 0, 9, 9));
  // The window is inclusive: 99994 - (-5) + 1 = 100000 wide and 100009 - 10 + 1 = 100000 high.
  exrAttribute(exr, "dataWindow", "box2i", box2i(-5, 10, 99994, 100009));
  exr.zeros(1);
  // Kept by name because the 64-bit box row needs its length.
  const std::vector<unsigned char> code = codestream(100000, 100000, {8, 8, 8});

  // Worked rows: the JPEG frame stores height 30000 before width 65535; the top-down BMP height of
  // -100000 reads as 100000; VP8X stores each side less one in 3 bytes, so 99999 reads as 100000;
  // VP8L packs each side less one into 14 bits, so 16383 gives 16384; a PNM number past 32 bits is
  // expected to read as 0xFFFFFFFF; a 64-bit box length follows a length field of 1 and counts the
  // 16-byte header; the offset grid gives 100010 - 10 by 30020 - 20.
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
      {"tiff, SLONG", tiff(false, 9, 10000, 10000), 10000, 10000},
      {"classic tiff, LONG8 at an offset", tiff(true, 16, 100000, 30000), 100000, 30000},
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
      {"jp2", jp2(ihdr(9, 9), codestream(100000, 30000, {8, 8, 8})), 100000, 30000},
      {"jp2 with 64-bit box lengths",
       jp2Signature().be(1, 4).text("jp2h").be(16 + 22, 8).bytes(ihdr(9, 9)).be(1, 4).text("jp2c")
           .be(16 + code.size(), 8).bytes(code),
       100000, 100000},
      {"j2k codestream with an offset grid",
       Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2).be(0, 2).be(100010, 4).be(30020, 4)
           .be(10, 4).be(20, 4).be(512, 4).be(512, 4).be(0, 4).be(0, 4).be(1, 2).raw({7, 1, 1}),
       100000, 30000},
      {"openexr", exr, 100000, 100000},
      {"sun raster", Header().raw({0x59, 0xA6, 0x6A, 0x95}).be(100000, 4).be(100000, 4).be(24, 4)
           .zeros(20),
       100000, 100000},
  };
}

// The bytes copied into an allocation of their exact size, so that AddressSanitizer sees a
// read past their end.
std::unique_ptr<unsigned char[]> exactCopy(const std::vector<unsigned char>& bytes, size_t length) {
  // Exactly length bytes are allocated, so any read at or past length is out of bounds. An empty
  // prefix still gets one byte, while the reader is told its length is 0.
  auto copy = std::make_unique<unsigned char[]>(length == 0 ? 1 : length);
  // Only the first length bytes are copied, so length must not exceed bytes.size().
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), copy.get());
  return copy;
}

PictureHeader readExact(const std::vector<unsigned char>& bytes, size_t length) {
  // The copy is a temporary that lives until the end of the full expression, so it outlasts the
  // call that reads it.
  return readPictureHeader(exactCopy(bytes, length).get(), length);
}

PictureCheck checkExact(const std::vector<unsigned char>& bytes) {
  return checkPicture(exactCopy(bytes, bytes.size()).get(), bytes.size());
}

void expectSize(const SizeCase& c) {
  const PictureHeader header = readExact(c.bytes, c.bytes.size());
  EXPECT_TRUE(header.sizeRead);
  EXPECT_EQ(header.width, c.width);
  EXPECT_EQ(header.height, c.height);
}

// Makes a null format printable and compared as text, not by pointer.
std::string nameOf(const char* format) { return format ? format : "(none)"; }

}  // namespace

// Three sources must agree: the header reader, checkPicture with no fault, and OpenCV's own
// decoder.
TEST(PictureSize, ReadsEveryFormatOpenCvWrites) {
  for (const auto& c : encodedPictures()) {
    SCOPED_TRACE(c.name);
    expectSize(c);
    EXPECT_EQ(checkExact(c.bytes).fault, PictureFault::None);
    // The decoder agrees.
    const cv::Mat decoded = cv::imdecode(c.bytes, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.cols, c.width);
    EXPECT_EQ(decoded.rows, c.height);
  }
}

// The header alone must be enough both to read the size and to refuse it as too large, without any
// pixel data behind it.
TEST(PictureSize, ReadsHugeDeclaredSizesFromHeadersAlone) {
  for (const auto& c : hugeHeaders()) {
    SCOPED_TRACE(c.name);
    expectSize(c);
    EXPECT_TRUE(pictureExceedsBound(c.width, c.height));
    EXPECT_EQ(checkExact(c.bytes).fault, PictureFault::TooLarge);
  }
}

// Every prefix of every header: no size, or the full size when the fields that hold it are
// already there; never a read past the end. Every header here ends within its first kilobyte;
// what follows is pixel data.
TEST(PictureSize, PrefixesGiveNoSizeOrTheRightSize) {
  std::vector<SizeCase> cases = encodedPictures();
  for (auto& c : hugeHeaders()) cases.push_back(std::move(c));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every length from 0 up to the whole input or 1024 bytes, whichever is shorter, is tried.
    for (size_t length = 0; length < std::min<size_t>(c.bytes.size(), 1024); ++length) {
      const PictureHeader header = readExact(c.bytes, length);
      // A prefix without a size must leave width at 0, never a partly read value.
      if (!header.sizeRead) {
        EXPECT_EQ(header.width, 0);
        continue;
      }
      EXPECT_EQ(header.width, c.width) << "prefix of " << length;
      EXPECT_EQ(header.height, c.height) << "prefix of " << length;
    }
    // For inputs longer than a kilobyte, the first 1024 bytes must already give the size.
    if (c.bytes.size() > 1024) {
      EXPECT_TRUE(readExact(c.bytes, 1024).sizeRead) << "header past the first kilobyte";
    }
  }
}

// Headers that the decoders read though a simpler reader would not: JPEG as libjpeg walks its
// segments, TIFF as libtiff reads its directory, PNM as OpenCV reads its numbers, JPEG 2000 as
// OpenJPEG sizes it; and what they declare besides the size.
TEST(PictureSize, ReadsHeadersAsTheirDecodersDo) {
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
    int64_t width, height, bitsPerPixel;
    bool tiled;
    int64_t blockWidth, blockHeight;  // TIFF only
  };
  // SOI followed by a 16-byte JFIF APP0, the shared start of the JPEG rows.
  const auto app0 = Header().raw({0xFF, 0xD8, 0xFF, 0xE0}).be(16, 2).text("JFIF").zeros(10);
  // A frame header of length 8 plus 3 per component, with height before width and each component
  // sampled 1 x 1. The expected bits per pixel are precision times components, for example 12 x 3
  // = 36.
  const auto frame = [](unsigned char marker, unsigned precision, uint16_t width, uint16_t height,
                        unsigned components) {
    Header h;
    h.raw({0xFF, marker}).be(8 + 3 * components, 2).raw({static_cast<unsigned char>(precision)}).be(height, 2)
        .be(width, 2).raw({static_cast<unsigned char>(components)});
    for (unsigned i = 0; i < components; ++i) h.raw({static_cast<unsigned char>(i + 1), 0x11, 0});
    return h;
  };
  // Only width and height, so the expected bits per pixel is 1 and the block is the whole picture.
  const auto tiff = [](uint16_t type, uint64_t width, uint64_t height) {
    return tiffFile({{256, type, {width}}, {257, type, {height}}}, {});
  };
  // A 300 x 200 directory plus the given entries; the block it declares depends on them.
  const auto strips = [](std::vector<TiffEntry> more) {
    std::vector<TiffEntry> entries = {{256, 3, {300}}, {257, 3, {200}}};
    entries.insert(entries.end(), more.begin(), more.end());
    return tiffFile(entries, {});
  };
  // Worked rows: after DHT, JPG and DAC, the first frame header (16 bits x 4 = 64) is taken and
  // the 10 x 10 one after it is ignored; of two ImageWidth entries the first wins; strips give
  // blocks of width x RowsPerStrip, 300 x 16, and 1000 is kept while 0 and 2^32 - 1 mean one strip
  // of height 200; samples of 16, 16, 16 give 48, and a single 8 for four samples gives 32; PNM
  // declares 0 bits; the palette row expects 32.
  const Case cases[] = {
      {"jpeg: stray bytes between segments", Header(app0).raw({0x12, 0x34}).bytes(frame(0xC0, 8, 300, 200, 1)),
       300, 200, 8, false, 0, 0},
      {"jpeg: data where a marker belongs", Header(app0).raw({0x12}).bytes(frame(0xC0, 8, 9, 9, 1)), 9, 9, 8,
       false, 0, 0},
      {"jpeg: FF 00 between segments", Header(app0).raw({0xFF, 0x00}).bytes(frame(0xC0, 8, 300, 200, 3)), 300,
       200, 24, false, 0, 0},
      {"jpeg: fill bytes before a marker", Header(app0).raw({0xFF, 0xFF, 0xFF}).bytes(frame(0xC1, 12, 300, 200, 3)),
       300, 200, 36, false, 0, 0},
      {"jpeg: a length below 2 ends nothing",
       Header(app0).raw({0xFF, 0xE1}).be(0, 2).bytes(frame(0xC0, 8, 300, 200, 1)), 300, 200, 8, false, 0, 0},
      {"jpeg: TEM and RST stand alone",
       Header(app0).raw({0xFF, 0x01, 0xFF, 0xD3}).bytes(frame(0xC2, 8, 300, 200, 4)), 300, 200, 32, false, 0, 0},
      {"jpeg: DHT, JPG and DAC are no frame headers",
       Header(app0).raw({0xFF, 0xC4}).be(2, 2).raw({0xFF, 0xC8}).be(2, 2).raw({0xFF, 0xCC}).be(2, 2)
           .bytes(frame(0xCF, 16, 300, 200, 4)).bytes(frame(0xC0, 8, 10, 10, 1)),
       300, 200, 64, false, 0, 0},
      {"tiff: BYTE", tiff(1, 250, 200), 250, 200, 1, false, 250, 200},
      {"tiff: SHORT", tiff(3, 300, 200), 300, 200, 1, false, 300, 200},
      {"tiff: LONG", tiff(4, 300, 200), 300, 200, 1, false, 300, 200},
      {"tiff: SBYTE", tiff(6, 100, 20), 100, 20, 1, false, 100, 20},
      {"tiff: SSHORT", tiff(8, 300, 200), 300, 200, 1, false, 300, 200},
      {"tiff: SLONG", tiff(9, 300, 200), 300, 200, 1, false, 300, 200},
      {"tiff: LONG8 in classic tiff, at its offset", tiff(16, 300, 200), 300, 200, 1, false, 300, 200},
      {"tiff: SLONG8 in classic tiff, at its offset", tiff(17, 300, 200), 300, 200, 1, false, 300, 200},
      {"bigtiff: SLONG8", tiffFile({{256, 17, {300}}, {257, 17, {200}}}, {}, true, true), 300, 200, 1, false, 300,
       200},
      {"tiff: the first of two ImageWidth entries", tiffFile({{256, 3, {300}}, {257, 3, {200}}, {256, 4, {90000}}}, {}),
       300, 200, 1, false, 300, 200},
      {"tiff: tiles", strips({{322, 3, {64}}, {323, 4, {48}}}), 300, 200, 1, true, 64, 48},
      {"tiff: strips of 16 rows", strips({{278, 3, {16}}}), 300, 200, 1, false, 300, 16},
      {"tiff: strips longer than the picture", strips({{278, 4, {1000}}}), 300, 200, 1, false, 300, 1000},
      {"tiff: RowsPerStrip 0, one strip", strips({{278, 4, {0}}}), 300, 200, 1, false, 300, 200},
      {"tiff: RowsPerStrip 2^32 - 1, one strip", strips({{278, 4, {0xFFFFFFFF}}}), 300, 200, 1, false, 300, 200},
      {"tiff: three samples of 16 bits, given at an offset", strips({{258, 3, {16, 16, 16}}, {277, 3, {3}}}), 300,
       200, 48, false, 300, 200},
      {"tiff: one BitsPerSample for four samples", strips({{258, 3, {8}}, {277, 3, {4}}}), 300, 200, 32, false,
       300, 200},
      {"pnm: a number ends at any other byte", Header().text("P4 \n44 \n4P7").raw({0x0B, 0}), 44, 4, 0, false, 0,
       0},
      {"pnm: the byte that ends a number is taken, even a '#'", Header().text("P5 300#200\n1\n255\n"), 300, 200, 0,
       false, 0, 0},
      {"j2k: the depths of every component", codestream(300, 200, {8, 16, 12}), 300, 200, 36, false, 0, 0},
      {"jp2: the codestream's size, not the header box's", jp2(ihdr(9, 9), codestream(300, 200, {8})), 300, 200, 8,
       false, 0, 0},
      {"jp2: a palette adds its columns",
       jp2(Header(ihdr(300, 200)).be(8 + 3 + 3 + 3 * 2, 4).text("pclr").be(2, 2).raw({3, 7, 7, 7}).zeros(6),
           codestream(300, 200, {8})),
       300, 200, 32, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureHeader h = readExact(c.bytes, c.bytes.size());
    // ASSERT returns from the whole test, so one unread header stops the remaining rows.
    ASSERT_TRUE(h.sizeRead);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(h.tiled, c.tiled);
    EXPECT_EQ(h.blockWidth, c.blockWidth);
    EXPECT_EQ(h.blockHeight, c.blockHeight);
    // Every row here must also pass checkPicture without a fault.
    EXPECT_EQ(checkExact(c.bytes).fault, PictureFault::None);
  }
}

// Bytes whose size cannot be read: refused when a reader recognises their format, no picture at
// all when none does, or when a decoder that nothing here measures would take them.
TEST(PictureSize, TellsPicturesWithoutSizeFromBytesThatAreNoPicture) {
  const auto jpegStart = Header().raw({0xFF, 0xD8, 0xFF});
  const auto tiffStart = Header().text("II").le(42, 2);
  const auto exrStart = Header().raw({0x76, 0x2F, 0x31, 0x01}).le(2, 4);
  std::vector<unsigned char> noise(4096);
  uint32_t state = 12345;
  // A linear congruential generator with a fixed seed, taking its top byte, so the noise is the
  // same on every run.
  for (auto& byte : noise) byte = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 24);
  // Pads with spaces up to offset and appends the signature there; a start longer than offset is
  // cut back to it.
  const auto behind = [](std::vector<unsigned char> start, size_t offset, const std::string& signature) {
    start.resize(offset, ' ');
    start.insert(start.end(), signature.begin(), signature.end());
    return start;
  };
  // VP8X stores each side less one, so this is a 100 x 100 WebP.
  const std::vector<unsigned char> webp = Header().text("RIFF").le(30, 4).text("WEBPVP8X").le(10, 4).le(0, 4)
                                              .le(99, 3).le(99, 3);
  const std::vector<unsigned char> j2k = codestream(300, 200, {8});

  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
    const char* format;  // null: no picture
  };
  // Rows with a null format expect NotPicture; the others expect SizeUnknown, reported under the
  // named format. The DICM and DTED rows put another reader's signature at a fixed offset behind a
  // valid header, and these bytes must then count as no picture.
  const Case cases[] = {
      {"empty", {}, nullptr},
      {"text", Header().text("DC04FR0000011E5A1E5B0101FR"), nullptr},
      {"noise", noise, nullptr},
      {"jpeg without a marker after SOI, which OpenCV does not take for a JPEG",
       Header().raw({0xFF, 0xD8, 0x12, 0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}),
       nullptr},
      {"tiff of an unknown version", Header().text("II").le(41, 2).le(8, 4).zeros(30), nullptr},
      {"pnm magic glued to the width", Header().text("P630 30 255\n"), nullptr},
      {"j2k without SIZ first", Header().raw({0xFF, 0x4F, 0xFF, 0x52}).be(41, 2).zeros(40), nullptr},
      {"radiance", Header().text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n"), nullptr},
      {"NITF", Header().text("NITF02.10").zeros(200), nullptr},
      {"j2k codestream with DICM at 128, which GDCM would read", behind(j2k, 128, "DICM"), nullptr},
      {"webp with DTED at 140, which GDAL would read", behind(webp, 140, "DTED"), nullptr},
      {"png signature alone", Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), "PNG"},
      {"png without IHDR first", Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})
           .be(13, 4).text("IDAT").be(9, 4).be(9, 4).zeros(9), "PNG"},
      {"png of width 0", Header().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}).be(13, 4).text("IHDR")
           .be(0, 4).be(9, 4).raw({8, 0, 0, 0, 0}).be(0, 4), "PNG"},
      {"jpeg scan before any frame", Header(jpegStart).raw({0xDA}).be(8, 2).zeros(6)
           .raw({0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), "JPEG"},
      {"jpeg second SOI before any frame", Header(jpegStart).raw({0xD8})
           .raw({0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), "JPEG"},
      {"jpeg ends before any frame", Header(jpegStart).raw({0xC4}).be(5, 2).zeros(3)
           .raw({0xFF, 0xD9}), "JPEG"},
      {"jpeg segment shorter than its length", Header(jpegStart).raw({0xE1}).be(1, 2)
           .zeros(20), "JPEG"},
      {"jpeg segment past the end", Header(jpegStart).raw({0xE1}).be(60000, 2).zeros(20)
           .raw({0xFF, 0xC0}).be(11, 2).raw({8}).be(9, 2).be(9, 2).raw({1, 1, 0x11, 0}), "JPEG"},
      {"jpeg frame header too short", Header(jpegStart).raw({0xC0}).be(7, 2).raw({8})
           .be(9, 2).be(9, 2).raw({1}), "JPEG"},
      {"jpeg frame of height 0, left to a DNL", Header(jpegStart).raw({0xC0}).be(11, 2).raw({8})
           .be(0, 2).be(9, 2).raw({1, 1, 0x11, 0}), "JPEG"},
      {"j2k tiles of width 0", Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2).be(0, 2).be(9, 4).be(9, 4)
           .be(0, 4).be(0, 4).be(0, 4).be(9, 4).be(0, 4).be(0, 4).be(1, 2).raw({7, 1, 1}), "JPEG 2000"},
      {"j2k tiles that start after the picture", Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2).be(0, 2)
           .be(9, 4).be(9, 4).be(0, 4).be(0, 4).be(9, 4).be(9, 4).be(1, 4).be(0, 4).be(1, 2).raw({7, 1, 1}),
       "JPEG 2000"},
      {"bmp with a negative width", Header().text("BM").zeros(12).le(40, 4)
           .le(static_cast<uint32_t>(-5), 4).le(5, 4).zeros(28), "BMP"},
      {"bmp with an unknown header size", Header().text("BM").zeros(12).le(8, 4).zeros(32), "BMP"},
      {"webp of another chunk", Header().text("RIFF").le(30, 4).text("WEBPALPH").le(10, 4)
           .zeros(10), "WebP"},
      {"webp lossless without its signature", Header().text("RIFF").le(30, 4).text("WEBPVP8L")
           .le(5, 4).raw({0x2E}).le(0, 4), "WebP"},
      {"webp lossy without its start code", Header().text("RIFF").le(30, 4).text("WEBPVP8 ")
           .le(10, 4).zeros(10), "WebP"},
      {"tiff directory past the end", Header(tiffStart).le(4000, 4).zeros(20), "TIFF"},
      {"tiff with more entries than bytes", Header(tiffStart).le(8, 4).le(0xFFFF, 2)
           .le(254, 2).le(4, 2).le(1, 4).le(0, 4), "TIFF"},
      {"tiff width as RATIONAL", tiffFile({{256, 5, {40}}, {257, 3, {9}}}, {}), "TIFF"},
      {"tiff width as IFD", tiffFile({{256, 13, {40}}, {257, 3, {9}}}, {}), "TIFF"},
      {"tiff without a height", tiffFile({{256, 3, {9}}}, {}), "TIFF"},
      {"tiff width of two values", tiffFile({{256, 3, {9, 9}}, {257, 3, {9}}}, {}), "TIFF"},
      {"tiff negative SLONG height", tiffFile({{256, 9, {9}}, {257, 9, {0xFFFFFFF6}}}, {}), "TIFF"},
      {"tiff negative SSHORT width", tiffFile({{256, 8, {0xFFFF}}, {257, 3, {9}}}, {}), "TIFF"},
      {"tiff LONG8 width at an offset past the end",
       Header(tiffStart).le(8, 4).le(2, 2).le(256, 2).le(16, 2).le(1, 4).le(4000, 4)
           .le(257, 2).le(3, 2).le(1, 4).le(9, 4).le(0, 4), "TIFF"},
      {"tiff TileWidth without TileLength", tiffFile({{256, 3, {9}}, {257, 3, {9}}, {322, 3, {16}}}, {}), "TIFF"},
      {"tiff SamplesPerPixel as RATIONAL", tiffFile({{256, 3, {9}}, {257, 3, {9}}, {277, 5, {1}}}, {}), "TIFF"},
      {"tiff of width 0", tiffFile({{256, 3, {0}}, {257, 3, {9}}}, {}), "TIFF"},
      {"pnm with a letter for a width", Header().text("P6 abc 3 255\n"), "PNM"},
      {"pam ending before a height", Header().text("P7\nWIDTH 3\nENDHDR\n0000000000"), "PAM"},
      {"jp2 box shorter than its header", Header(jp2Signature()).be(4, 4).text("jp2h").zeros(40), "JPEG 2000"},
      {"jp2 box past the end", Header(jp2Signature()).be(5000, 4).text("ftyp")
           .be(30, 4).text("jp2h").be(22, 4).text("ihdr").be(9, 4).be(9, 4).zeros(6), "JPEG 2000"},
      {"jp2 without a codestream", Header(jp2Signature()).be(30, 4).text("jp2h").bytes(ihdr(9, 9)), "JPEG 2000"},
      {"j2k with its offset past the grid", Header().raw({0xFF, 0x4F, 0xFF, 0x51}).be(41, 2)
           .be(0, 2).be(10, 4).be(10, 4).be(11, 4).be(0, 4).zeros(21), "JPEG 2000"},
      {"j2k with its components cut short", std::vector<unsigned char>(j2k.begin(), j2k.end() - 1), "JPEG 2000"},
      {"openexr without dataWindow", Header(exrStart).text("lineOrder").zeros(1).text("lineOrder")
           .zeros(1).le(1, 4).zeros(2), "OpenEXR"},
      {"openexr dataWindow of another type", Header(exrStart).text("dataWindow").zeros(1)
           .text("box2f").zeros(1).le(16, 4).zeros(17), "OpenEXR"},
      {"openexr inverted dataWindow", Header(exrStart).text("dataWindow").zeros(1).text("box2i")
           .zeros(1).le(16, 4).le(10, 4).le(0, 4).le(5, 4).le(5, 4).zeros(1), "OpenEXR"},
      {"openexr attribute past the end", Header(exrStart).text("owner").zeros(1).text("string")
           .zeros(1).le(0x7FFFFFF0, 4).zeros(10), "OpenEXR"},
      {"openexr name too long", Header(exrStart).text(std::string(40, 'a')).zeros(1).text("box2i")
           .zeros(1).le(16, 4).zeros(17), "OpenEXR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureCheck check = checkExact(c.bytes);
    EXPECT_EQ(check.fault, c.format ? PictureFault::SizeUnknown : PictureFault::NotPicture);
    EXPECT_EQ(nameOf(check.header.format), nameOf(c.format));
  }
  // A null pointer with a nonzero length gives no format and is no picture.
  EXPECT_EQ(readPictureHeader(nullptr, 10).format, nullptr);
  EXPECT_EQ(checkPicture(nullptr, 10).fault, PictureFault::NotPicture);
}

// What the decoder allocates from the header is held against the bounds: the pixels, TIFF's tile
// or strip, and the bits per pixel; each just within its bound passes.
TEST(PictureSize, HoldsWhatTheHeaderDeclaresAgainstTheBounds) {
  // 7000 x 7000 is 49,000,000 pixels, just under the picture bound, so only the block or the bits
  // decide each row.
  const auto tiff = [](std::vector<TiffEntry> more) {
    std::vector<TiffEntry> entries = {{256, 4, {7000}}, {257, 4, {7000}}};
    entries.insert(entries.end(), more.begin(), more.end());
    return tiffFile(entries, {});
  };
  // A baseline frame of 300 x 200 with the given precision and components, for the bits-per-pixel
  // bound.
  const auto jpeg = [](unsigned precision, unsigned components) {
    Header h;
    h.raw({0xFF, 0xD8, 0xFF, 0xC0}).be(8 + 3 * components, 2).raw({static_cast<unsigned char>(precision)})
        .be(200, 2).be(300, 2).raw({static_cast<unsigned char>(components)});
    for (unsigned i = 0; i < components; ++i) h.raw({static_cast<unsigned char>(i + 1), 0x11, 0});
    return h;
  };
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
    PictureFault fault;
  };
  // Worked edges: tiles of 10000 x 5000 = 50,000,000 pass and 10000 x 5008 fail; strips of 7000 x
  // 7140 = 49,980,000 pass and 7000 x 7150 = 50,050,000 fail; 4 x 16 = 64 bits pass while 68, 65
  // and 72 fail; tiles of 2 x 2 over 256 x 128 make 128 x 64 = 8192 and pass, over 256 x 130 they
  // make 8320 and fail; 5000 in tiles of 128 gives 40 x 40 = 1600.
  const Case cases[] = {
      {"tiff tiles at the bound", tiff({{322, 4, {10000}}, {323, 4, {5000}}}), PictureFault::None},
      {"tiff tiles above the bound", tiff({{322, 4, {10000}}, {323, 4, {5008}}}), PictureFault::BlockTooLarge},
      {"tiff strips longer than the picture, within the bound", tiff({{278, 4, {7140}}}), PictureFault::None},
      {"tiff strips longer than the picture, above the bound", tiff({{278, 4, {7150}}}), PictureFault::BlockTooLarge},
      {"tiff four samples of 16 bits", tiff({{258, 3, {16, 16, 16, 16}}, {277, 3, {4}}}), PictureFault::None},
      {"tiff four samples of 17 bits", tiff({{258, 3, {17, 17, 17, 17}}, {277, 3, {4}}}), PictureFault::TooManyBits},
      {"tiff one sample of 65 bits", tiff({{258, 3, {65}}}), PictureFault::TooManyBits},
      {"tiff 65535 samples", tiff({{277, 3, {65535}}}), PictureFault::TooManyBits},
      {"jpeg four components of 16 bits", jpeg(16, 4), PictureFault::None},
      {"jpeg six components of 12 bits", jpeg(12, 6), PictureFault::TooManyBits},
      {"jpeg 255 components", jpeg(8, 255), PictureFault::TooManyBits},
      {"j2k four components of 16 bits", codestream(300, 200, {16, 16, 16, 16}), PictureFault::None},
      {"j2k three components of 38 bits", codestream(300, 200, {38, 38, 38}), PictureFault::TooManyBits},
      {"j2k 8192 tiles of two components", codestream(256, 128, {8, 8}, 2, 2), PictureFault::None},
      {"j2k 8320 tiles of two components", codestream(256, 130, {8, 8}, 2, 2), PictureFault::TooManyTiles},
      {"j2k 65025 tiles of one pixel", codestream(255, 255, {8}, 1, 1), PictureFault::TooManyTiles},
      {"j2k last tiles cut by the grid", codestream(5000, 5000, {8, 8, 8}, 128, 128), PictureFault::None},
      {"jp2 palette of 255 columns",
       jp2(Header().be(8 + 3 + 255 + 255, 4).text("pclr").be(1, 2).raw({255})
               .bytes(std::vector<unsigned char>(255, 7)).zeros(255),
           codestream(300, 200, {8})),
       PictureFault::TooManyBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkExact(c.bytes).fault, c.fault);
  }
}

// What a decoder will certainly allocate and do is counted from the header and the segments after
// it, and held against the budgets of ceilings of 640 MB and 8 s at their edges; a codestream or
// header whose cost cannot be read is refused.
TEST(PictureSize, HoldsWhatTheDecoderWouldCostAgainstTheBudgets) {
  // The edges below were found at these ceilings, whatever the defaults are.
  struct Ceilings {
    // Set on construction and reset to the defaults on destruction, so the defaults come back
    // however the test ends.
    Ceilings() { setReaderCeilings(readerCeilingsOf(640, 8)); }
    ~Ceilings() { setReaderCeilings(defaultReaderCeilings); }
  } ceilings;
  using testpictures::Bytes;
  using testpictures::jpeg2000Coded;
  // Overwrites in place; at plus the replacement's size must lie within the bytes.
  const auto edited = [](Bytes b, size_t at, std::initializer_list<unsigned char> replacement) {
    std::copy(replacement.begin(), replacement.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const auto inserted = [](Bytes b, size_t at, const Bytes& more) {
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return b;
  };
  const Bytes grey = jpeg2000Coded(300, 200, {8}, {});
  // 45 bytes: SOC, then the SIZ marker, its length field and the 41 bytes that length counts; the
  // next segment starts here.
  const size_t afterSiz = 2 + 2 + 41;   // SOC, then SIZ of one component
  // The last 16 bytes are a 12-byte SOT, SOD and EOC. So sot + 5 is the low byte of the tile
  // index, sot + 9 the low byte of the tile-part length, and sot + 14 just after SOD.
  const size_t sot = grey.size() - 16;  // SOT, SOD, EOC end the codestream
  // A comment segment of length 8: the length field, two bytes of type, and four characters.
  Bytes comment = {0xFF, 0x64, 0, 8, 0, 1};
  comment.insert(comment.end(), {'a', 'b', 'c', 'd'});
  Bytes tiled = jpeg2000Coded(4000, 4000, {8}, {0, 4, {0}});
  // The tile width and height sit at 2 + 2 + 2 + 2 + 4 x 4 = 24 and at 28; 0x1F4 is 500, so 4000 /
  // 500 gives 8 x 8 = 64 tiles.
  for (size_t at : {24, 28})  // the tile's width and height: 500 x 500
    tiled = edited(tiled, at, {0, 0, 0x01, 0xF4});
  Bytes multiPart = testpictures::openExrChannels(64, 64, 3, 0);
  // Editing byte 5 turns the 64 x 64 file into the several-part row below.
  multiPart[5] = 0x10;
  struct Case {
    std::string name;
    Bytes bytes;
    PictureFault fault;
  };
  // At these ceilings, 7000 x 7000 passes with three components and fails with four. Edges: 1100
  // vs 1110 in one-pixel precincts, 4800 vs 4900 in small code-blocks, 1710 vs 1720 through the
  // palette, 748 vs 749 channels, and 4179 vs 4180 scans. 40000 scans of 100 x 100 pass. Each of
  // the 64 tiles is within budget, yet together they are too much work. Unreadable COD or
  // tile-part costs are Unmeasured.
  const Case cases[] = {
      {"j2k colour 7000 x 7000: 32-bit samples", codestream(7000, 7000, {8, 8, 8}), PictureFault::None},
      {"j2k four components of 7000 x 7000", codestream(7000, 7000, {8, 8, 8, 8}), PictureFault::TooMuchMemory},
      {"j2k 1100 x 1100 in precincts of one pixel", jpeg2000Coded(1100, 1100, {8}, {0, 4, {0}}), PictureFault::None},
      {"j2k 1110 x 1110 in precincts of one pixel", jpeg2000Coded(1110, 1110, {8}, {0, 4, {0}}),
       PictureFault::TooMuchMemory},
      {"j2k 4800 x 4800 in code-blocks of 4 x 4", jpeg2000Coded(4800, 4800, {8}, {0, 0, {}}), PictureFault::None},
      {"j2k 4900 x 4900 in code-blocks of 4 x 4", jpeg2000Coded(4900, 4900, {8}, {0, 0, {}}),
       PictureFault::TooMuchMemory},
      {"j2k 1 x 1 precincts in 64 tiles, each within the budget", tiled, PictureFault::TooMuchWork},
      {"jp2 1710 x 1710 through 56 palette columns", testpictures::jp2Palette(1710, 1710, 56), PictureFault::None},
      {"jp2 1720 x 1720 through 56 palette columns", testpictures::jp2Palette(1720, 1720, 56),
       PictureFault::TooMuchMemory},
      {"j2k with a comment in the main header", inserted(grey, afterSiz, comment), PictureFault::None},
      {"j2k whose COD runs past the bytes", Bytes(grey.begin(), grey.begin() + afterSiz + 8),
       PictureFault::Unmeasured},
      {"j2k with two COD markers", inserted(grey, afterSiz, Bytes(grey.begin() + afterSiz, grey.begin() + afterSiz + 14)),
       PictureFault::Unmeasured},
      {"j2k with precincts of one pixel above resolution 0", jpeg2000Coded(300, 200, {8}, {1, 4, {0x00, 0x00}}),
       PictureFault::Unmeasured},
      {"j2k tile-part shorter than its header", edited(grey, sot + 9, {13}), PictureFault::Unmeasured},
      {"j2k tile-part ending off a marker", inserted(grey, sot + 14, {0}), PictureFault::Unmeasured},
      {"j2k tile-part of one byte of data", inserted(edited(grey, sot + 9, {15}), sot + 14, {0}), PictureFault::None},
      {"j2k tile-part for a tile the grid lacks", edited(grey, sot + 5, {1}), PictureFault::Unmeasured},
      {"progressive jpeg 7000 x 7000, 4179 scans", testpictures::progressiveJpegScans(7000, 7000, 4179),
       PictureFault::None},
      {"progressive jpeg 7000 x 7000, 4180 scans", testpictures::progressiveJpegScans(7000, 7000, 4180),
       PictureFault::TooMuchWork},
      {"progressive jpeg 100 x 100, 40000 scans", testpictures::progressiveJpegScans(100, 100, 40000),
       PictureFault::None},
      {"openexr colour FLOAT 7000 x 7000", testpictures::openExrChannels(7000, 7000, 3, 0), PictureFault::None},
      {"openexr 748 FLOAT channels in PIZ blocks", testpictures::openExrChannels(7000, 16, 748, 4), PictureFault::None},
      {"openexr 749 FLOAT channels in PIZ blocks", testpictures::openExrChannels(7000, 16, 749, 4),
       PictureFault::TooMuchMemory},
      {"openexr in several parts", multiPart, PictureFault::Unmeasured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkExact(c.bytes).fault, c.fault);
  }
}

// The budgets follow the reader's ceilings: lower ones refuse what the default ones let through,
// and a picture the decoder would cost little passes under both.
TEST(PictureSize, BudgetsFollowTheReaderCeilings) {
  struct Case {
    std::string name;
    testpictures::Bytes bytes;
    PictureFault atDefault, atLow;
  };
  // Each row gives its fault at the default ceilings and at the low ones; the last costs little
  // and passes both.
  const Case cases[] = {
      {"j2k 800 x 800 in precincts of one pixel", testpictures::jpeg2000Coded(800, 800, {8}, {0, 4, {0}}),
       PictureFault::None, PictureFault::TooMuchMemory},
      {"progressive jpeg 7000 x 7000, 600 scans", testpictures::progressiveJpegScans(7000, 7000, 600),
       PictureFault::None, PictureFault::TooMuchWork},
      {"j2k 300 x 200", testpictures::jpeg2000Coded(300, 200, {8}, {}), PictureFault::None, PictureFault::None},
  };
  // 200 MiB of memory and a second ceiling of 1, both below the defaults.
  const ReaderCeilings low = {int64_t(200) << 20, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkExact(c.bytes).fault, c.atDefault);
    setReaderCeilings(low);
    EXPECT_EQ(checkExact(c.bytes).fault, c.atLow);
    // Reset after every row, so the next row's first check runs at the defaults.
    setReaderCeilings(defaultReaderCeilings);
  }
  // The defaults must be back once the loop ends.
  EXPECT_EQ(readerCeilings().memoryBytes, defaultReaderCeilings.memoryBytes);
}

// A PNG's chunks are walked from the signature to IEND or to the end of the bytes; the first
// chunk whose length, type, data and CRC do not fit in the bytes left is reported.
TEST(PictureSize, PngChunksMustFitInTheBytes) {
  using Bytes = std::vector<unsigned char>;
  const Bytes whole = testpictures::zeroPng(9, 7);
  // Drops the last 12 bytes, the IEND chunk: length, type and CRC of 4 bytes each, with no data.
  const Bytes noEnd(whole.begin(), whole.end() - 12);
  const auto plus = [](Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  // A tEXt chunk missing the last byte of its CRC: the row expects length 5 and 8 bytes after the
  // type, 5 of data and 3 of CRC.
  Bytes text;
  testpictures::appendChunk(text, "tEXt", Bytes(5, 'a'));
  text.pop_back();
  // 20000 x 20000 is 400,000,000 pixels, far above the bound.
  const Bytes huge = testpictures::zeroPng(20000, 20000);
  struct Case {
    std::string name;
    Bytes bytes;
    PictureFault fault;
    const char* type;
    uint64_t length;
    uint64_t afterType;
  };
  // With no fault, the type is empty and both counts are 0. Seven bytes after the last chunk
  // cannot hold a length and a type, so no fault. Nothing after IEND is walked. Type bytes that
  // are not letters show as '?'. Cutting at 20 bytes leaves 8 of signature, 8 of chunk header and
  // 4 of IHDR's 13.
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
      {"cut within IHDR: the chunk, not the size", Bytes(whole.begin(), whole.begin() + 20), PictureFault::CutShort,
       "IHDR", 13, 4},
      {"too large comes first", Bytes(huge.begin(), huge.begin() + 60), PictureFault::TooLarge, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureCheck check = checkExact(c.bytes);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_STREQ(check.chunkType, c.type);
    EXPECT_EQ(check.chunkLength, c.length);
    EXPECT_EQ(check.bytesAfterType, c.afterType);
    // A picture refused as too large still reports the width read from its header.
    if (c.fault == PictureFault::TooLarge) {
      EXPECT_EQ(check.header.width, 20000);
    }
  }
  // Every prefix is walked within its bytes.
  for (size_t length = 0; length <= whole.size(); ++length) {
    const auto copy = exactCopy(whole, length);
    EXPECT_NE(checkPicture(copy.get(), length).fault, PictureFault::TooLarge);
  }
}

TEST(PictureSize, BoundComparesWithoutOverflow) {
  struct Case {
    int64_t width;
    int64_t height;
    bool exceeds;
  };
  // The bound is 50,000,000 pixels: 7071 squared is 49,999,041 and passes, 7072 x 7071 is
  // 50,006,112 and fails. A side of 0 never exceeds it. 0xFFFFFFFF squared is past int64's range
  // and must still read as above.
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
