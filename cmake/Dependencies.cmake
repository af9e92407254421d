# Every third-party library comes from Debian packages (see scripts/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# xmlsec1's defines change its ABI, so its flags must come from pkg-config.
pkg_check_modules(XMLSEC REQUIRED IMPORTED_TARGET xmlsec1-openssl)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
# Manifest patterns are matched in linear time and bounded memory.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# Debian ships OpenCV's CMake package only with the large libopencv-dev meta-package;
# the three modules we use are found directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
set(OPENCV_LIBS "")
foreach(m core imgcodecs imgproc)
  find_library(OPENCV_${m}_LIB opencv_${m} REQUIRED)
  list(APPEND OPENCV_LIBS ${OPENCV_${m}_LIB})
endforeach()
add_library(korv_opencv INTERFACE)
target_include_directories(korv_opencv INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(korv_opencv INTERFACE ${OPENCV_LIBS})

set(KORV_DEPENDENCIES
  PkgConfig::XMLSEC PkgConfig::LIBXML2 PkgConfig::JSONCPP PkgConfig::RE2
  OpenSSL::SSL OpenSSL::Crypto CURL::libcurl ZLIB::ZLIB Threads::Threads)
# Only the picture reader and the decoding code's own builds link these.
set(KORV_IMAGE_DEPENDENCIES PkgConfig::ZXING korv_opencv)
