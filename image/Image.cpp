/*
 * Fills a cv::Mat-backed Image from encoded bytes, files, raw pixel buffers or separate YUV
 * planes, exposes its pixels, transforms it and encodes it again. Every filling or transforming
 * path ends in store(), which replaces the matrix and the pixel format together. OpenCV calls run
 * inside guarded, so a cv::Exception comes back as Status::OpenCvException instead of escaping.
 * Methods with a target write into it; their in-place forms pass this, and when nothing changes
 * they copy only if the target is another image. Constant tables map pixel formats to bytes and
 * mat types, image formats to encoders, file extensions to image formats, and format pairs to
 * cvtColor codes.
 */
#include "image/Image.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>


namespace korvImageCpp {

namespace {

// depth is the bytes per pixel that getPixelDepth(PixelFormat) reports, 0 for the YUV layouts
// whose pixels share chroma bytes; matType is the OpenCV element type one matrix cell is read as.
struct PixelFormatInfo {
  int format;
  int depth;
  int matType;
};

// Bgr24 and Rgb24 share CV_8UC3, and Bgra32 and Rgba32 share CV_8UC4, so the matrix alone cannot
// tell channel order; that is why pixelFormat_ is kept beside it.
constexpr PixelFormatInfo kPixelFormats[] = {
    {PixelFormatGray8, 1, CV_8UC1},   {PixelFormatGray16, 2, CV_16UC1},
    {PixelFormatFloat32, 4, CV_32FC1}, {PixelFormatBgr24, 3, CV_8UC3},
    {PixelFormatRgb24, 3, CV_8UC3},   {PixelFormatBgra32, 4, CV_8UC4},
    {PixelFormatRgba32, 4, CV_8UC4},  {PixelFormatNv12, 0, CV_8UC1},
    {PixelFormatI420, 0, CV_8UC1},    {PixelFormatYuy2, 0, CV_8UC2},
    {PixelFormatYv12, 0, CV_8UC1},
};

// Linear search for the first matching entry; nullptr lets each caller pick its own default (depth
// 0, or CV_8UC1).
const PixelFormatInfo* findPixelFormat(int format) {
  for (const auto& info : kPixelFormats)
    if (info.format == format) return &info;
  return nullptr;
}

// extension is what cv::imencode chooses the encoder by; qualityParameter is the imwrite flag the
// caller's quality is passed under.
struct ImageFormatInfo {
  int format;
  const char* extension;
  int qualityParameter;  // -1 when the encoder takes no quality
};

// Only JPEG, PNG and WebP get a parameter; for PNG the truncated quality value is passed as the
// compression level, not as a quality.
constexpr ImageFormatInfo kImageFormats[] = {
    {ImageFormatBmp, ".bmp", -1},
    {ImageFormatJpeg, ".jpg", cv::IMWRITE_JPEG_QUALITY},
    {ImageFormatPng, ".png", cv::IMWRITE_PNG_COMPRESSION},
    {ImageFormatTiff, ".tif", -1},
    {ImageFormatJpeg2000, ".jp2", -1},
    {ImageFormatWebp, ".webp", cv::IMWRITE_WEBP_QUALITY},
};

struct FileExtension {
  const char* extension;
  ImageFormat format;
};

// toFile matches the lowered extension, dot included, against these; ".jpg" and ".jpeg", and
// ".tif" and ".tiff", each lead to one format, and any other extension is refused.
constexpr FileExtension kFileExtensions[] = {
    {".jpg", ImageFormatJpeg}, {".jpeg", ImageFormatJpeg},    {".png", ImageFormatPng},
    {".webp", ImageFormatWebp}, {".tiff", ImageFormatTiff},   {".tif", ImageFormatTiff},
    {".bmp", ImageFormatBmp},  {".jp2", ImageFormatJpeg2000},
};

// A colour conversion between two pixel formats; -1 keeps the pixels as they are.
struct Conversion {
  int from;
  int to;
  int code;
};

// Targets are only BGR and grey, matching fromRawBuffer's check; a same-format copy never looks
// here because from == to skips the lookup.
constexpr Conversion kRawConversions[] = {
    {PixelFormatGray8, PixelFormatBgr24, cv::COLOR_GRAY2BGR},
    {PixelFormatRgb24, PixelFormatBgr24, cv::COLOR_RGB2BGR},
    {PixelFormatBgra32, PixelFormatBgr24, cv::COLOR_BGRA2BGR},
    {PixelFormatRgba32, PixelFormatBgr24, cv::COLOR_RGBA2BGR},
    {PixelFormatNv12, PixelFormatBgr24, cv::COLOR_YUV2BGR_NV12},
    {PixelFormatI420, PixelFormatBgr24, cv::COLOR_YUV2BGR_IYUV},
    {PixelFormatYuy2, PixelFormatBgr24, cv::COLOR_YUV2BGR_YUY2},
    {PixelFormatYv12, PixelFormatBgr24, cv::COLOR_YUV2BGR_YV12},
    {PixelFormatBgr24, PixelFormatGray8, cv::COLOR_BGR2GRAY},
    {PixelFormatRgb24, PixelFormatGray8, cv::COLOR_RGB2GRAY},
    {PixelFormatBgra32, PixelFormatGray8, cv::COLOR_BGRA2GRAY},
    {PixelFormatRgba32, PixelFormatGray8, cv::COLOR_RGBA2GRAY},
    {PixelFormatNv12, PixelFormatGray8, cv::COLOR_YUV2GRAY_NV12},
    {PixelFormatI420, PixelFormatGray8, cv::COLOR_YUV2GRAY_IYUV},
    {PixelFormatYuy2, PixelFormatGray8, cv::COLOR_YUV2GRAY_YUY2},
    {PixelFormatYv12, PixelFormatGray8, cv::COLOR_YUV2GRAY_YV12},
};

// toRawBuffer always looks these up with Bgr24 as the source; the -1 entry hands the stored pixels
// over unconverted.
constexpr Conversion kFromBgrConversions[] = {
    {PixelFormatBgr24, PixelFormatGray8, cv::COLOR_BGR2GRAY},
    {PixelFormatBgr24, PixelFormatBgr24, -1},
    {PixelFormatBgr24, PixelFormatRgb24, cv::COLOR_BGR2RGB},
    {PixelFormatBgr24, PixelFormatBgra32, cv::COLOR_BGR2BGRA},
    {PixelFormatBgr24, PixelFormatRgba32, cv::COLOR_BGR2RGBA},
    {PixelFormatBgr24, PixelFormatI420, cv::COLOR_BGR2YUV_I420},
    {PixelFormatBgr24, PixelFormatYv12, cv::COLOR_BGR2YUV_YV12},
};

// Exact (from, to) pair or nullptr; callers turn nullptr into NotDecodable.
template <size_t N>
const Conversion* findConversion(const Conversion (&table)[N], int from, int to) {
  for (const auto& c : table)
    if (c.from == from && c.to == to) return &c;
  return nullptr;
}

// These three layouts hold a full luma plane followed by chroma in height / 2 more rows of the
// same width, e.g. 640 x 480 becomes a 640 x 720 single-channel matrix.
bool isYuv420(int format) {
  return format == PixelFormatNv12 || format == PixelFormatI420 || format == PixelFormatYv12;
}

// Runs an operation and turns an OpenCV exception into its status.
template <class F>
int guarded(F&& operation) {
  // Only cv::Exception is caught; other exceptions pass through. The operation must return an int
  // status, which is why the lambdas cast Status values to int.
  try {
    return operation();
  } catch (const cv::Exception&) {
    return Status::OpenCvException;
  }
}

// The status of a picture that checkPicture faults.
int refusalOf(PictureFault fault) {
  // fromBuffer goes on to decode only when the value returned here is zero.
  switch (fault) {
    case PictureFault::None:
      return Status::Success;
    case PictureFault::NotPicture:
      return Status::NotDecodable;
    case PictureFault::SizeUnknown:
      return Status::PictureSizeUnknown;
    case PictureFault::TooLarge:
    case PictureFault::BlockTooLarge:
    case PictureFault::TooManyBits:
    case PictureFault::TooManyTiles:
    case PictureFault::TooMuchMemory:
    case PictureFault::TooMuchWork:
      return Status::PictureTooLarge;
    case PictureFault::Unmeasured:
      return Status::PictureSizeUnknown;
    case PictureFault::CutShort:
      return Status::PictureCutShort;
  }
  // Reached only for a fault value outside the listed cases.
  return Status::NotDecodable;
}

// One row of grey-and-alpha or BGRA samples composited over white as 8-bit grey.
template <class Sample>
void compositeRow(const Sample* in, int width, int channels, float maximum, unsigned char* out) {
  // scale maps the sample range onto 0..255, e.g. 65535 for 16-bit gives about 0.0039. Worked: an
  // 8-bit black pixel with alpha 128 gives alpha 0.502, shown = 255 * 0.498 = 127, stored as 127.
  const float scale = 255.0f / maximum;
  for (int x = 0; x < width; ++x, in += channels) {
    // Two channels are grey plus alpha; otherwise B, G, R are weighted 0.114, 0.587, 0.299, the
    // luma weights OpenCV's BGR to grey conversion uses.
    const float grey =
        channels == 2 ? float(in[0]) : 0.114f * float(in[0]) + 0.587f * float(in[1]) + 0.299f * float(in[2]);
    // Clamped so float samples outside 0..1 cannot push the result past black or white.
    const float alpha = std::min(std::max(float(in[channels - 1]) / maximum, 0.0f), 1.0f);
    const float shown = (grey * alpha + maximum * (1 - alpha)) * scale;
    // Adding 0.5 before the cast rounds to nearest; the clamp keeps NaN-free results inside a
    // byte.
    out[x] = static_cast<unsigned char>(std::min(std::max(shown + 0.5f, 0.0f), 255.0f));
  }
}

// A picture decoded with its alpha channel, as 8-bit grey over white, row by row so that nothing
// but the grey picture is allocated. One without alpha (OpenCV keeps none for a grey PNG's tRNS)
// is converted to grey as it is.
cv::Mat overWhite(const cv::Mat& decoded) {
  // One-channel pictures are returned as decoded and three-channel ones converted to grey, so only
  // grey-alpha and BGRA pictures are composited.
  const int channels = decoded.channels();
  if (channels != 2 && channels != 4) {
    if (channels != 3) return decoded;
    cv::Mat grey;
    cv::cvtColor(decoded, grey, cv::COLOR_BGR2GRAY);
    return grey;
  }
  cv::Mat grey(decoded.rows, decoded.cols, CV_8UC1);
  for (int y = 0; y < decoded.rows; ++y) {
    switch (decoded.depth()) {
      case CV_8U: compositeRow(decoded.ptr<uint8_t>(y), decoded.cols, channels, 255.0f, grey.ptr(y)); break;
      case CV_16U: compositeRow(decoded.ptr<uint16_t>(y), decoded.cols, channels, 65535.0f, grey.ptr(y)); break;
      case CV_32F: compositeRow(decoded.ptr<float>(y), decoded.cols, channels, 1.0f, grey.ptr(y)); break;
      // Any other depth returns the decoded matrix untouched, with its channels, dropping the
      // partly filled grey one.
      default: return decoded;
    }
  }
  return grey;
}

// The image a target-writing operation writes: an Image* as given, a handle's image
// (created in an empty handle).
Image* targetOf(korvImage* target) { return handle::objectOf(target); }

// A null handle gives a null rectangle, which every extractRoiWithColor overload rejects as
// InvalidArgument.
const Rectangle* rectangleOf(korvImageRectangle* rectangle) {
  return rectangle ? rectangle->object : nullptr;
}

}  // namespace

// Unknown formats report depth 0.
int Image::getPixelDepth(PixelFormat format) {
  const auto* info = findPixelFormat(format);
  return info ? info->depth : 0;
}

// Unknown formats fall back to CV_8UC1, so set and reallocate still build a one-byte-per-pixel
// matrix.
int Image::getOpenCvMatType(PixelFormat format) {
  const auto* info = findPixelFormat(format);
  return info ? info->matType : CV_8UC1;
}

// Assigning a cv::Mat shares its buffer rather than copying it, so callers that wrap memory they
// do not own clone before storing.
void Image::store(const cv::Mat& pixels, int format) {
  mat() = pixels;
  pixelFormat_ = format;
}

// ---- filling the image

int Image::fromBuffer(const unsigned char* data, int size, PixelFormat format) {
  // Same as the four-argument form, with the check result discarded.
  PictureCheck check;
  return fromBuffer(data, size, format, check);
}

int Image::fromBuffer(const unsigned char* data, int size, PixelFormat format, PictureCheck& check) {
  // Reset first so a caller sees an empty check even when the arguments are refused.
  check = PictureCheck();
  if (!data || size <= 0) return Status::InvalidArgument;
  // The header is read before any decode, so a picture refused here is never decoded.
  check = checkPicture(data, static_cast<size_t>(size));
  if (const int refused = refusalOf(check.fault)) return refused;
  // Grey drops the alpha channel and keeps the colour of transparent pixels, often black: such a
  // picture is decoded with its channels and composited over white instead.
  const bool composite = format == PixelFormatGray8 && check.header.alphaPixelBytes > 0;
  return guarded([&] {
    const std::vector<unsigned char> bytes(data, data + size);
    // Bgr24 forces three 8-bit channels and grey without alpha decodes straight to grey; every
    // other request, grey with alpha included, keeps the file's own channels and depth, so the
    // stored matrix need not match the format table's mat type.
    const int mode = format == PixelFormatBgr24                 ? cv::IMREAD_COLOR
                     : format == PixelFormatGray8 && !composite ? cv::IMREAD_GRAYSCALE
                                                                : cv::IMREAD_UNCHANGED;
    cv::Mat decoded = cv::imdecode(bytes, mode);
    if (decoded.empty()) return int(Status::NotDecodable);
    store(composite ? overWhite(decoded) : decoded, format);
    return int(Status::Success);
  });
}

// The whole file is read into memory; a file that cannot be opened is InvalidArgument, and one
// over INT32_MAX bytes is refused because fromBuffer takes an int size.
int Image::fromFile(const char* path, PixelFormat format) {
  if (!path) return Status::InvalidArgument;
  std::ifstream file(path, std::ios::binary);
  if (!file) return Status::InvalidArgument;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Status::InvalidArgument;
  return fromBuffer(bytes.data(), static_cast<int>(bytes.size()), format);
}

// Only Gray8 and Bgr24 can be stored; any other target is NotDecodable before the buffer is read.
int Image::fromRawBuffer(const unsigned char* data, int size, int width, int height, int stride,
                         PixelFormat from, PixelFormat to) {
  if (!data || width < 1 || height < 1) return Status::InvalidArgument;
  if (to != PixelFormatGray8 && to != PixelFormatBgr24) return Status::NotDecodable;
  const Conversion* conversion = nullptr;
  if (from != to) {
    conversion = findConversion(kRawConversions, from, to);
    if (!conversion) return Status::NotDecodable;
  }
  // The source as a matrix of its own type; YUV sources are read without a stride.
  int64_t rows = height;
  // Bytes of one source row from the source's mat type: Bgra32 at width 100 is 400, a YUV 4:2:0
  // layout is width, Yuy2 (CV_8UC2) is 2 * width.
  int64_t rowBytes = int64_t(width) * CV_ELEM_SIZE(getOpenCvMatType(from));
  int64_t step = stride;
  if (isYuv420(from)) {
    rows = int64_t(height) + height / 2;
    step = rowBytes;
  } else if (from == PixelFormatYuy2) {
    step = rowBytes;
  }
  // Computed in 64-bit; the last row needs only rowBytes, not a whole step. Worked: Gray8, width
  // 100, height 10, stride 128 needs 9 * 128 + 100 = 1252 bytes.
  if (step < rowBytes || int64_t(rows - 1) * step + rowBytes > size) return Status::InvalidArgument;
  return guarded([&] {
    // The caller's bytes are wrapped without a copy; cvtColor writes a new matrix and the other
    // branch clones, so the image never points into data once this returns.
    const cv::Mat source(static_cast<int>(rows), width, getOpenCvMatType(from), const_cast<unsigned char*>(data),
                         static_cast<size_t>(step));
    cv::Mat pixels;
    if (conversion)
      cv::cvtColor(source, pixels, conversion->code);
    else
      pixels = source.clone();
    store(pixels, to);
    return int(Status::Success);
  });
}

// layout 1 takes three separate planes converted as YV12; any other positive layout takes luma and
// interleaved chroma, with layout 2 using stride as the row length and the rest using width. Only
// Bgr24 output is accepted.
int Image::fromYuvPlanes(const unsigned char* y, int yLength, const unsigned char* u, int uLength,
                         const unsigned char* v, int vLength, int width, int height, int layout,
                         int stride, PixelFormat format) {
  if (!y || !u || !v || yLength <= 0 || uLength <= 0 || vLength <= 0 || width <= 0 ||
      height <= 0 || layout <= 0 || stride <= 0 || format != PixelFormatBgr24)
    return Status::InvalidArgument;
  // Luma rows plus half as many chroma rows, checked against INT_MAX before building the matrix.
  const int64_t rowCount = int64_t(height) + height / 2;
  if (rowCount > INT_MAX) return Status::InvalidArgument;
  const int rows = static_cast<int>(rowCount);
  if (layout == 1) {
    const int64_t lumaBytes = int64_t(width) * height;
    const int64_t chromaBytes = int64_t(width / 2) * (height / 2);
    if (yLength < lumaBytes || uLength < chromaBytes || vLength < chromaBytes)
      return Status::InvalidArgument;
    return guarded([&] {
      cv::Mat pixels;
      // When V follows Y directly and U follows V, the three planes already form one YV12 block
      // and are converted in place.
      if (v == y + lumaBytes && u == v + chromaBytes) {
        cv::cvtColor(cv::Mat(rows, width, CV_8UC1, const_cast<unsigned char*>(y)), pixels,
                     cv::COLOR_YUV2BGR_YV12);
      } else {
        // Otherwise the planes are copied into one packed block in YV12 order: Y, then V, then U.
        cv::Mat block(rows, width, CV_8UC1, cv::Scalar(0));
        unsigned char* out = block.data;
        out = std::copy(y, y + lumaBytes, out);
        out = std::copy(v, v + chromaBytes, out);
        std::copy(u, u + chromaBytes, out);
        cv::cvtColor(block, pixels, cv::COLOR_YUV2BGR_YV12);
      }
      store(pixels, PixelFormatBgr24);
      return int(Status::Success);
    });
  }
  // Only layout 2 honours the caller's stride; it must cover at least one row of pixels.
  const int64_t lumaStride = layout == 2 ? stride : width;
  if (lumaStride < width) return Status::InvalidArgument;
  const int64_t lumaBytes = lumaStride * height;
  // Interleaved chroma rows: every row but the last is a full stride long.
  const int64_t chromaBytes = (height / 2 - 1) * lumaStride + width;
  if (yLength < lumaBytes) return Status::InvalidArgument;
  // U starting right after the luma rows means Y and interleaved UV form one NV12 block readable
  // in place at lumaStride.
  const bool nv12InPlace = u == y + lumaBytes;
  // V first with U one byte after it is the NV21 order, converted with the NV21 code instead.
  const bool nv21InPlace = v == y + lumaBytes && u == v + 1;
  // In NV21 the U pointer starts one byte into the chroma, so it needs one byte fewer than V.
  if (uLength < chromaBytes - (nv21InPlace ? 1 : 0) || (nv21InPlace && vLength < chromaBytes))
    return Status::InvalidArgument;
  return guarded([&] {
    cv::Mat pixels;
    if (nv12InPlace || nv21InPlace) {
      const cv::Mat block(rows, width, CV_8UC1, const_cast<unsigned char*>(y),
                          static_cast<size_t>(lumaStride));
      cv::cvtColor(block, pixels, nv12InPlace ? cv::COLOR_YUV2BGR_NV12 : cv::COLOR_YUV2BGR_NV21);
    } else {
      // Neither order in place: luma rows and chroma rows read from u are packed into one block
      // and converted as NV12.
      cv::Mat block(rows, width, CV_8UC1, cv::Scalar(0));
      for (int r = 0; r < height; ++r) std::copy_n(y + r * lumaStride, width, block.ptr(r));
      for (int r = 0; r < rows - height; ++r)
        std::copy_n(u + r * lumaStride, width, block.ptr(height + r));
      cv::cvtColor(block, pixels, cv::COLOR_YUV2BGR_NV12);
    }
    store(pixels, PixelFormatBgr24);
    return int(Status::Success);
  });
}

// data is read as a packed matrix of the format's type, with no row padding, and cloned so the
// caller may free it afterwards.
int Image::set(int width, int height, PixelFormat format, const void* data) {
  if (!data || width <= 0 || height <= 0) return Status::InvalidArgument;
  return guarded([&] {
    const cv::Mat source(height, width, getOpenCvMatType(format), const_cast<void*>(data));
    store(source.clone(), format);
    return int(Status::Success);
  });
}

// New pixels are left uninitialised.
int Image::reallocate(int width, int height, PixelFormat format) {
  return guarded([&] {
    store(cv::Mat(height, width, getOpenCvMatType(format)), format);
    return int(Status::Success);
  });
}

// ---- reading the pixels

void* Image::getData(int* size) const {
  // Reports the bytes of the pixels alone, rows times columns times element size, without row
  // padding; the pointer is the stored matrix's own data.
  if (size) *size = static_cast<int>(total() * elemSize());
  return data;
}

int Image::getData(unsigned char* destination, int* size) const {
  if (!size) return Status::InvalidArgument;
  // Continuous or empty pixels are copied directly; a matrix with padded rows is cloned first,
  // which packs its rows.
  if (isContinuous() || empty()) return copyBytesOut(data, total() * elemSize(), destination, size);
  const cv::Mat packed = clone();
  return copyBytesOut(packed.data, packed.total() * packed.elemSize(), destination, size);
}

int Image::getWidth(int* width) const { return writeOut(width, cols); }

int Image::getHeight(int* height) const { return writeOut(height, rows); }

// Bytes per element of the stored matrix, e.g. 3 for CV_8UC3, rather than the format table's
// value.
int Image::pixelDepth() const { return empty() ? 0 : static_cast<int>(elemSize()); }

int Image::getPixelDepth(int* depth) const { return writeOut(depth, pixelDepth()); }

int Image::getPixelFormat(PixelFormat* format) const { return writeOut(format, pixelFormat_); }

// step[0] is the bytes from one row to the next, padding included.
int Image::getStride(int* stride) const { return writeOut(stride, step[0]); }

// Hands out the stored matrix's own buffer, not a copy; writes through it change the image.
int Image::getPixels(void** pixels) {
  if (!pixels) return Status::NullHandle;
  *pixels = data;
  return Status::Success;
}

// ---- copies and comparison

int Image::copyTo(Image* target) const {
  // An empty source is NullHandle; the clone gives the target pixels of its own.
  if (!target) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  return guarded([&] {
    target->store(clone(), pixelFormat_);
    return int(Status::Success);
  });
}

int Image::copyTo(korvImage* target) const { return copyTo(targetOf(target)); }

// Mean absolute difference as a percentage of 255: two grey images differing by 51 everywhere give
// 20. A BGR difference is turned to grey first so mean[0] covers all channels; images of different
// sizes or types make absdiff throw, returned through guarded.
int Image::compare(korvImage* other, float* difference) const {
  if (!other || !difference) return Status::InvalidArgument;
  const Image* image = handle::objectOf(other);
  if (empty() || image->empty()) return Status::NullHandle;
  return guarded([&] {
    cv::Mat diff;
    cv::absdiff(mat(), image->mat(), diff);
    if (diff.type() == CV_8UC3) cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
    *difference = static_cast<float>(100.0 * cv::mean(diff)[0] / 255.0);
    return int(Status::Success);
  });
}

int Image::correctGamma(int contrast, int brightness, float gamma) {
  // 259 is refused because it makes the contrast factor's denominator zero.
  if (contrast == 259) return Status::InvalidArgument;
  // The lookup table is 8-bit, so only 8-bit formats are corrected.
  if (empty() || pixelFormat_ == PixelFormatNone || pixelFormat_ == PixelFormatGray16 ||
      pixelFormat_ == PixelFormatFloat32)
    return Status::NullHandle;
  // contrast 0 gives factor 1; contrast 128 gives 383 * 259 / (131 * 255), about 2.97, stretching
  // values away from 128.
  const double factor = (255.0 + contrast) * 259.0 / ((259.0 - contrast) * 255.0);
  cv::Mat table(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) {
    double entry = (i - 128) * factor + 128 + brightness;
    // Gamma applies after contrast and brightness; a negative entry makes pow return NaN, which
    // truncate maps to 0.
    if (gamma > 0 && gamma != 1) entry = 255.0 * std::pow(entry / 255.0, gamma);
    table.at<unsigned char>(i) = static_cast<unsigned char>(truncate(float(entry), 0, 255));
  }
  return guarded([&] {
    // cv::LUT maps every channel through the same table, in place.
    cv::LUT(mat(), table, mat());
    return int(Status::Success);
  });
}

// ---- geometry

int Image::downscale(int maxSize, float* scale) { return downscaleTo(this, maxSize, scale); }

// Keeps the aspect ratio: 4000 x 3000 with maxSize 1000 gives scale 0.25 and a 1000 x 750 result,
// the shorter side rounded.
int Image::downscaleTo(Image* target, int maxSize, float* scale) const {
  if (maxSize < 1 || !scale || !target) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  const int larger = std::max(rows, cols);
  if (larger <= maxSize) {
    *scale = 1;
    // Nothing to shrink: scale 1, and a copy only when the target is another image.
    return target == this ? int(Status::Success) : copyTo(target);
  }
  *scale = static_cast<float>(maxSize) / larger;
  const int smaller = static_cast<int>(std::lround(std::min(rows, cols) * double(*scale)));
  const cv::Size size = cols >= rows ? cv::Size(maxSize, smaller) : cv::Size(smaller, maxSize);
  return guarded([&] {
    cv::Mat resized;
    cv::resize(mat(), resized, size, 0, 0, cv::INTER_LINEAR);
    target->store(resized, pixelFormat_);
    return int(Status::Success);
  });
}

int Image::downscaleTo(korvImage* target, int maxSize, float* scale) const {
  // A null handle is reported as NullHandle here, unlike the Image* form's InvalidArgument.
  if (!target) return Status::NullHandle;
  return downscaleTo(targetOf(target), maxSize, scale);
}

int Image::crop(int x, int y, int width, int height, Image* target) const {
  if (!target) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  // OpenCV's own bounds test adds in int and can wrap around.
  if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > cols ||
      int64_t(y) + height > rows)
    return Status::OpenCvException;
  return guarded([&] {
    // Cloned so the target does not share the source's pixels.
    target->store(cv::Mat(mat(), cv::Rect(x, y, width, height)).clone(), pixelFormat_);
    return int(Status::Success);
  });
}

int Image::crop(int x, int y, int width, int height, korvImage* target) const {
  return crop(x, y, width, height, targetOf(target));
}

// Corners may sit exactly on cols or rows because the right and bottom edges are exclusive ends.
bool Image::checkAlignedAndInBoxBounds(const Rectangle* rectangle) const {
  if (!rectangle || !rectangle->isAligned()) return false;
  Point corners[4];
  rectangle->getBottomLeft(&corners[0]);
  rectangle->getBottomRight(&corners[1]);
  rectangle->getTopLeft(&corners[2]);
  rectangle->getTopRight(&corners[3]);
  return std::all_of(std::begin(corners), std::end(corners), [&](const Point& p) {
    return p.x >= 0 && p.x <= cols && p.y >= 0 && p.y <= rows;
  });
}

// An aligned rectangle inside the picture is a plain crop; any other is rotated upright with
// warpAffine, and pixels outside the picture take the colour (c0, c1, c2).
int Image::extractRoiWithColor(const Rectangle* rectangle, int c0, int c1, int c2,
                               Image* target) const {
  if (!rectangle || !target) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  Point topLeft, topRight, bottomRight, bottomLeft;
  rectangle->getTopLeft(&topLeft);
  rectangle->getTopRight(&topRight);
  rectangle->getBottomRight(&bottomRight);
  rectangle->getBottomLeft(&bottomLeft);
  if (checkAlignedAndInBoxBounds(rectangle))
    return crop(topLeft.x, topLeft.y, topRight.x - topLeft.x, bottomLeft.y - topLeft.y, target);

  const double topDx = double(topRight.x) - topLeft.x, topDy = double(topRight.y) - topLeft.y;
  const double rightDx = double(bottomRight.x) - topRight.x;
  const double rightDy = double(bottomRight.y) - topRight.y;
  // Sizes are the lengths of the top and right edges, truncated: top-left (0, 0), top-right (30,
  // 40) gives width 50 and an angle of about 53.13 degrees.
  const double cutWidth = std::hypot(topDx, topDy), cutHeight = std::hypot(rightDx, rightDy);
  // OpenCV reads an output size of 0 as "the source's size".
  if (cutWidth < 1 || cutHeight < 1 || cutWidth >= INT_MAX || cutHeight >= INT_MAX)
    return Status::InvalidArgument;
  const int width = static_cast<int>(cutWidth), height = static_cast<int>(cutHeight);
  // Rotating by the top edge's own angle brings that edge horizontal; the centre is the midpoint
  // of the top-right to bottom-left diagonal.
  const double angle = std::atan2(topDy, topDx) * 180.0 / CV_PI;
  const cv::Point2f centre(static_cast<float>((double(topRight.x) + bottomLeft.x) / 2.0),
                           static_cast<float>((double(topRight.y) + bottomLeft.y) / 2.0));
  return guarded([&] {
    cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
    // Shifts the translation so the rectangle's centre lands on the output's centre rather than
    // staying where it was in the source.
    rotation.at<double>(0, 2) -= centre.x - width / 2.0;
    rotation.at<double>(1, 2) -= centre.y - height / 2.0;
    cv::Mat cut;
    cv::warpAffine(mat(), cut, rotation, cv::Size(width, height), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(c0, c1, c2));
    target->store(cut, pixelFormat_);
    return int(Status::Success);
  });
}

int Image::extractRoiWithColor(const Rectangle* rectangle, int c0, int c1, int c2,
                               korvImage* target) const {
  return extractRoiWithColor(rectangle, c0, c1, c2, targetOf(target));
}

int Image::extractRoiWithColor(korvImageRectangle* rectangle, int c0, int c1, int c2,
                               Image* target) const {
  return extractRoiWithColor(rectangleOf(rectangle), c0, c1, c2, target);
}

int Image::extractRoiWithColor(korvImageRectangle* rectangle, int c0, int c1, int c2,
                               korvImage* target) const {
  // A null rectangle handle is refused before the target handle is resolved.
  if (!rectangleOf(rectangle)) return Status::InvalidArgument;
  return extractRoiWithColor(rectangleOf(rectangle), c0, c1, c2, targetOf(target));
}

// Same as extractRoiWithColor with a white fill outside the picture.
int Image::extractRoi(const Rectangle* rectangle, Image* target) const {
  return extractRoiWithColor(rectangle, 255, 255, 255, target);
}

int Image::extractRoi(const Rectangle* rectangle, korvImage* target) const {
  return extractRoiWithColor(rectangle, 255, 255, 255, target);
}

int Image::extractRoi(korvImageRectangle* rectangle, Image* target) const {
  return extractRoiWithColor(rectangle, 255, 255, 255, target);
}

int Image::extractRoi(korvImageRectangle* rectangle, korvImage* target) const {
  return extractRoiWithColor(rectangle, 255, 255, 255, target);
}

int Image::flip(bool horizontal, bool vertical) { return flipTo(horizontal, vertical, this); }

int Image::flipTo(bool horizontal, bool vertical, Image* target) const {
  if (!target) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  if (!horizontal && !vertical) return target == this ? int(Status::Success) : copyTo(target);
  // OpenCV flip codes: 1 mirrors left to right, 0 top to bottom, -1 both.
  const int code = horizontal && vertical ? -1 : horizontal ? 1 : 0;
  return guarded([&] {
    cv::Mat flipped;
    cv::flip(mat(), flipped, code);
    target->store(flipped, pixelFormat_);
    return int(Status::Success);
  });
}

int Image::flipTo(bool horizontal, bool vertical, korvImage* target) const {
  if (!target) return Status::NullHandle;
  return flipTo(horizontal, vertical, targetOf(target));
}

int Image::resize(int width, int height) { return resizeTo(width, height, this); }

int Image::resizeTo(int width, int height, Image* target) const {
  if (!target || width < 0 || height < 0 || (width == 0 && height == 0))
    return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  // A zero side follows the aspect ratio, truncated: 640 x 480 resized to width 320, height 0
  // gives 240; the 64-bit product keeps large sizes from wrapping.
  if (width == 0) width = static_cast<int>(int64_t(height) * cols / rows);
  if (height == 0) height = static_cast<int>(int64_t(width) * rows / cols);
  return guarded([&] {
    cv::Mat resized;
    cv::resize(mat(), resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    target->store(resized, pixelFormat_);
    return int(Status::Success);
  });
}

int Image::resizeTo(int width, int height, korvImage* target) const {
  if (!target) return Status::NullHandle;
  return resizeTo(width, height, targetOf(target));
}

int Image::rotate(int angle) { return rotateTo(angle, this); }

int Image::rotateTo(int angle, Image* target) const {
  if (!target || (angle != 0 && angle != 90 && angle != 180 && angle != 270))
    return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  if (angle == 0) return target == this ? int(Status::Success) : copyTo(target);
  // 90 turns counterclockwise and 270 clockwise.
  const int code = angle == 90    ? cv::ROTATE_90_COUNTERCLOCKWISE
                   : angle == 180 ? cv::ROTATE_180
                                  : cv::ROTATE_90_CLOCKWISE;
  return guarded([&] {
    cv::Mat rotated;
    cv::rotate(mat(), rotated, code);
    target->store(rotated, pixelFormat_);
    return int(Status::Success);
  });
}

int Image::rotateTo(int angle, korvImage* target) const {
  if (!target) return Status::NullHandle;
  return rotateTo(angle, targetOf(target));
}

// Pads in place; the colour is given as red, green, blue and reordered for BGR and RGB, while grey
// uses red alone; other formats are refused as NotDecodable.
int Image::pad(int top, int left, int bottom, int right, int red, int green, int blue) {
  const auto isByte = [](int value) { return value >= 0 && value <= 255; };
  if (top < 0 || left < 0 || bottom < 0 || right < 0 || !isByte(red) || !isByte(green) ||
      !isByte(blue))
    return Status::InvalidArgument;
  // The padded size is checked in 64-bit so it cannot wrap past INT_MAX.
  if (int64_t(rows) + top + bottom > INT_MAX || int64_t(cols) + left + right > INT_MAX)
    return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  cv::Scalar colour;
  if (pixelFormat_ == PixelFormatBgr24)
    colour = cv::Scalar(blue, green, red);
  else if (pixelFormat_ == PixelFormatRgb24)
    colour = cv::Scalar(red, green, blue);
  else if (pixelFormat_ == PixelFormatGray8)
    colour = cv::Scalar(red);
  else
    return Status::NotDecodable;
  return guarded([&] {
    cv::Mat padded;
    cv::copyMakeBorder(mat(), padded, top, bottom, left, right, cv::BORDER_CONSTANT, colour);
    mat() = padded;
    return int(Status::Success);
  });
}

// Swaps rows and columns in place, keeping the pixel format.
int Image::transpose() {
  if (empty()) return Status::NullHandle;
  return guarded([&] {
    cv::Mat transposed;
    cv::transpose(mat(), transposed);
    mat() = transposed;
    return int(Status::Success);
  });
}

// ---- encoding

int Image::toRawBuffer(PixelFormat format, ImageBuffer* buffer) const {
  if (!buffer) return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  const Conversion* conversion = findConversion(kFromBgrConversions, PixelFormatBgr24, format);
  if (!conversion) return Status::NotDecodable;
  return guarded([&] {
    cv::Mat pixels;
    if (conversion->code >= 0)
      cv::cvtColor(mat(), pixels, conversion->code);
    else
      pixels = mat();
    // cvtColor output is continuous already; only the unconverted case can be a view with padded
    // rows, and cloning packs it so one flat copy is right.
    if (!pixels.isContinuous()) pixels = pixels.clone();
    buffer->assign(pixels.data, pixels.data + pixels.total() * pixels.elemSize());
    return int(Status::Success);
  });
}

int Image::toRawBuffer(PixelFormat format, korvImageBuffer* buffer) const {
  if (!buffer) return Status::InvalidArgument;
  return toRawBuffer(format, handle::objectOf(buffer));
}

// !(quality >= 0) refuses negative values and NaN alike; WebP quality that truncates to 0 (e.g.
// 0.5) is refused as well.
int Image::toBufferObject(ImageFormat format, float quality, ImageBuffer* buffer) const {
  const auto* info = std::find_if(std::begin(kImageFormats), std::end(kImageFormats),
                                  [&](const ImageFormatInfo& i) { return i.format == format; });
  if (info == std::end(kImageFormats) || !buffer || !(quality >= 0) ||
      (format == ImageFormatWebp && truncate(quality, 0, INT32_MAX) == 0))
    return Status::InvalidArgument;
  if (empty()) return Status::NullHandle;
  std::vector<int> parameters;
  if (info->qualityParameter >= 0)
    parameters = {info->qualityParameter, truncate(quality, 0, INT32_MAX)};
  return guarded([&] {
    std::vector<unsigned char> encoded;
    // imencode returning false is reported as InvalidArgument; an exception from it goes through
    // guarded.
    if (!cv::imencode(info->extension, mat(), encoded, parameters))
      return int(Status::InvalidArgument);
    buffer->assign(encoded.begin(), encoded.end());
    return int(Status::Success);
  });
}

int Image::toBufferObject(ImageFormat format, float quality, korvImageBuffer* buffer) const {
  if (!buffer) return Status::InvalidArgument;
  return toBufferObject(format, quality, handle::objectOf(buffer));
}

int Image::toBuffer(ImageFormat format, float quality, unsigned char* destination,
                    int* size) const {
  // Encodes into a temporary buffer, then copies it out through ImageBuffer::getData with the same
  // destination and size.
  if (!size) return Status::InvalidArgument;
  ImageBuffer encoded;
  const int status = toBufferObject(format, quality, &encoded);
  if (status != Status::Success) return status;
  return encoded.getData(destination, size);
}

// The format comes from the extension alone, and encoding happens before the file is opened, so a
// failed encode leaves any existing file untouched.
int Image::toFile(const char* path, float quality) const {
  if (!path) return Status::InvalidArgument;
  const std::string extension = easyToLower(getExtensionFromPath(path));
  const auto* known = std::find_if(std::begin(kFileExtensions), std::end(kFileExtensions),
                                   [&](const FileExtension& e) { return extension == e.extension; });
  if (known == std::end(kFileExtensions) || !(quality >= 0)) return Status::InvalidArgument;
  ImageBuffer encoded;
  const int status = toBufferObject(known->format, quality, &encoded);
  if (status != Status::Success) return status;
  // trunc replaces an existing file's contents rather than writing over its start.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Status::InvalidArgument;
  file.write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
  // The stream's state after the write reports a failed or short write.
  return file ? int(Status::Success) : int(Status::InvalidArgument);
}

// ---- helpers

std::string Image::getExtensionFromPath(const std::string& path) {
  // Everything from the last dot on, lowered: "photo.JPG" gives ".jpg", and a path without a dot
  // gives an empty string.
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : easyToLower(path.substr(dot));
}

// Lowers ASCII letters only; other bytes are kept as they are.
std::string Image::easyToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Truncates toward zero inside [low, high]: 2.9 gives 2, NaN and anything below low give low,
// anything at or above high gives high.
int Image::truncate(float value, int low, int high) {
  if (!(value >= static_cast<float>(low))) return low;  // NaN included
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int>(value);
}

}  // namespace korvImageCpp
