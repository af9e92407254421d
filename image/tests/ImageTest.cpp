/*
 * Tests for Image, a picture that behaves as a cv::Mat, and its C-style handles. fromBuffer is run
 * on ordinary pictures, on the hostile and many-form tables from HostilePictures.h, and on damaged
 * HDR and DICOM bytes. Refused bytes must leave the earlier pixels alone and must not grow the
 * heap beyond their own size. Other tests cover geometry, resizing, encoding, file input and
 * output, and raw or YUV buffers. They also check the status each call returns on null, empty,
 * out-of-range or int-overflowing arguments. Expected pixels come from OpenCV's own decoding or
 * from the source matrices, compared with the largest per-element difference.
 */
#include "image/Image.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/HeapPeak.h"
#include "core/tests/RealData.h"
#include "image/tests/HostilePictures.h"

using namespace korvImageCpp;

namespace {

// Gives the picture as a cv::Mat, so cv::norm and region views can work on it directly.
const cv::Mat& matOf(const Image& image) { return image; }

// The format goes in as an int, so tests can also pass values outside the listed PixelFormat
// names, such as 99.
int fromBytes(Image& image, const std::vector<unsigned char>& bytes, int format) {
  return image.fromBuffer(bytes.data(), static_cast<int>(bytes.size()),
                          static_cast<PixelFormat>(format));
}

// An ASSERT failure returns only from this void helper, so the calling test carries on after the
// failure is reported.
void fill(Image& image, const cv::Mat& pixels, PixelFormat format) {
  ASSERT_EQ(image.set(pixels.cols, pixels.rows, format, pixels.data), Status::Success);
}

// The grey reference: decoding a grey or colour picture to one 8-bit channel should give these
// pixels within each case's tolerance.
cv::Mat greyPattern(int width, int height) {
  cv::Mat grey;
  cv::cvtColor(testpictures::colourPattern(width, height), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// NORM_INF is the largest absolute difference of any element, so 0 means identical pixels and
// channels.
double maxDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// A valid PNG header announcing width x height grey pixels, and almost no pixel data.
std::vector<unsigned char> pngHeaderOf(uint32_t width, uint32_t height) {
  std::vector<unsigned char> png = testpictures::pngSignature();
  testpictures::appendChunk(png, "IHDR", testpictures::ihdr(width, height, 8, 0, false));
  // The IDAT holds a few bytes, far fewer than width x height, so only a check of the declared
  // size can refuse the picture without inflating it.
  testpictures::appendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  testpictures::appendChunk(png, "IEND", {});
  return png;
}

}  // namespace

// The tolerance is the largest pixel difference allowed from greyPattern: 0 for a grey PNG, 1 for
// a colour PNG converted to grey while decoding, 40 for lossy JPEG.
TEST(ImageTest, DecodesGreyAndColourPicturesToEightBitGrey) {
  const cv::Mat colour = testpictures::colourPattern(64, 48);
  const cv::Mat grey = greyPattern(64, 48);
  struct Case {
    const char* name;
    cv::Mat source;
    const char* extension;
    double tolerance;
  };
  const Case cases[] = {
      {"grey PNG", grey, ".png", 0},
      {"colour PNG", colour, ".png", 1},
      {"grey JPEG", grey, ".jpg", 40},
      {"colour JPEG", colour, ".jpg", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    ASSERT_EQ(fromBytes(image, testpictures::encode(c.source, c.extension), 10), Status::Success);
    int width = 0, height = 0, size = 0;
    EXPECT_EQ(image.getWidth(&width), Status::Success);
    EXPECT_EQ(image.getHeight(&height), Status::Success);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_NE(image.getData(&size), nullptr);
    EXPECT_EQ(size, 64 * 48);
    EXPECT_EQ(image.channels(), 1);
    PixelFormat format{};
    image.getPixelFormat(&format);
    EXPECT_EQ(format, PixelFormatGray8);
    EXPECT_LE(maxDifference(matOf(image), grey), c.tolerance);
  }
}

// The requested format decides the layout: 30 gives three bytes per pixel. The undefined 99 keeps
// all four channels of an alpha PNG, and 99 is stored as the picture's format.
TEST(ImageTest, DecodesInTheRequestedLayoutAndKeepsTheRequestedFormat) {
  Image image;
  ASSERT_EQ(fromBytes(image, testpictures::encode(testpictures::colourPattern(30, 20), ".jpg"), 30),
            Status::Success);
  int size = 0, depth = 0;
  image.getData(&size);
  EXPECT_EQ(size, 30 * 20 * 3);
  EXPECT_EQ(image.getPixelDepth(&depth), Status::Success);
  EXPECT_EQ(depth, 3);

  cv::Mat withAlpha;
  cv::cvtColor(testpictures::colourPattern(30, 20), withAlpha, cv::COLOR_BGR2BGRA);
  ASSERT_EQ(fromBytes(image, testpictures::encode(withAlpha, ".png"), 99), Status::Success);
  EXPECT_EQ(image.channels(), 4);
  EXPECT_EQ(maxDifference(matOf(image), withAlpha), 0);
  PixelFormat format{};
  image.getPixelFormat(&format);
  EXPECT_EQ(static_cast<int>(format), 99);
}

// Each refused input below must leave the first decoded picture, and its Gray8 format, exactly as
// they were.
TEST(ImageTest, RefusedInputKeepsTheEarlierPixels) {
  Image image;
  const cv::Mat grey = greyPattern(40, 30);
  const std::vector<unsigned char> png = testpictures::encode(grey, ".png");
  ASSERT_EQ(fromBytes(image, png, 10), Status::Success);
  const std::string text = "DC04FR000001 is no picture";
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int expected;
  };
  const Case cases[] = {
      {"text", {text.begin(), text.end()}, Status::NotDecodable},
      {"truncated PNG", {png.begin(), png.begin() + 20}, Status::PictureCutShort},
      {"decompression bomb", pngHeaderOf(100000, 100000), Status::PictureTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fromBytes(image, c.bytes, 30), c.expected);
    PixelFormat format{};
    image.getPixelFormat(&format);
    EXPECT_EQ(format, PixelFormatGray8);
    EXPECT_EQ(maxDifference(matOf(image), grey), 0);
  }
  const unsigned char byte = 0;
  // A null pointer or a zero length is refused outright.
  EXPECT_EQ(image.fromBuffer(nullptr, 10, PixelFormatGray8), Status::InvalidArgument);
  EXPECT_EQ(image.fromBuffer(&byte, 0, PixelFormatGray8), Status::InvalidArgument);
}

// OpenCV would read these through a temporary file that it leaves open when the picture is damaged.
TEST(ImageTest, RadianceHdrIsRefusedWithoutLeavingFilesOpen) {
  // The count includes ".", ".." and the descriptor opendir holds itself. That offset is the same
  // before and after, so only leaked descriptors change the result. Where the folder cannot be
  // opened, both counts are 0.
  auto openDescriptors = [] {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
      while (readdir(folder) != nullptr) ++count;
      closedir(folder);
    }
    return count;
  };
  cv::Mat radiance(8, 8, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5));
  const std::vector<unsigned char> whole = testpictures::encode(radiance, ".hdr");
  ASSERT_FALSE(whole.empty());
  // One header is damaged, the other is well formed but followed by no pixel data.
  const std::string damaged = "#?RGBE\nno header";
  const std::string cutShort = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
  const std::vector<std::vector<unsigned char>> inputs = {
      whole, {damaged.begin(), damaged.end()}, {cutShort.begin(), cutShort.end()}};
  Image image;
  const int before = openDescriptors();
  // Three rounds over the same inputs make any descriptor left open per call show up as growth.
  for (int round = 0; round < 3; ++round) {
    // Even the whole HDR picture encoded by OpenCV is refused as NotDecodable.
    for (const auto& bytes : inputs) EXPECT_EQ(fromBytes(image, bytes, 10), Status::NotDecodable);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// GDCM, OpenCV's DICOM reader, ends the process on an assertion for some damaged files.
TEST(ImageTest, DicomIsRefusedBeforeOpenCvReadsIt) {
  // A 128-byte preamble and then the DICM magic, the layout that marks a DICOM file.
  std::vector<unsigned char> dicom(128, 0xFF);
  const std::string rest = "DICM\xc0\x00\x2b\xd1z6D0&4";
  dicom.insert(dicom.end(), rest.begin(), rest.end());
  Image image;
  EXPECT_EQ(fromBytes(image, dicom, 10), Status::NotDecodable);
  // Cut to 131 bytes, only three of the four magic bytes remain, and the bytes are still refused.
  dicom.resize(131);
  EXPECT_EQ(fromBytes(image, dicom, 10), Status::NotDecodable);
}

// Before OpenCV sees a picture, what its bytes declare is checked: a PNG chunk that runs past the
// end, more pixels, a larger TIFF tile or strip or more bits per pixel than the bounds, or a size
// that cannot be read, is refused at once without allocating anything near what it declares;
// bytes no reader recognises reach no decoder. Whole pictures decode, however large their text
// chunks, in every form their decoders read.
TEST(ImageTest, PicturesAreCheckedBeforeTheyAreDecoded) {
  using testpictures::Bytes;
  // A status slot meaning that the expected status is derived further down from whether
  // cv::imdecode reads the bytes.
  constexpr int kAsOpenCv = 1;  // whatever cv::imdecode makes of the bytes
  const Bytes seal = testpictures::encode(
      testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, {'D', 'C', '0', '4', 'F', 'R'}), ".png");
  // Twelve bytes are the whole empty IEND chunk: length, type and CRC.
  Bytes endsAtTheEnd(seal.begin(), seal.end() - 12);  // IEND taken off
  testpictures::appendChunk(endsAtTheEnd, "tEXt", Bytes(20, 'a'));
  const Bytes oneByteShort(endsAtTheEnd.begin(), endsAtTheEnd.end() - 1);
  struct Case {
    std::string name;
    Bytes bytes;
    int status;
  };
  std::vector<Case> cases = {
      {"44 bytes declaring a 2 GB chunk", testpictures::hugeChunkPng(), Status::PictureCutShort},
      {"last chunk one byte longer than what follows", oneByteShort, Status::PictureCutShort},
      {"last chunk ends at the end, no IEND", endsAtTheEnd, kAsOpenCv},
      {"whole 60 MB iTXt", testpictures::withChunk(seal, "iTXt", testpictures::itxt(60'000'000)), Status::Success},
      {"seal picture", seal, Status::Success},
      {"20000 x 20000 pixels of zeros", testpictures::zeroPng(20000, 20000), Status::PictureTooLarge},
      {"16-bit grey", testpictures::zeroPng(40, 30, 16, 0), Status::Success},
      {"palette", testpictures::zeroPng(40, 30, 8, 3), Status::Success},
      {"interlaced colour", testpictures::zeroPng(41, 29, 8, 2, true), Status::Success},
  };
  // The seal-log message of each table entry is dropped; only the name, bytes and status are
  // tested here.
  for (auto& c : testpictures::hostilePictures()) cases.push_back({c.name, c.bytes, c.status});
  const cv::Mat grey = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, {'D', 'C', '0', '4', 'F', 'R'});
  for (auto& c : testpictures::pictureForms(grey)) cases.push_back({c.name, c.bytes, c.status});
  const std::string real = korvTest::realDataFolder();
  // Real pictures join only when the data folder is known and the file opens, so the test also
  // runs without them.
  for (const char* name : {"barcode_c40_v2.png", "barcode_c40_v3.png", "barcode_c40_v4.png", "barcode_c40_mrz_v3.png"}) {
    std::ifstream in(real + "/2ddoc-pictures/" + name, std::ios::binary);
    if (!real.empty() && in)
      cases.push_back({name, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), Status::Success});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OpenCV's own decoding is the pixel reference, needed only where success is possible.
    const cv::Mat reference = c.status == Status::Success || c.status == kAsOpenCv
                                  ? cv::imdecode(c.bytes, cv::IMREAD_GRAYSCALE)
                                  : cv::Mat();
    // For the no-IEND case, success is expected if cv::imdecode reads the bytes, and NotDecodable
    // if it gives an empty matrix.
    const int expected = c.status != kAsOpenCv ? c.status : reference.empty() ? Status::NotDecodable : Status::Success;
    Image image;
    // Starts heap-peak tracking for this one fromBuffer call; growth() is read after it.
    heapPeak::start();
    EXPECT_EQ(fromBytes(image, c.bytes, PixelFormatGray8), expected);
    if (expected == Status::Success) {
      EXPECT_EQ(maxDifference(matOf(image), reference), 0);
    } else if (c.status != kAsOpenCv) {
      // A refused picture may raise the heap peak by no more bytes than it has. The 44-byte PNG
      // declaring a 2 GB chunk may add at most 44 bytes. Cases left to OpenCV are not held to
      // this.
      EXPECT_LE(heapPeak::growth(), static_cast<long long>(c.bytes.size()));
    }
  }
}

TEST(ImageTest, AnEmptyImageHasNoPixels) {
  Image image;
  // With no pixels, getData returns null and sets any size given to 0, and every transforming call
  // below answers NullHandle.
  EXPECT_EQ(image.getData(nullptr), nullptr);
  int size = 7;
  EXPECT_EQ(image.getData(&size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(image.getData(nullptr, &size), Status::Success);
  EXPECT_EQ(image.pixelDepth(), 0);
  float scale = 0;
  Image target;
  ImageBuffer buffer;
  EXPECT_EQ(image.resize(10, 10), Status::NullHandle);
  EXPECT_EQ(image.rotate(90), Status::NullHandle);
  EXPECT_EQ(image.flip(true, true), Status::NullHandle);
  EXPECT_EQ(image.downscale(10, &scale), Status::NullHandle);
  EXPECT_EQ(image.copyTo(&target), Status::NullHandle);
  EXPECT_EQ(image.transpose(), Status::NullHandle);
  EXPECT_EQ(image.correctGamma(0, 0, 1), Status::NullHandle);
  EXPECT_EQ(image.toBufferObject(ImageFormatPng, 3, &buffer), Status::NullHandle);
}

TEST(ImageTest, GeometryMovesPixelsWhereExpected) {
  const cv::Mat source = testpictures::colourPattern(200, 100);
  struct Case {
    const char* name;
    std::function<int(Image&)> operation;
    int width, height;
    cv::Point at, from;  // the result's pixel at `at` is the source's pixel at `from`
  };
  const Case cases[] = {
      {"rotate 90", [](Image& i) { return i.rotate(90); }, 100, 200, {0, 0}, {199, 0}},
      {"rotate 180", [](Image& i) { return i.rotate(180); }, 200, 100, {0, 0}, {199, 99}},
      {"rotate 270", [](Image& i) { return i.rotate(270); }, 100, 200, {0, 0}, {0, 99}},
      {"rotate 0", [](Image& i) { return i.rotate(0); }, 200, 100, {3, 4}, {3, 4}},
      {"mirror", [](Image& i) { return i.flip(true, false); }, 200, 100, {0, 0}, {199, 0}},
      {"upside down", [](Image& i) { return i.flip(false, true); }, 200, 100, {0, 0}, {0, 99}},
      {"flip both", [](Image& i) { return i.flip(true, true); }, 200, 100, {0, 0}, {199, 99}},
      {"transpose", [](Image& i) { return i.transpose(); }, 100, 200, {5, 7}, {7, 5}},
      {"crop", [](Image& i) { return i.crop(10, 20, 30, 40, &i); }, 30, 40, {1, 2}, {11, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    fill(image, source, PixelFormatBgr24);
    ASSERT_EQ(c.operation(image), Status::Success);
    EXPECT_EQ(image.cols, c.width);
    EXPECT_EQ(image.rows, c.height);
    // A cv::Point is (x, y), so `at` and `from` are column first.
    EXPECT_EQ(image.at<cv::Vec3b>(c.at), source.at<cv::Vec3b>(c.from));
    PixelFormat format{};
    image.getPixelFormat(&format);
    EXPECT_EQ(format, PixelFormatBgr24);
  }

  Image image;
  fill(image, source, PixelFormatBgr24);
  // An angle of 45 is refused, while 0, 90, 180 and 270 pass above.
  EXPECT_EQ(image.rotate(45), Status::InvalidArgument);
  // Columns 190 + 20 run past the 200-column picture, so the crop fails and the picture keeps its
  // 200 columns.
  EXPECT_EQ(image.crop(190, 0, 20, 10, &image), Status::OpenCvException);
  EXPECT_EQ(image.cols, 200);
}

TEST(ImageTest, SizesBeyondTheIntRangeAreRefusedWithoutTouchingMemory) {
  const cv::Mat source = testpictures::colourPattern(20, 10);
  Image image;
  fill(image, source, PixelFormatBgr24);
  Image target;
  // x + width and y + height wrap around in int arithmetic.
  EXPECT_EQ(image.crop(10, 0, INT_MAX - 5, 1, &target), Status::OpenCvException);
  EXPECT_EQ(image.crop(0, 5, 1, INT_MAX - 2, &target), Status::OpenCvException);
  EXPECT_TRUE(target.empty());
  // Two borders whose sum wraps around to a small size.
  EXPECT_EQ(image.pad(INT_MAX, 0, INT_MAX, 0, 0, 0, 0), Status::InvalidArgument);
  // By the pad test further down, the second and fourth borders are added to the width, so 0 +
  // INT_MAX + 0 + 1 wraps around.
  EXPECT_EQ(image.pad(0, INT_MAX, 0, 1, 0, 0, 0), Status::InvalidArgument);
  EXPECT_EQ(maxDifference(matOf(image), source), 0);

  const unsigned char bytes[16] = {};
  // A height of INT_MAX makes the needed size overflow, while only 16 bytes are given, so the call
  // must refuse before reading.
  EXPECT_EQ(image.fromRawBuffer(bytes, 16, 2, INT_MAX, 2, PixelFormatNv12, PixelFormatBgr24),
            Status::InvalidArgument);
  EXPECT_EQ(image.fromYuvPlanes(bytes, 16, bytes, 16, bytes, 16, 1, INT_MAX, 3, 1,
                                PixelFormatBgr24),
            Status::InvalidArgument);

  Rectangle far;
  // The corners span the whole int range, so the rectangle's width and height cannot be held in an
  // int.
  const Point a{INT_MIN, INT_MIN}, b{INT_MAX, INT_MIN + 1}, c{INT_MAX, INT_MAX}, d{INT_MIN, INT_MAX};
  far.fromPoints(&a, &b, &c, &d);
  EXPECT_EQ(image.extractRoi(&far, &target), Status::InvalidArgument);
  EXPECT_EQ(maxDifference(matOf(image), source), 0);
}

TEST(ImageTest, ResizeAndDownscaleKeepTheAspectRatio) {
  Image image;
  fill(image, testpictures::colourPattern(200, 100), PixelFormatBgr24);
  float scale = 0;
  // A bound above the current 200 columns leaves the picture alone and reports scale 1.
  EXPECT_EQ(image.downscale(300, &scale), Status::Success);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(image.cols, 200);
  EXPECT_EQ(image.downscale(0, &scale), Status::InvalidArgument);
  EXPECT_EQ(image.downscale(10, nullptr), Status::InvalidArgument);

  Image small;
  // downscaleTo writes into another image: 200 to 50 columns is scale 0.25, so 100 rows become 25,
  // and the source keeps its size.
  EXPECT_EQ(image.downscaleTo(&small, 50, &scale), Status::Success);
  EXPECT_FLOAT_EQ(scale, 0.25f);
  EXPECT_EQ(small.cols, 50);
  EXPECT_EQ(small.rows, 25);
  EXPECT_EQ(image.cols, 200);

  EXPECT_EQ(image.resize(0, 0), Status::InvalidArgument);
  EXPECT_EQ(image.resize(-1, 10), Status::InvalidArgument);
  // A zero dimension follows the aspect ratio: width 0 and height 50 turn 200 x 100 into 100 x 50.
  // Then width 30 and height 0 turn 100 x 50 into 30 x 15.
  EXPECT_EQ(image.resize(0, 50), Status::Success);
  EXPECT_EQ(image.cols, 100);
  EXPECT_EQ(image.rows, 50);
  EXPECT_EQ(image.resize(30, 0), Status::Success);
  EXPECT_EQ(image.rows, 15);
}

TEST(ImageTest, HandleTargetsAreCreatedWhenEmpty) {
  Image image;
  fill(image, testpictures::colourPattern(20, 10), PixelFormatRgb24);
  korvImage* handle = nullptr;
  ASSERT_EQ(Image::initialize(&handle), Status::Success);
  // The handle has been initialised but holds no Image yet; resizeTo creates one. 20 x 10 at width
  // 10 gives 5 rows, and the pixel format is carried over.
  EXPECT_EQ(image.resizeTo(10, 0, handle), Status::Success);
  ASSERT_NE(Image::getObject(handle), nullptr);
  EXPECT_EQ(Image::getObject(handle)->rows, 5);
  PixelFormat format{};
  Image::getObject(handle)->getPixelFormat(&format);
  EXPECT_EQ(format, PixelFormatRgb24);
  EXPECT_EQ(image.copyTo(handle), Status::Success);
  EXPECT_EQ(maxDifference(matOf(*Image::getObject(handle)), matOf(image)), 0);
  // The copy owns its own pixels rather than sharing the source's data.
  EXPECT_NE(Image::getObject(handle)->data, image.data);
  float difference = -1;
  EXPECT_EQ(image.compare(handle, &difference), Status::Success);
  EXPECT_EQ(difference, 0.0f);
  EXPECT_EQ(Image::dispose(&handle), Status::Success);
  EXPECT_EQ(handle, nullptr);

  korvImage* none = nullptr;
  float scale = 0;
  // A null handle is reported as InvalidArgument by copyTo, crop and compare, but as NullHandle by
  // the resizeTo, rotateTo, flipTo and downscaleTo family.
  EXPECT_EQ(image.copyTo(none), Status::InvalidArgument);
  EXPECT_EQ(image.copyTo(static_cast<Image*>(nullptr)), Status::InvalidArgument);
  EXPECT_EQ(image.crop(0, 0, 1, 1, none), Status::InvalidArgument);
  EXPECT_EQ(image.compare(none, &difference), Status::InvalidArgument);
  EXPECT_EQ(image.resizeTo(5, 5, none), Status::NullHandle);
  EXPECT_EQ(image.rotateTo(90, none), Status::NullHandle);
  EXPECT_EQ(image.flipTo(true, false, none), Status::NullHandle);
  EXPECT_EQ(image.downscaleTo(none, 5, &scale), Status::NullHandle);
  EXPECT_EQ(Image::initialize(static_cast<korvImage*>(nullptr)), Status::NullHandle);
  EXPECT_EQ(Image::createObject(nullptr), Status::NullHandle);
}

TEST(ImageTest, ComparesInPercentOfFullScale) {
  Image image;
  fill(image, cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), PixelFormatGray8);
  korvImage other;
  Image::initialize(&other);
  Image::createObject(&other);
  fill(*other.object, cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), PixelFormatGray8);
  float difference = 0;
  EXPECT_EQ(image.compare(&other, &difference), Status::Success);
  // All zeros against all 255s is the full scale, 100 percent.
  EXPECT_FLOAT_EQ(difference, 100.0f);
  EXPECT_EQ(image.compare(&other, nullptr), Status::InvalidArgument);
  Image::disposeObject(&other);
}

TEST(ImageTest, EncodesAndDecodesEveryListedFormat) {
  const cv::Mat source = testpictures::colourPattern(64, 48);
  struct Case {
    ImageFormat format;
    float quality;
    float tolerance;  // mean difference in percent
  };
  const Case cases[] = {
      {ImageFormatBmp, 0, 0},     {ImageFormatJpeg, 95, 3},       {ImageFormatPng, 3, 0},
      {ImageFormatTiff, 0, 0},    {ImageFormatJpeg2000, 0, 3},    {ImageFormatWebp, 90, 3},
  };
  Image image;
  fill(image, source, PixelFormatBgr24);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    int size = 0;
    // A size query with no output answers BufferTooSmall and writes the encoded size, which the
    // second call then fills exactly.
    ASSERT_EQ(image.toBuffer(c.format, c.quality, nullptr, &size), Status::BufferTooSmall);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> bytes(size);
    ASSERT_EQ(image.toBuffer(c.format, c.quality, bytes.data(), &size), Status::Success);
    EXPECT_EQ(size, static_cast<int>(bytes.size()));

    korvImage decoded;
    Image::initialize(&decoded);
    Image::createObject(&decoded);
    ASSERT_EQ(fromBytes(*decoded.object, bytes, 30), Status::Success);
    EXPECT_EQ(decoded.object->cols, 64);
    EXPECT_EQ(decoded.object->rows, 48);
    float difference = 100;
    EXPECT_EQ(image.compare(&decoded, &difference), Status::Success);
    // compare gives the mean difference in percent, so lossy JPEG, JPEG 2000 and WebP may differ
    // by up to 3.
    EXPECT_LE(difference, c.tolerance);
    Image::disposeObject(&decoded);
  }

  ImageBuffer buffer;
  int size = 0;
  EXPECT_EQ(image.toBufferObject(static_cast<ImageFormat>(34), 0, &buffer), Status::InvalidArgument);
  EXPECT_EQ(image.toBufferObject(ImageFormatJpeg, -1, &buffer), Status::InvalidArgument);
  // A WebP quality of 0.5 is refused, while 90 is accepted above.
  EXPECT_EQ(image.toBufferObject(ImageFormatWebp, 0.5f, &buffer), Status::InvalidArgument);
  EXPECT_EQ(image.toBufferObject(ImageFormatPng, 3, static_cast<ImageBuffer*>(nullptr)),
            Status::InvalidArgument);
  EXPECT_EQ(image.toBuffer(ImageFormatPng, 3, nullptr, nullptr), Status::InvalidArgument);
  size = 1 << 20;
  // A null output with a positive size is refused rather than read as a size query.
  EXPECT_EQ(image.toBuffer(ImageFormatPng, 3, nullptr, &size), Status::InvalidArgument);
  korvImageBuffer slot;
  ImageBuffer::initialize(&slot);
  EXPECT_EQ(image.toBufferObject(ImageFormatPng, 3, &slot), Status::Success);
  // The handle receives a buffer larger than the 8-byte PNG signature alone.
  EXPECT_GT(slot.object->size(), 8u);
  ImageBuffer::disposeObject(&slot);
}

TEST(ImageTest, WritesAndReadsFilesByExtension) {
  const std::string folder = std::string(KORV_BINARY_DIR) + "/";
  // The upper-case extension is still taken as PNG, since extensions are compared lower-cased.
  const std::string path = folder + "image-test-pattern.PNG";
  const cv::Mat grey = greyPattern(20, 10);
  Image image;
  fill(image, grey, PixelFormatGray8);
  ASSERT_EQ(image.toFile(path.c_str(), 9), Status::Success);
  Image loaded;
  ASSERT_EQ(loaded.fromFile(path.c_str(), PixelFormatGray8), Status::Success);
  EXPECT_EQ(maxDifference(matOf(loaded), grey), 0);
  std::remove(path.c_str());

  for (const char* refused : {"image-test.gif", "image-test-without-extension", ""}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(image.toFile((folder + refused).c_str(), 9), Status::InvalidArgument);
  }
  EXPECT_EQ(image.toFile(nullptr, 9), Status::InvalidArgument);
  // A folder that does not exist is reported as InvalidArgument, like the bad names above.
  EXPECT_EQ(image.toFile((folder + "no-such-folder/x.png").c_str(), 9), Status::InvalidArgument);
  EXPECT_EQ(image.toFile((folder + "x.png").c_str(), -1), Status::InvalidArgument);
  EXPECT_EQ(loaded.fromFile((folder + "no-such-file.png").c_str(), PixelFormatGray8),
            Status::InvalidArgument);
  EXPECT_EQ(loaded.fromFile(nullptr, PixelFormatGray8), Status::InvalidArgument);
}

TEST(ImageTest, SetAndGetDataCopyTheCallersPixels) {
  const cv::Mat grey = greyPattern(7, 5);
  Image image;
  EXPECT_EQ(image.set(7, 5, PixelFormatGray8, nullptr), Status::InvalidArgument);
  EXPECT_EQ(image.set(0, 5, PixelFormatGray8, grey.data), Status::InvalidArgument);
  EXPECT_EQ(image.set(7, -1, PixelFormatGray8, grey.data), Status::InvalidArgument);
  fill(image, grey, PixelFormatGray8);
  // set copies the caller's pixels instead of wrapping them.
  EXPECT_NE(image.data, grey.data);
  int stride = 0;
  image.getStride(&stride);
  // One byte per pixel and 7 pixels per row give a stride of 7.
  EXPECT_EQ(stride, 7);

  int size = 10;
  std::vector<unsigned char> out(35);
  EXPECT_EQ(image.getData(out.data(), nullptr), Status::InvalidArgument);
  // Ten bytes are short of 7 x 5 = 35, and the needed 35 is written back.
  EXPECT_EQ(image.getData(out.data(), &size), Status::BufferTooSmall);
  EXPECT_EQ(size, 35);
  EXPECT_EQ(image.getData(nullptr, &size), Status::InvalidArgument);
  EXPECT_EQ(image.getData(out.data(), &size), Status::Success);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), grey.data));
  void* pixels = nullptr;
  EXPECT_EQ(image.getPixels(nullptr), Status::NullHandle);
  EXPECT_EQ(image.getPixels(&pixels), Status::Success);
  EXPECT_EQ(pixels, image.data);
}

TEST(ImageTest, RawBuffersInAndOut) {
  // Three BGR pixels per row and two bytes of row padding.
  const unsigned char padded[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE,
                                  10, 11, 12, 13, 14, 15, 16, 17, 18};
  Image image;
  // With stride 11, row 1 starts at byte 11, so its first pixel is (10, 11, 12). Row 0, column 2
  // is bytes 6 to 8, that is (7, 8, 9).
  ASSERT_EQ(image.fromRawBuffer(padded, sizeof padded, 3, 2, 11, PixelFormatBgr24, PixelFormatBgr24),
            Status::Success);
  EXPECT_EQ(image.at<cv::Vec3b>(1, 0), cv::Vec3b(10, 11, 12));
  EXPECT_EQ(image.at<cv::Vec3b>(0, 2), cv::Vec3b(7, 8, 9));

  ASSERT_EQ(image.fromRawBuffer(padded, 9, 3, 1, 9, PixelFormatRgb24, PixelFormatBgr24),
            Status::Success);
  // RGB input is stored in BGR order, so the first pixel's bytes 1, 2, 3 become (3, 2, 1).
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(3, 2, 1));
  ASSERT_EQ(image.fromRawBuffer(padded, 8, 2, 1, 8, PixelFormatBgra32, PixelFormatGray8),
            Status::Success);
  EXPECT_EQ(image.channels(), 1);
  EXPECT_EQ(image.cols, 2);

  struct Refused {
    const char* name;
    int size, width, height, stride, from, to, expected;
  };
  // Two rows of stride 11 need 11 + 9 = 20 bytes, since the last row needs no padding, so 19 is
  // short. A stride of 8 is below the 9 bytes of three BGR pixels.
  const Refused refused[] = {
      {"size short of the last row", 19, 3, 2, 11, 30, 30, Status::InvalidArgument},
      {"stride shorter than a row", 20, 3, 2, 8, 30, 30, Status::InvalidArgument},
      {"converted source too short", 17, 3, 2, 9, 31, 30, Status::InvalidArgument},
      {"YUV source too short", 8, 4, 2, 4, 40, 30, Status::InvalidArgument},
      {"no width", 20, 0, 2, 11, 30, 30, Status::InvalidArgument},
      {"16-bit target", 20, 3, 2, 11, 30, 20, Status::NotDecodable},
      {"unknown source", 20, 3, 2, 11, 99, 30, Status::NotDecodable},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image.fromRawBuffer(padded, c.size, c.width, c.height, c.stride,
                                  static_cast<PixelFormat>(c.from), static_cast<PixelFormat>(c.to)),
              c.expected);
  }
  EXPECT_EQ(image.fromRawBuffer(nullptr, 20, 3, 2, 11, PixelFormatBgr24, PixelFormatBgr24),
            Status::InvalidArgument);

  // BGR out to I420 and back in again.
  const cv::Mat source(8, 8, CV_8UC3, cv::Scalar(40, 120, 200));
  fill(image, source, PixelFormatBgr24);
  ImageBuffer buffer;
  ASSERT_EQ(image.toRawBuffer(PixelFormatI420, &buffer), Status::Success);
  // I420 of 8 x 8 holds 64 luma bytes and two 4 x 4 chroma planes: 64 + 16 + 16 = 96 = 8 x 8 x 3 /
  // 2.
  EXPECT_EQ(buffer.size(), 8u * 8u * 3u / 2u);
  Image back;
  ASSERT_EQ(back.fromRawBuffer(buffer.data(), static_cast<int>(buffer.size()), 8, 8, 8,
                               PixelFormatI420, PixelFormatBgr24),
            Status::Success);
  EXPECT_LE(maxDifference(matOf(back), source), 3);
  ASSERT_EQ(image.toRawBuffer(PixelFormatRgb24, &buffer), Status::Success);
  // The RGB output starts with red, the 200 of the BGR scalar, while the picture itself stays BGR.
  EXPECT_EQ(buffer[0], 200);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(40, 120, 200));
  // NV12 is not offered as an output layout.
  EXPECT_EQ(image.toRawBuffer(PixelFormatNv12, &buffer), Status::NotDecodable);
  EXPECT_EQ(image.toRawBuffer(PixelFormatGray8, static_cast<korvImageBuffer*>(nullptr)),
            Status::InvalidArgument);
}

TEST(ImageTest, YuvPlanesReadInPlaceOrCopied) {
  // In 4:2:0 each chroma plane is a quarter of the luma: 8 x 6 gives 48 luma bytes and 12 bytes
  // per chroma plane.
  const int width = 8, height = 6, luma = width * height, chroma = luma / 4;
  const cv::Mat source(height, width, CV_8UC3, cv::Scalar(200, 60, 30));
  Image bgr;
  fill(bgr, source, PixelFormatBgr24);
  ImageBuffer yv12;  // Y, then V, then U
  ASSERT_EQ(bgr.toRawBuffer(PixelFormatYv12, &yv12), Status::Success);
  const unsigned char* y = yv12.data();
  const unsigned char* v = y + luma;
  const unsigned char* u = v + chroma;
  const std::vector<unsigned char> yCopy(y, y + luma), uCopy(u, u + chroma), vCopy(v, v + chroma);

  // Semi-planar forms: NV12 (Y then UVUV...) and NV21 (Y then VUVU...).
  std::vector<unsigned char> nv12(y, y + luma), nv21(y, y + luma), uvCopy;
  for (int i = 0; i < chroma; ++i) {
    nv12.insert(nv12.end(), {u[i], v[i]});
    nv21.insert(nv21.end(), {v[i], u[i]});
  }
  uvCopy.assign(nv12.begin() + luma, nv12.end());

  struct Case {
    const char* name;
    const unsigned char *y, *u, *v;
    int yLength, uLength, vLength, layout, stride, expected;
  };
  const int ok = Status::Success, refused = Status::InvalidArgument;
  const Case cases[] = {
      {"planar in place", y, u, v, luma, chroma, chroma, 1, width, ok},
      {"planar copied", yCopy.data(), uCopy.data(), vCopy.data(), luma, chroma, chroma, 1, width,
       ok},
      {"NV12 in place", nv12.data(), nv12.data() + luma, nv12.data() + luma + 1, luma, 2 * chroma,
       2 * chroma - 1, 2, width, ok},
      {"NV21 in place", nv21.data(), nv21.data() + luma + 1, nv21.data() + luma, luma,
       2 * chroma - 1, 2 * chroma, 2, width, ok},
      {"semi-planar copied", yCopy.data(), uvCopy.data(), uvCopy.data() + 1, luma, 2 * chroma,
       2 * chroma - 1, 2, width, ok},
      {"semi-planar without stride", nv12.data(), nv12.data() + luma, nv12.data() + luma + 1, luma,
       2 * chroma, 2 * chroma - 1, 3, 1, ok},
      {"short luma plane", y, u, v, luma - 1, chroma, chroma, 1, width, refused},
      {"short chroma plane", yCopy.data(), uCopy.data(), vCopy.data(), luma, chroma - 1, chroma, 1,
       width, refused},
      {"short interleaved plane", yCopy.data(), uvCopy.data(), uvCopy.data() + 1, luma,
       2 * chroma - 1, 2 * chroma - 1, 2, width, refused},
      {"stride below the width", y, u, v, luma, chroma, chroma, 2, width - 1, refused},
      {"layout 0", y, u, v, luma, chroma, chroma, 0, width, refused},
      {"null plane", y, nullptr, v, luma, chroma, chroma, 1, width, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    ASSERT_EQ(image.fromYuvPlanes(c.y, c.yLength, c.u, c.uLength, c.v, c.vLength, width, height,
                                  c.layout, c.stride, PixelFormatBgr24),
              c.expected);
    if (c.expected == ok) {
      EXPECT_LE(maxDifference(matOf(image), source), 3);
    }
  }
  Image image;
  // The same planes are refused when Gray8 is the target.
  EXPECT_EQ(image.fromYuvPlanes(y, luma, u, chroma, v, chroma, width, height, 1, width,
                                PixelFormatGray8),
            Status::InvalidArgument);
}

TEST(ImageTest, CorrectGammaAppliesOneTableToEveryChannel) {
  const cv::Mat pixels(2, 2, CV_8UC3, cv::Scalar(0, 128, 250));
  struct Case {
    const char* name;
    int contrast, brightness;
    float gamma;
    cv::Vec3b expected;
  };
  const Case cases[] = {
      {"identity", 0, 0, 1, {0, 128, 250}},
      {"brightness", 0, 10, 0, {10, 138, 255}},
      {"gamma 2", 0, 0, 2, {0, 64, 245}},
      {"strong contrast", 255, 0, 1, {0, 128, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    fill(image, pixels, PixelFormatBgr24);
    ASSERT_EQ(image.correctGamma(c.contrast, c.brightness, c.gamma), Status::Success);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), c.expected);
  }
  Image image;
  fill(image, pixels, PixelFormatBgr24);
  // Contrast 259 is refused, and no pixel changes.
  EXPECT_EQ(image.correctGamma(259, 0, 1), Status::InvalidArgument);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 128, 250));
  fill(image, cv::Mat(2, 2, CV_16UC1, cv::Scalar(1000)), PixelFormatGray16);
  // A 16-bit picture is answered with NullHandle.
  EXPECT_EQ(image.correctGamma(0, 0, 1), Status::NullHandle);
}

TEST(ImageTest, PadAddsABorderInThePicturesChannelOrder) {
  struct Case {
    PixelFormat format;
    cv::Mat pixels;
    cv::Scalar border;
  };
  const Case cases[] = {
      {PixelFormatBgr24, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), cv::Scalar(30, 20, 10)},
      {PixelFormatRgb24, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), cv::Scalar(10, 20, 30)},
      {PixelFormatGray8, cv::Mat(4, 4, CV_8UC1, cv::Scalar::all(0)), cv::Scalar(10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    Image image;
    fill(image, c.pixels, c.format);
    // The borders are top 1, left 2, bottom 3 and right 4. The colour is red 10, green 20, blue
    // 30, stored in each format's own channel order; grey takes the first value.
    ASSERT_EQ(image.pad(1, 2, 3, 4, 10, 20, 30), Status::Success);
    EXPECT_EQ(image.cols, 4 + 2 + 4);
    EXPECT_EQ(image.rows, 4 + 1 + 3);
    cv::Mat corner(1, 1, image.type(), c.border);
    EXPECT_EQ(maxDifference(matOf(image)(cv::Rect(0, 0, 1, 1)), corner), 0);
    EXPECT_EQ(maxDifference(matOf(image)(cv::Rect(2, 1, 4, 4)), c.pixels), 0);
  }
  Image image;
  fill(image, cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(0)), PixelFormatBgra32);
  // Four-channel pictures are not padded, and a negative border or a colour value of 256 is
  // refused.
  EXPECT_EQ(image.pad(1, 1, 1, 1, 0, 0, 0), Status::NotDecodable);
  EXPECT_EQ(image.pad(-1, 1, 1, 1, 0, 0, 0), Status::InvalidArgument);
  EXPECT_EQ(image.pad(1, 1, 1, 1, 0, 256, 0), Status::InvalidArgument);
}

TEST(ImageTest, ExtractRoiCropsOrTurnsTheRectangleUpright) {
  const cv::Mat source = testpictures::colourPattern(200, 100);
  Image image;
  fill(image, source, PixelFormatBgr24);

  Rectangle inside;
  inside.fromXywh(10, 20, 30, 40);
  EXPECT_TRUE(image.checkAlignedAndInBoxBounds(&inside));
  Image target;
  ASSERT_EQ(image.extractRoi(&inside, &target), Status::Success);
  EXPECT_EQ(maxDifference(matOf(target), source(cv::Rect(10, 20, 30, 40))), 0);

  Rectangle overlapping;
  overlapping.fromXywh(-10, -10, 20, 20);
  EXPECT_FALSE(image.checkAlignedAndInBoxBounds(&overlapping));
  // Parts of the rectangle outside the picture are filled with the colour given. With the offset
  // of 10, target (15, 15) is source (5, 5).
  ASSERT_EQ(image.extractRoiWithColor(&overlapping, 1, 2, 3, &target), Status::Success);
  EXPECT_EQ(target.cols, 20);
  EXPECT_EQ(target.rows, 20);
  EXPECT_EQ(target.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(target.at<cv::Vec3b>(15, 15), source.at<cv::Vec3b>(5, 5));

  // A square turned by 45 degrees around a white square on black: the cut is white.
  cv::Mat marked(100, 100, CV_8UC3, cv::Scalar::all(0));
  marked(cv::Rect(35, 35, 30, 30)).setTo(cv::Scalar::all(255));
  fill(image, marked, PixelFormatBgr24);
  korvImageRectangle turned;
  Rectangle::initialize(&turned);
  Rectangle::createObject(&turned);
  // A diamond with corners 10 pixels from (50, 50) has sides of about 14.1, hence a 14 x 14 cut.
  // It lies inside the white square from 35 to 65, so its mean is almost 255.
  const Point top{50, 40}, right{60, 50}, bottom{50, 60}, left{40, 50};
  turned.object->fromPoints(&top, &right, &bottom, &left);
  korvImage cut;
  Image::initialize(&cut);
  ASSERT_EQ(image.extractRoi(&turned, &cut), Status::Success);
  EXPECT_EQ(cut.object->cols, 14);
  EXPECT_EQ(cut.object->rows, 14);
  EXPECT_GT(cv::mean(matOf(*cut.object))[1], 254.5);
  Image::disposeObject(&cut);
  Rectangle::disposeObject(&turned);

  korvImageRectangle empty;
  Rectangle::initialize(&empty);
  // An initialised handle with no rectangle object is refused.
  EXPECT_EQ(image.extractRoi(&empty, &target), Status::InvalidArgument);
  EXPECT_EQ(image.extractRoi(static_cast<const Rectangle*>(nullptr), &target),
            Status::InvalidArgument);
  EXPECT_EQ(image.extractRoi(&inside, static_cast<Image*>(nullptr)), Status::InvalidArgument);
  // A rectangle without area outside the picture has nothing to cut out.
  Rectangle flat;
  const Point p{-5, -5};
  flat.fromPoints(&p, &p, &p, &p);
  EXPECT_EQ(image.extractRoi(&flat, &target), Status::InvalidArgument);
}

TEST(ImageTest, PathExtensionsAndTruncation) {
  EXPECT_EQ(Image::getExtensionFromPath("dir/Picture.JPEG"), ".jpeg");
  // Only the last dot counts, and the result is lower-cased.
  EXPECT_EQ(Image::getExtensionFromPath("archive.tar.GZ"), ".gz");
  EXPECT_EQ(Image::getExtensionFromPath("noextension"), "");
  // Only ASCII letters are lowered; the UTF-8 bytes of the accented letter are left as they are.
  EXPECT_EQ(Image::easyToLower("AbZ\xC3\x89"), "abz\xC3\x89");
  EXPECT_EQ(Image::truncate(-0.5f, 0, 255), 0);
  // truncate rounds toward the lower value and clamps to the range given (254.9 gives 254, 300
  // gives 255), and NaN gives the lower bound.
  EXPECT_EQ(Image::truncate(254.9f, 0, 255), 254);
  EXPECT_EQ(Image::truncate(300.0f, 0, 255), 255);
  EXPECT_EQ(Image::truncate(std::nanf(""), 0, 255), 0);
  EXPECT_EQ(Image::getPixelDepth(PixelFormatBgra32), 4);
  // An unknown format has depth 0, but its matrix type falls back to CV_8UC1.
  EXPECT_EQ(Image::getPixelDepth(static_cast<PixelFormat>(99)), 0);
  EXPECT_EQ(Image::getOpenCvMatType(PixelFormatYuy2), CV_8UC2);
  EXPECT_EQ(Image::getOpenCvMatType(static_cast<PixelFormat>(99)), CV_8UC1);
}
