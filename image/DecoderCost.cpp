#include "image/DecoderCost.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/PictureBytes.h"

namespace korvImageCpp {

namespace {

using namespace picturebytes;

// Estimates stop growing here: far above every budget, far below overflow.
constexpr int64_t kCap = int64_t(1) << 60;

int64_t add(int64_t a, int64_t b) { return std::min(a + b, kCap); }
int64_t times(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kCap / b ? kCap : std::min(a * b, kCap);
}
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
// As OpenJPEG computes them, on 64-bit signed values.
int64_t ceilDivPow2(int64_t a, int e) { return (a + (int64_t(1) << e) - 1) >> e; }
int64_t floorDivPow2(int64_t a, int e) { return a >> e; }

// The picture OpenCV makes from the decoded samples: one 8-bit channel at the least, as the
// barcode reading asks for.
int64_t pictureBytes(const PictureHeader& h) { return times(h.width, h.height); }

// The largest of the parts of an estimate names what the memory holds.
struct Estimate {
  int64_t bytes = 0;
  int64_t largest = -1;
  const char* use = nullptr;

  void add(int64_t part, const char* what) {
    bytes = korvImageCpp::add(bytes, part);
    if (part > largest) {
      largest = part;
      use = what;
    }
  }
  void into(PictureHeader& h) const {
    h.decoderBytes = bytes;
    h.decoderUse = use;
  }
};

// ---- JPEG 2000 ---------------------------------------------------------------------------------

// What OpenJPEG allocates for the tile it decodes, before it reads a packet: for every precinct
// of every band the precinct, its two tag trees and the blocks' array; for every code-block its
// state, ten segment slots and its leaves in the two tag trees. Measured under a data ceiling
// (the least ceiling a picture of one-pixel precincts, and one of 4 x 4 code-blocks, decodes
// under): about 172 and 400 bytes; counted a little below.
constexpr int64_t kPrecinctBytes = 160;
constexpr int64_t kCodeBlockBytes = 384;
constexpr int kMaxResolutions = 33;  // OpenJPEG's limit: 32 decomposition levels
// Filling the palette planes and handing them to OpenCV is slower, for their size, than setting
// up precincts and code-blocks: 150 against 350 MB a second, measured.
constexpr int64_t kPaletteWorkFactor = 2;

// The coding style of a COD or COC marker: resolutions, code-block and precinct exponents.
struct CodingStyle {
  int resolutions = 6;
  int blockWidth = 6;
  int blockHeight = 6;
  unsigned char precinctWidth[kMaxResolutions];
  unsigned char precinctHeight[kMaxResolutions];

  CodingStyle() {
    std::memset(precinctWidth, 15, sizeof precinctWidth);
    std::memset(precinctHeight, 15, sizeof precinctHeight);
  }
};

// SPcod or SPcoc at `at`, the segment ending at end, read as OpenJPEG reads it; false where
// OpenJPEG refuses it (too many levels, code-blocks above 2^10 or 2^12 samples, a precinct
// exponent of 0 above resolution 0, the segment too short).
bool readCodingStyle(const Bytes& b, size_t at, size_t end, bool precincts, CodingStyle& s) {
  const Bytes segment{b.data, end};
  bool ok = true;
  s = CodingStyle();
  s.resolutions = static_cast<int>(segment.get(at, 1, true, ok)) + 1;
  s.blockWidth = static_cast<int>(segment.get(at + 1, 1, true, ok)) + 2;
  s.blockHeight = static_cast<int>(segment.get(at + 2, 1, true, ok)) + 2;
  if (!ok || !segment.has(at, 5) || s.resolutions > kMaxResolutions || s.blockWidth > 10 || s.blockHeight > 10 ||
      s.blockWidth + s.blockHeight > 12)
    return false;
  if (!precincts) return true;
  for (int r = 0; r < s.resolutions; ++r) {
    const uint64_t value = segment.get(at + 5 + static_cast<size_t>(r), 1, true, ok);
    s.precinctWidth[r] = static_cast<unsigned char>(value & 0xF);
    s.precinctHeight[r] = static_cast<unsigned char>(value >> 4);
    if (!ok || (r > 0 && (s.precinctWidth[r] == 0 || s.precinctHeight[r] == 0))) return false;
  }
  return true;
}

// The reference grid and components of SIZ.
struct Grid {
  int64_t width = 0, height = 0, left = 0, top = 0;
  int64_t tileWidth = 0, tileHeight = 0, tileLeft = 0, tileTop = 0;
  int64_t across = 0, down = 0;
  size_t components = 0;
  size_t firstComponent = 0;  // where the components' depth and subsampling start
  int64_t dx(const Bytes& b, size_t c) const { return std::max<int64_t>(b.data[firstComponent + 3 * c + 1], 1); }
  int64_t dy(const Bytes& b, size_t c) const { return std::max<int64_t>(b.data[firstComponent + 3 * c + 2], 1); }
};

bool readGrid(const Bytes& b, size_t soc, Grid& g) {
  bool ok = true;
  const uint64_t length = b.get(soc + 4, 2, true, ok);
  const size_t at = soc + 6;
  g.width = static_cast<int64_t>(b.get(at + 2, 4, true, ok));
  g.height = static_cast<int64_t>(b.get(at + 6, 4, true, ok));
  g.left = static_cast<int64_t>(b.get(at + 10, 4, true, ok));
  g.top = static_cast<int64_t>(b.get(at + 14, 4, true, ok));
  g.tileWidth = static_cast<int64_t>(b.get(at + 18, 4, true, ok));
  g.tileHeight = static_cast<int64_t>(b.get(at + 22, 4, true, ok));
  g.tileLeft = static_cast<int64_t>(b.get(at + 26, 4, true, ok));
  g.tileTop = static_cast<int64_t>(b.get(at + 30, 4, true, ok));
  g.components = static_cast<size_t>(b.get(at + 34, 2, true, ok));
  g.firstComponent = at + 36;
  if (!ok || g.tileWidth == 0 || g.tileHeight == 0 || !b.has(soc + 4, length) ||
      length < 38 + 3 * static_cast<uint64_t>(g.components))
    return false;
  g.across = ceilDiv(g.width - g.tileLeft, g.tileWidth);
  g.down = ceilDiv(g.height - g.tileTop, g.tileHeight);
  return true;
}

// Where a COD or COC marker segment lies, and what it applies to: slot 0 is the main header,
// slot t + 1 the tile-part headers of tile t; component kAllComponents is a COD.
struct StyleMarker {
  uint32_t slot;
  uint16_t component;
  uint32_t at;  // the marker's first byte
};
constexpr uint16_t kAllComponents = 0xFFFF;

bool operator<(const StyleMarker& a, const StyleMarker& b) {
  return a.slot != b.slot ? a.slot < b.slot : a.component < b.component;
}

// The coding style a COD or COC marker segment at `at` holds.
bool readStyleMarker(const Bytes& b, const Grid& g, size_t at, uint16_t& component, CodingStyle& style) {
  bool ok = true;
  const size_t end = at + 2 + static_cast<size_t>(b.get(at + 2, 2, true, ok));
  size_t field = at + 4;
  if (b.data[at + 1] == 0x52) {
    component = kAllComponents;
    const bool precincts = (b.get(field, 1, true, ok) & 1) != 0;
    return ok && readCodingStyle(b, field + 5, end, precincts, style);
  }
  const int indexBytes = g.components < 257 ? 1 : 2;
  const uint64_t index = b.get(field, indexBytes, true, ok);
  field += static_cast<size_t>(indexBytes);
  const bool precincts = (b.get(field, 1, true, ok) & 1) != 0;
  if (!ok || index >= g.components) return false;
  component = static_cast<uint16_t>(index);
  return readCodingStyle(b, field + 1, end, precincts, style);
}

// Walks the main header and the tile-parts as OpenJPEG does, segment by segment (skipping those
// the estimate does not need by their length) and tile-part by tile-part (by the length SOT
// gives), handing each COD and COC marker to found. False when a segment runs past the bytes, a
// style marker is one OpenJPEG refuses, or the walk does not land on a marker where one must be.
// A codestream that ends between segments, in a tile-part header or in a tile-part's data ends
// the walk: OpenJPEG decodes no more than what came before.
template <class Found>
bool walkCodestream(const Bytes& b, size_t soc, const Grid& g, Found&& found) {
  const auto segment = [&](size_t at, uint32_t slot, uint64_t& length) {
    bool ok = true;
    length = b.get(at + 2, 2, true, ok);
    if (!ok || length < 2 || !b.has(at + 2, length)) return false;
    const unsigned marker = b.data[at + 1];
    if (marker != 0x52 && marker != 0x53) return true;
    uint16_t component = 0;
    CodingStyle style;
    return readStyleMarker(b, g, at, component, style) && found(StyleMarker{slot, component, static_cast<uint32_t>(at)});
  };
  bool ok = true;
  size_t at = soc + 4 + static_cast<size_t>(b.get(soc + 4, 2, true, ok));
  for (;;) {  // main header
    if (!b.has(at, 2)) return true;
    if (b.data[at] != 0xFF) return false;
    if (b.data[at + 1] == 0xD9) return true;
    if (b.data[at + 1] == 0x90) break;
    uint64_t length = 0;
    if (!segment(at, 0, length)) return false;
    at += 2 + static_cast<size_t>(length);
  }
  for (;;) {  // at a SOT marker
    const uint64_t length = b.get(at + 2, 2, true, ok);
    const uint64_t tile = b.get(at + 4, 2, true, ok);
    const uint64_t partLength = b.get(at + 6, 4, true, ok);
    if (!ok || length != 10 || !b.has(at + 2, length) || tile >= static_cast<uint64_t>(g.across * g.down))
      return false;
    size_t header = at + 12;
    for (;;) {  // tile-part header, up to SOD
      if (!b.has(header, 2)) return true;
      if (b.data[header] != 0xFF) return false;
      if (b.data[header + 1] == 0x93) break;
      uint64_t segmentLength = 0;
      if (!segment(header, static_cast<uint32_t>(tile + 1), segmentLength)) return false;
      header += 2 + static_cast<size_t>(segmentLength);
    }
    if (partLength == 0) return true;  // the last tile-part, up to the end of the codestream
    if (partLength < header + 2 - at) return false;
    if (!b.has(at, partLength + 2)) return true;
    at += static_cast<size_t>(partLength);
    if (b.data[at] == 0xFF && b.data[at + 1] == 0xD9) return true;
    if (b.data[at] != 0xFF || b.data[at + 1] != 0x90) return false;
  }
}

// The precincts and code-blocks OpenJPEG sets up for one component of one tile, the component's
// part of the tile spanning [x0, x1) x [y0, y1): for each resolution its precincts in each band,
// and each band's code-blocks, whose exponents are the style's, bounded by the precinct's at
// resolution 0 and by the precinct's less one above it. Precincts and code-blocks share one
// grid, so a band holds the code-block cells it meets.
int64_t setUpBytes(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const CodingStyle& s) {
  int64_t bytes = 0;
  for (int r = 0; r < s.resolutions; ++r) {
    const int level = s.resolutions - 1 - r;
    const int64_t rx0 = ceilDivPow2(x0, level), rx1 = ceilDivPow2(x1, level);
    const int64_t ry0 = ceilDivPow2(y0, level), ry1 = ceilDivPow2(y1, level);
    const int pw = s.precinctWidth[r], ph = s.precinctHeight[r];
    const int64_t across = rx0 == rx1 ? 0 : ceilDivPow2(rx1, pw) - floorDivPow2(rx0, pw);
    const int64_t down = ry0 == ry1 ? 0 : ceilDivPow2(ry1, ph) - floorDivPow2(ry0, ph);
    const int bands = r == 0 ? 1 : 3;
    bytes = add(bytes, times(times(across, down), bands * kPrecinctBytes));
    const int cw = std::min(s.blockWidth, r == 0 ? pw : pw - 1);
    const int ch = std::min(s.blockHeight, r == 0 ? ph : ph - 1);
    for (int band = 1; band <= bands; ++band) {
      int64_t bx0 = rx0, bx1 = rx1, by0 = ry0, by1 = ry1;
      if (r > 0) {
        const int64_t xb = band & 1, yb = band >> 1;  // HL, LH, HH
        bx0 = ceilDivPow2(x0 - (xb << level), level + 1);
        bx1 = ceilDivPow2(x1 - (xb << level), level + 1);
        by0 = ceilDivPow2(y0 - (yb << level), level + 1);
        by1 = ceilDivPow2(y1 - (yb << level), level + 1);
      }
      if (bx0 >= bx1 || by0 >= by1) continue;
      const int64_t blocks = times(ceilDivPow2(bx1, cw) - floorDivPow2(bx0, cw),
                                   ceilDivPow2(by1, ch) - floorDivPow2(by0, ch));
      bytes = add(bytes, times(blocks, kCodeBlockBytes));
    }
  }
  return bytes;
}

// The palette planes OpenJPEG adds when a 'pclr' box comes with a 'cmap' box: one 32-bit plane
// of the first component's size per mapped channel; 0 without both.
uint64_t paletteChannels(const Bytes& file) {
  Box header, palette, map;
  if (!findBox(file, 12, file.size, "jp2h", header) || !findBox(file, header.content, header.end, "pclr", palette) ||
      !findBox(file, header.content, header.end, "cmap", map))
    return 0;
  return (map.end - map.content) / 4;
}

bool measureJpeg2000(const Bytes& file, PictureHeader& h) {
  Bytes b = file;
  size_t soc = 0;
  uint64_t mapped = 0;
  if (!file.matches(0, "\xFF\x4F\xFF\x51")) {
    Box codestream;
    if (!findBox(file, 12, file.size, "jp2c", codestream)) return false;
    b = Bytes{file.data, codestream.end};
    soc = codestream.content;
    mapped = paletteChannels(file);
  }
  Grid g;
  if (!readGrid(b, soc, g)) return false;

  // The COD and COC markers, counted, then kept in order of what they apply to; a second one for
  // the same tile (or the main header) and component is not one OpenJPEG reads the same way.
  size_t count = 0;
  if (!walkCodestream(b, soc, g, [&](const StyleMarker&) { return ++count, true; })) return false;
  std::vector<StyleMarker> markers;
  markers.reserve(count);
  walkCodestream(b, soc, g, [&](const StyleMarker& m) { return markers.push_back(m), true; });
  std::sort(markers.begin(), markers.end());
  for (size_t i = 1; i < markers.size(); ++i)
    if (!(markers[i - 1] < markers[i])) return false;

  // Whichever of the styles that may apply to a component of a tile costs least (the main
  // header's COD and the component's COC, the tile's COD and the component's COC): which of them
  // OpenJPEG takes depends on the order they come in.
  const auto styleCost = [&](uint32_t slot, uint16_t component, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                             int64_t& cost) {
    const StyleMarker key{slot, component, 0};
    const auto found = std::lower_bound(markers.begin(), markers.end(), key);
    if (found == markers.end() || key < *found) return false;
    uint16_t ignored = 0;
    CodingStyle style;
    readStyleMarker(b, g, found->at, ignored, style);
    cost = std::min(cost, setUpBytes(x0, y0, x1, y1, style));
    return true;
  };
  int64_t largestTileSetUp = 0, largestTileSamples = 0, setUpWork = 0;
  for (int64_t t = 0; t < g.across * g.down; ++t) {
    const int64_t p = t % g.across, q = t / g.across;
    const int64_t tx0 = std::max(g.tileLeft + p * g.tileWidth, g.left);
    const int64_t ty0 = std::max(g.tileTop + q * g.tileHeight, g.top);
    const int64_t tx1 = std::min(g.tileLeft + (p + 1) * g.tileWidth, g.width);
    const int64_t ty1 = std::min(g.tileTop + (q + 1) * g.tileHeight, g.height);
    int64_t setUp = 0, samples = 0;
    for (size_t c = 0; c < g.components; ++c) {
      const int64_t x0 = ceilDiv(tx0, g.dx(b, c)), x1 = ceilDiv(tx1, g.dx(b, c));
      const int64_t y0 = ceilDiv(ty0, g.dy(b, c)), y1 = ceilDiv(ty1, g.dy(b, c));
      int64_t cost = kCap;
      bool styled = false;
      const auto component = static_cast<uint16_t>(c);
      for (uint32_t slot : {0u, static_cast<uint32_t>(t + 1)})
        for (uint16_t which : {kAllComponents, component}) styled |= styleCost(slot, which, x0, y0, x1, y1, cost);
      if (!styled) cost = setUpBytes(x0, y0, x1, y1, CodingStyle());
      setUp = add(setUp, cost);
      samples = add(samples, times(4, times(x1 - x0, y1 - y0)));
    }
    largestTileSetUp = std::max(largestTileSetUp, setUp);
    largestTileSamples = std::max(largestTileSamples, samples);
    setUpWork = add(setUpWork, setUp);
  }

  int64_t samples = 0, firstComponent = 0;
  for (size_t c = 0; c < g.components; ++c) {
    const int64_t pixels = times(ceilDiv(g.width, g.dx(b, c)) - ceilDiv(g.left, g.dx(b, c)),
                                 ceilDiv(g.height, g.dy(b, c)) - ceilDiv(g.top, g.dy(b, c)));
    if (c == 0) firstComponent = pixels;
    samples = add(samples, times(4, pixels));
  }
  // One tile is decoded into the picture's own samples; several go through a tile's samples.
  if (g.across * g.down > 1) samples = add(samples, largestTileSamples);
  const int64_t palette = times(times(4, firstComponent), static_cast<int64_t>(mapped));
  Estimate e;
  e.add(add(samples, pictureBytes(h)), "32-bit samples");
  e.add(palette, "palette expanded to 32-bit planes");
  e.add(largestTileSetUp, "precincts and code-blocks");
  e.into(h);
  const int64_t paletteWork = times(kPaletteWorkFactor, palette);
  h.decoderWork = add(setUpWork, paletteWork);
  h.decoderWorkUse = paletteWork > setUpWork ? "of palette planes (twice their size, for the time they take)"
                                             : "of precincts and code-blocks set up over its tiles";
  return true;
}

// ---- JPEG --------------------------------------------------------------------------------------

// A scan costs libjpeg its set-up besides its blocks: 0.5 us, measured on scans of an 8 x 8
// picture, counted as the blocks walked in that time, so that a small picture cannot hold scans
// without end.
constexpr int64_t kScanSetUpBlocks = 64;

bool isRestart(unsigned marker) { return marker >= 0xD0 && marker <= 0xD7; }
bool isProgressive(unsigned marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// The components of a frame header at `at` (its length field): each one's identifier and its
// blocks of 8 x 8 samples, as libjpeg sizes a component (its samples rounded up to whole blocks,
// not yet to whole MCUs). None when libjpeg refuses the sampling factors.
struct JpegComponent {
  unsigned id;
  int64_t blocks;
};

std::vector<JpegComponent> frameComponents(const Bytes& b, size_t at, int64_t width, int64_t height) {
  bool ok = true;
  const auto count = static_cast<size_t>(b.get(at + 7, 1, true, ok));
  if (!ok || !b.has(at + 8, 3 * count)) return {};
  int64_t hMax = 1, vMax = 1;
  for (size_t i = 0; i < count; ++i) {
    const int sampling = b.data[at + 9 + 3 * i];
    if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 0xF) < 1 || (sampling & 0xF) > 4) return {};
    hMax = std::max<int64_t>(hMax, sampling >> 4);
    vMax = std::max<int64_t>(vMax, sampling & 0xF);
  }
  std::vector<JpegComponent> components;
  for (size_t i = 0; i < count; ++i) {
    const int64_t h = b.data[at + 9 + 3 * i] >> 4, v = b.data[at + 9 + 3 * i] & 0xF;
    components.push_back({b.data[at + 8 + 3 * i], ceilDiv(width * h, hMax * 8) * ceilDiv(height * v, vMax * 8)});
  }
  return components;
}

// The marker segments walked as libjpeg walks them (see readJpeg), on past the frame header: a
// scan header is followed by entropy-coded data up to the next marker other than RST0 to RST7.
// Each scan walks the blocks of the components it names. The walk ends where libjpeg stops
// reading: the end of the picture, the end of the bytes, a segment cut short, a second frame
// header or SOI.
bool measureJpeg(const Bytes& b, PictureHeader& h) {
  size_t at = 2;
  std::vector<JpegComponent> components;
  int64_t work = 0, scans = 0;
  bool frame = false, multiScan = false;
  for (;;) {
    while (at < b.size && b.data[at] != 0xFF) ++at;
    while (at < b.size && b.data[at] == 0xFF) ++at;
    if (at >= b.size) break;
    const unsigned marker = b.data[at++];
    if (marker == 0x00 || marker == 0x01 || isRestart(marker)) continue;
    if (marker == 0xD8 || marker == 0xD9) break;
    bool ok = true;
    const uint64_t length = b.get(at, 2, true, ok);
    if (!ok) break;
    const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      if (frame || !b.has(at, length)) break;
      frame = true;
      multiScan = isProgressive(marker);
      components = frameComponents(b, at, h.width, h.height);
    } else if (marker == 0xDA) {
      if (!frame || !b.has(at, length) || length < 3) break;
      // libjpeg keeps the coefficients of the whole picture when the first scan leaves out a
      // component, as it always does for a progressive one.
      const size_t named = b.data[at + 2];
      if (scans == 0 && named < components.size()) multiScan = true;
      ++scans;
      work = add(work, kScanSetUpBlocks);
      for (size_t i = 0; i < named && b.has(at + 3 + 2 * i, 1); ++i)
        for (const JpegComponent& c : components)
          if (c.id == b.data[at + 3 + 2 * i]) work = add(work, c.blocks);
      at += static_cast<size_t>(length);
      while (at + 1 < b.size &&
             !(b.data[at] == 0xFF && b.data[at + 1] != 0x00 && !isRestart(b.data[at + 1])))
        ++at;
      continue;
    }
    at += static_cast<size_t>(std::max<uint64_t>(length, 2));
  }
  int64_t blocks = 0;
  for (const JpegComponent& c : components) blocks = add(blocks, c.blocks);
  h.scans = scans;
  h.blocks = blocks;
  h.decoderWork = work;
  Estimate e;
  e.add(multiScan ? times(128, blocks) : 0, "coefficients of the whole picture");
  e.add(pictureBytes(h), "decoded picture");
  e.into(h);
  return true;
}

// ---- OpenEXR -----------------------------------------------------------------------------------

// Scan lines OpenEXR decompresses at once for each compression (NONE, RLE, ZIPS, ZIP, PIZ,
// PXR24, B44, B44A, DWAA, DWAB); the largest for a value it does not know.
int64_t linesPerBlock(uint64_t compression) {
  constexpr int64_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  return compression < sizeof kLines / sizeof kLines[0] ? kLines[compression] : 256;
}

// Tiles over a size at every level a level mode keeps (ONE_LEVEL, MIPMAP, RIPMAP): levels
// halve the size, rounded up, down to one.
int64_t tilesAcross(int64_t size, int64_t tile, int level) {
  return ceilDiv(std::max<int64_t>(ceilDivPow2(size, level), 1), tile);
}
int64_t chunkCount(int64_t width, int64_t height, int64_t tileWidth, int64_t tileHeight, unsigned mode) {
  if (mode == 0) return times(tilesAcross(width, tileWidth, 0), tilesAcross(height, tileHeight, 0));
  int64_t across = 0, down = 0, levels = 0;
  for (int level = 0; level < 33; ++level) {
    const int64_t x = tilesAcross(width, tileWidth, level), y = tilesAcross(height, tileHeight, level);
    across = add(across, x);
    down = add(down, y);
    levels = add(levels, times(x, y));
  }
  return mode == 1 ? levels : times(across, down);
}

// The attributes after the magic number and version, up to the empty name that ends the header.
bool measureOpenExr(const Bytes& b, PictureHeader& h) {
  bool ok = true;
  const uint64_t version = b.get(4, 4, false, ok);
  if (!ok || (version & 0x1800) != 0) return false;  // deep data, several parts
  const size_t maxName = (version & 0x400) ? 255 : 31;
  const bool tiled = (version & 0x200) != 0;
  int64_t pixelBytes = 0, tileWidth = 0, tileHeight = 0;
  uint64_t compression = 0;
  unsigned mode = 0;
  size_t at = 8;
  for (;;) {
    size_t name = 0, nameLength = 0, type = 0, typeLength = 0;
    if (!readName(b, at, maxName, name, nameLength)) return false;
    if (nameLength == 0) break;
    if (!readName(b, at, maxName, type, typeLength)) return false;
    const uint64_t valueSize = b.get(at, 4, false, ok);
    at += 4;
    if (!ok || valueSize > 0x7FFFFFFF || !b.has(at, valueSize)) return false;
    const size_t end = at + static_cast<size_t>(valueSize);
    const auto is = [&](const char* text, size_t begin, size_t length) {
      return length == std::strlen(text) && b.matches(begin, text, length);
    };
    if (is("channels", name, nameLength) && is("chlist", type, typeLength)) {
      const Bytes list{b.data, end};
      size_t channel = at;
      for (;;) {
        size_t channelName = 0, channelNameLength = 0;
        if (!readName(list, channel, maxName, channelName, channelNameLength)) return false;
        if (channelNameLength == 0) break;
        const uint64_t pixelType = list.get(channel, 4, false, ok);
        if (!ok || !list.has(channel, 16) || pixelType > 2) return false;
        pixelBytes += pixelType == 1 ? 2 : 4;  // HALF; UINT and FLOAT
        channel += 16;
      }
    } else if (is("compression", name, nameLength) && valueSize >= 1) {
      compression = b.data[at];
    } else if (is("tiles", name, nameLength) && valueSize >= 9) {
      tileWidth = static_cast<int64_t>(b.get(at, 4, false, ok));
      tileHeight = static_cast<int64_t>(b.get(at + 4, 4, false, ok));
      mode = b.data[at + 8] & 0xF;
    }
    at = end;
  }
  if (tiled && (tileWidth == 0 || tileHeight == 0 || mode > 2)) return false;
  // Every channel of a block decompressed at once, the offset of every chunk (8 bytes each) read
  // first. Decompression is not counted as work: its speed varies too much with the compression
  // to say what certainly passes the CPU ceiling, which bounds it.
  const int64_t block = tiled ? times(times(tileWidth, tileHeight), pixelBytes)
                              : times(times(linesPerBlock(compression), h.width), pixelBytes);
  const int64_t chunks = tiled ? chunkCount(h.width, h.height, tileWidth, tileHeight, mode)
                               : ceilDiv(h.height, linesPerBlock(compression));
  Estimate e;
  e.add(block, tiled ? "tiles of every channel" : "line blocks of every channel");
  e.add(times(8, chunks), "chunk offsets");
  e.add(pictureBytes(h), "decoded picture");
  e.into(h);
  return true;
}

}  // namespace

bool measureDecoder(const unsigned char* data, size_t size, PictureHeader& header) {
  const Bytes bytes{data, size};
  const char* format = header.format;
  if (!format) return true;
  if (std::strcmp(format, "JPEG 2000") == 0) return measureJpeg2000(bytes, header);
  if (std::strcmp(format, "JPEG") == 0) return measureJpeg(bytes, header);
  if (std::strcmp(format, "OpenEXR") == 0) return measureOpenExr(bytes, header);
  if (header.alphaPixelBytes > 0) {
    Estimate e;
    e.add(times(times(header.width, header.height), header.alphaPixelBytes), "channels kept to composite over white");
    e.add(pictureBytes(header), "decoded picture");
    e.into(header);
  }
  return true;
}

}  // namespace korvImageCpp
