// One picture over an OpenCV matrix: decoding, pixel access, geometry, colour conversion
// and encoding.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "image/ImageBuffer.h"
#include "image/PictureSize.h"
#include "image/Rectangle.h"
#include "image/Shareable.h"

namespace korvImageCpp {

enum PixelFormat : int {
  PixelFormatNone = 0,
  PixelFormatGray8 = 10,
  PixelFormatGray16 = 20,
  PixelFormatFloat32 = 25,
  PixelFormatBgr24 = 30,
  PixelFormatRgb24 = 31,
  PixelFormatBgra32 = 32,
  PixelFormatRgba32 = 33,
  PixelFormatNv12 = 40,
  PixelFormatI420 = 41,
  PixelFormatYuy2 = 42,
  PixelFormatYv12 = 43,
};

enum ImageFormat : int {
  ImageFormatBmp = 0,
  ImageFormatJpeg = 2,
  ImageFormatPng = 13,
  ImageFormatTiff = 18,
  ImageFormatJpeg2000 = 30,
  ImageFormatWebp = 31,
};

class Image;
using korvImage = HandleSlot<Image>;

class Image : public Shareable, public cv::Mat {
 public:
  Image() = default;
  ~Image() override = default;
  KORV_IMAGE_HANDLE_OPERATIONS(Image)

  // Bytes per pixel and OpenCV matrix type of a pixel format (0 and CV_8UC1 when unknown).
  static int getPixelDepth(PixelFormat format);
  static int getOpenCvMatType(PixelFormat format);

  // Decodes an encoded picture: grey for format 10 (a picture with transparency composited over
  // white), BGR for 30, as stored otherwise. The bytes
  // reach the decoder only when checkPicture finds no fault: bytes it recognises as no picture
  // give -3007 (not decodable); a picture refused before decoding gives -3012 (too large: too
  // many pixels, a tile or strip too large, too many bits per pixel, more decoder memory or work
  // than the budgets), -3013 (cut short) or -3014 (size, or decoding cost, unknown). The second
  // form also gives what the check found.
  int fromBuffer(const unsigned char* data, int size, PixelFormat format);
  int fromBuffer(const unsigned char* data, int size, PixelFormat format, PictureCheck& check);
  int fromFile(const char* path, PixelFormat format);
  int fromRawBuffer(const unsigned char* data, int size, int width, int height, int stride,
                    PixelFormat from, PixelFormat to);
  // Layout 1 planar, 2 semi-planar with a luma stride, any other positive value semi-planar.
  int fromYuvPlanes(const unsigned char* y, int yLength, const unsigned char* u, int uLength,
                    const unsigned char* v, int vLength, int width, int height, int layout,
                    int stride, PixelFormat format);
  int set(int width, int height, PixelFormat format, const void* data);
  int reallocate(int width, int height, PixelFormat format);

  void* getData(int* size = nullptr) const;
  int getData(unsigned char* destination, int* size) const;
  int getWidth(int* width) const;
  int getHeight(int* height) const;
  int pixelDepth() const;
  int getPixelDepth(int* depth) const;
  int getPixelFormat(PixelFormat* format) const;
  int getStride(int* stride) const;
  int getPixels(void** pixels);

  int copyTo(Image* target) const;
  int copyTo(korvImage* target) const;
  // Mean absolute difference in percent of the full scale.
  int compare(korvImage* other, float* difference) const;
  int correctGamma(int contrast, int brightness, float gamma);

  int downscale(int maxSize, float* scale);
  int downscaleTo(Image* target, int maxSize, float* scale) const;
  int downscaleTo(korvImage* target, int maxSize, float* scale) const;
  int crop(int x, int y, int width, int height, Image* target) const;
  int crop(int x, int y, int width, int height, korvImage* target) const;
  bool checkAlignedAndInBoxBounds(const Rectangle* rectangle) const;
  int extractRoiWithColor(const Rectangle* rectangle, int c0, int c1, int c2, Image* target) const;
  int extractRoiWithColor(const Rectangle* rectangle, int c0, int c1, int c2,
                          korvImage* target) const;
  int extractRoiWithColor(korvImageRectangle* rectangle, int c0, int c1, int c2,
                          Image* target) const;
  int extractRoiWithColor(korvImageRectangle* rectangle, int c0, int c1, int c2,
                          korvImage* target) const;
  int extractRoi(const Rectangle* rectangle, Image* target) const;
  int extractRoi(const Rectangle* rectangle, korvImage* target) const;
  int extractRoi(korvImageRectangle* rectangle, Image* target) const;
  int extractRoi(korvImageRectangle* rectangle, korvImage* target) const;
  int flip(bool horizontal, bool vertical);
  int flipTo(bool horizontal, bool vertical, Image* target) const;
  int flipTo(bool horizontal, bool vertical, korvImage* target) const;
  // A width or height of 0 keeps the aspect ratio.
  int resize(int width, int height);
  int resizeTo(int width, int height, Image* target) const;
  int resizeTo(int width, int height, korvImage* target) const;
  // Counter-clockwise quarter turns: 0, 90, 180 or 270.
  int rotate(int angle);
  int rotateTo(int angle, Image* target) const;
  int rotateTo(int angle, korvImage* target) const;
  int pad(int top, int left, int bottom, int right, int red, int green, int blue);
  int transpose();

  int toRawBuffer(PixelFormat format, ImageBuffer* buffer) const;
  int toRawBuffer(PixelFormat format, korvImageBuffer* buffer) const;
  int toBufferObject(ImageFormat format, float quality, ImageBuffer* buffer) const;
  int toBufferObject(ImageFormat format, float quality, korvImageBuffer* buffer) const;
  int toBuffer(ImageFormat format, float quality, unsigned char* destination, int* size) const;
  int toFile(const char* path, float quality) const;

  static std::string getExtensionFromPath(const std::string& path);
  static std::string easyToLower(std::string text);
  static int truncate(float value, int low, int high);

 private:
  cv::Mat& mat() { return *this; }
  const cv::Mat& mat() const { return *this; }
  // Stores a finished matrix and the pixel format that labels it.
  void store(const cv::Mat& pixels, int format);

  int pixelFormat_ = PixelFormatNone;
};

}  // namespace korvImageCpp
