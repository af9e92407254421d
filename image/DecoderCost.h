// What a picture's decoder will certainly allocate and do, counted from the header and the
// marker segments or attributes after it, the way that decoder works. Each count is one the
// decoder cannot get below on a picture it decodes, so that a count above a budget refuses only
// what would certainly pass the reader's ceilings (PictureSize.h):
//
// - JPEG 2000 (OpenJPEG, called by OpenCV without reduce factor, decode area or component
//   selection): every component at full size as 32-bit samples; a palette mapped by a 'cmap'
//   box expanded to one 32-bit plane per mapped channel; and, for the largest tile, a precinct
//   and two tag trees for every precinct of every band, a code-block with its segment slots for
//   every code-block, whatever the codestream then holds. Precinct and code-block sizes come
//   from the COD and COC markers of the main header and of each tile's tile-part headers, the
//   cheapest of those that may apply. The precincts and code-blocks are set up again for every
//   tile: their sum over the tiles is the work, and so are the palette planes, twice over for
//   the time they take.
// - JPEG (libjpeg): the scans, counted by walking the marker segments and skipping the entropy
//   coded data; each walks every block of the components it names. A progressive picture, or
//   one whose first scan leaves out a component, keeps its coefficients for the whole picture,
//   128 bytes a block.
// - OpenEXR: the channel list gives the bytes of a pixel in the file. OpenEXR decompresses every
//   channel of a line block or tile whatever OpenCV asks for, and reads the offset of every
//   chunk first. Multi-part and deep files are not measured.
// - A picture with transparency (PNG, WebP): decoded with its four channels, which the grey
//   picture is composited from.
// - Every format: the picture OpenCV makes, one 8-bit channel.
#pragma once

#include <cstddef>

#include "image/PictureSize.h"

namespace korvImageCpp {

// Fills the decoder fields of a header whose size was read (readPictureHeader). False when what
// the decoder will cost cannot be read from the bytes.
bool measureDecoder(const unsigned char* data, size_t size, PictureHeader& header);

}  // namespace korvImageCpp
