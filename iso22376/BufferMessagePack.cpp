/*
 * Wraps CWPack pack and unpack contexts over one span, which is either caller bytes or the owned
 * store. It also turns a whole payload into flat items and then into a tree of MessagePackItem.
 * setSpan re-initialises both contexts together, so init, init_msgpack, load and resize rewind
 * reading and writing to the start, while reset rewinds without changing the span. Running off the
 * span calls the static handlers, which count in errors and throw std::out_of_range out of the
 * write_* or read_* call, whereas parse and convert catch exceptions and return codes. survey
 * predicts parse's and convert's results without building anything.
 */
#include "iso22376/BufferMessagePack.h"

#include "iso22376/StatusCodes.h"

#include <cstring>
#include <limits>
#include <stdexcept>

using Iso22376::Status::DecodingFailed;
using Iso22376::Status::InvalidParameter;

// Moves the subtree into a work list and dismantles it from the back. Each popped item hands its
// elements to the list before it is destroyed, so it dies holding only emptied elements and no
// destructor recurses more than one step.
MessagePackItem::~MessagePackItem() {
  if (items.empty()) return;
  std::vector<MessagePackItem> pending = std::move(items);
  while (!pending.empty()) {
    MessagePackItem last = std::move(pending.back());
    pending.pop_back();
    for (MessagePackItem& element : last.items) pending.push_back(std::move(element));
    // Only emptied shells are left in last.items now.
  }
}

namespace {

// String, binary and extension items point at payload bytes in the span. Timestamps are excluded,
// so get_blob_size and get_blob_data give 0 and null for them.
bool carriesData(int type) {
  return type == CW_STR || type == CW_BIN ||
         (type >= CW_MIN_RESERVED_EXT && type <= CW_MAX_USER_EXT && type != CW_TIMESTAMP);
}

// Appends the item at index next, with the elements of an array, and moves next past them.
bool nest(const std::vector<cwpack_item>& items, size_t& next, std::vector<MessagePackItem>& into,
          int depth) {
  // An array's count is checked against the items left, but its nested arrays use up more.
  if (next >= items.size()) return false;
  const cwpack_item& flat = items[next++];
  // A map fails the whole conversion, and its pairs are never nested.
  if (flat.type == CW_MAP) return false;
  into.emplace_back(flat);
  if (flat.type != CW_ARRAY) return true;
  // Arrays at depths 0 to 63 nest and deeper ones fail, the same depth survey counts with its open
  // list.
  if (depth >= BufferMessagePack::maxNesting_) return false;
  const uint64_t count = flat.as.count;
  // next never exceeds items.size() here, so the subtraction cannot wrap. For [ARRAY 2, 1, 2],
  // next is 1, two items remain, and count 2 passes.
  if (count > items.size() - next) return false;
  std::vector<MessagePackItem>& elements = into.back().items;
  // elements refers to the vector inside into's last item. Recursion appends only to that vector,
  // never to into, so the reference stays valid, and the reserve is bounded by the check above.
  elements.reserve(static_cast<size_t>(count));
  for (uint64_t k = 0; k < count; ++k)
    if (!nest(items, next, elements, depth + 1)) return false;
  return true;
}

// UTF-16LE code units of a wide text; values outside Unicode become U+FFFD.
std::string utf16le(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  // Each 16-bit unit goes out low byte first.
  auto unit = [&bytes](uint32_t u) {
    bytes.push_back(static_cast<char>(u & 0xff));
    bytes.push_back(static_cast<char>(u >> 8));
  };
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0x10ffff) c = 0xfffd;
    // Example U+1F600: subtracting 0x10000 leaves 0xF600, which gives the units D83D and DE00, so
    // the bytes are 3D D8 00 DE.
    if (c > 0xffff) {
      c -= 0x10000;
      unit(0xd800 | (c >> 10));
      unit(0xdc00 | (c & 0x3ff));
    } else {
      unit(c);
    }
  }
  return bytes;
}

}  // namespace

BufferMessagePack::BufferMessagePack() = default;

BufferMessagePack::BufferMessagePack(unsigned char* data, int length) { init(data, length); }

// A negative length gives an empty store, and the store starts zero-filled.
BufferMessagePack::BufferMessagePack(int length) : store(length > 0 ? length : 0, 0) {
  setSpan(store.data(), store.size());
}

BufferMessagePack::~BufferMessagePack() = default;

// A null pointer gets length 0, so neither context touches it. owner lets the static handlers find
// this object.
void BufferMessagePack::setSpan(unsigned char* data, unsigned long length) {
  if (!data) length = 0;
  cw_pack_context_init(&packCtx, data, length, onOverflow);
  packCtx.owner = this;
  cw_unpack_context_init(&unpackCtx, data, length, onUnderflow);
  unpackCtx.owner = this;
}

void BufferMessagePack::init(unsigned char* data, int length) {
  // Clears the error count, which init_msgpack leaves as it is.
  errors = 0;
  setSpan(data, length > 0 ? length : 0);
}

void BufferMessagePack::init_msgpack(unsigned char* data, unsigned length) { setSpan(data, length); }

// null data or a length of 0 or less leaves an empty store. The error count is cleared and both
// contexts rewind.
void BufferMessagePack::load(unsigned char* data, int length) {
  // Copied through a fresh vector: data may lie inside the current store.
  std::vector<unsigned char> copy;
  if (data && length > 0) copy.assign(data, data + length);
  store.swap(copy);
  errors = 0;
  setSpan(store.data(), store.size());
}

// Keeps bytes up to length and pads with zeros. Both contexts are re-pointed because the store may
// have moved, which also rewinds them.
void BufferMessagePack::resize(unsigned length) {
  store.resize(length, 0);
  setSpan(store.data(), store.size());
}

// Rewinds both contexts and clears their codes and the last item, but leaves the span and error
// count as they were.
void BufferMessagePack::reset() {
  packCtx.current = packCtx.start;
  packCtx.return_code = CW_OK;
  unpackCtx.current = unpackCtx.start;
  unpackCtx.return_code = CW_OK;
  unpackCtx.item = cwpack_item{};
}

// Never returns normally: the error is counted first, then the exception leaves the reading call.
int BufferMessagePack::onUnderflow(cw_unpack_context* ctx, unsigned long) {
  ++static_cast<BufferMessagePack*>(ctx->owner)->errors;
  throw std::out_of_range("buffer unpack underflow");
}

// Counts the error, then throws, so a write that does not fit leaves through the exception and not
// through a return code.
int BufferMessagePack::onOverflow(cw_pack_context* ctx, unsigned long) {
  ++static_cast<BufferMessagePack*>(ctx->owner)->errors;
  throw std::out_of_range("buffer pack overflow");
}

int BufferMessagePack::write_nil() { return cw_pack_nil(&packCtx); }

int BufferMessagePack::write_bool(bool value) { return cw_pack_boolean(&packCtx, value); }

int BufferMessagePack::write_int(int value) { return cw_pack_signed(&packCtx, value); }

int BufferMessagePack::write_int(long value) { return cw_pack_signed(&packCtx, value); }

int BufferMessagePack::write_uint32(unsigned value) { return cw_pack_unsigned(&packCtx, value); }

int BufferMessagePack::write_uint64(unsigned long value) { return cw_pack_unsigned(&packCtx, value); }

int BufferMessagePack::write_float(float value) { return cw_pack_float(&packCtx, value); }

// null text and lengths beyond CWPack's 32-bit string length get InvalidParameter, and nothing is
// packed.
int BufferMessagePack::writeText(const char* text, size_t length) {
  if (!text || length > std::numeric_limits<uint32_t>::max()) return InvalidParameter;
  return cw_pack_str(&packCtx, text, static_cast<uint32_t>(length));
}

// A null pointer reaches writeText with length 0 and is refused there.
int BufferMessagePack::write_string(const char* text) {
  return writeText(text, text ? std::strlen(text) : 0);
}

int BufferMessagePack::write_string(std::string& text) { return writeText(text.data(), text.size()); }

int BufferMessagePack::write_string(std::wstring& text) {
  // The UTF-16LE bytes are packed as a MessagePack string, not as binary.
  const std::string bytes = utf16le(text);
  return writeText(bytes.data(), bytes.size());
}

int BufferMessagePack::write_binary(std::vector<unsigned char>& data) {
  if (data.size() > std::numeric_limits<uint32_t>::max()) return InvalidParameter;
  return cw_pack_bin(&packCtx, data.data(), static_cast<uint32_t>(data.size()));
}

int BufferMessagePack::write_binary(const unsigned char* data, unsigned length) {
  return cw_pack_bin(&packCtx, data, length);
}

// On success the context has already moved past the reserved bytes, so they start at current minus
// length. Otherwise *data stays null, and either way the context's code is returned.
int BufferMessagePack::bin_reserve_size(unsigned length, unsigned char** data) {
  if (!data) return InvalidParameter;
  *data = nullptr;
  if (cw_pack_bin_reserve_size(&packCtx, length) == CW_OK) *data = packCtx.current - length;
  return packCtx.return_code;
}

int BufferMessagePack::ext_reserve_size(signed char type, unsigned length, unsigned char** data) {
  if (!data) return InvalidParameter;
  return cw_pack_ext_reserve(&packCtx, type, length, data);
}

// A negative count is refused, not cast to a huge unsigned size.
int BufferMessagePack::set_array_size(int count) {
  if (count < 0) return InvalidParameter;
  return cw_pack_array_size(&packCtx, static_cast<uint32_t>(count));
}

int BufferMessagePack::set_map_size(int count) {
  if (count < 0) return InvalidParameter;
  return cw_pack_map_size(&packCtx, static_cast<uint32_t>(count));
}

int BufferMessagePack::add_end_marker() { return cw_pack_add_end_marker(&packCtx); }

int BufferMessagePack::add_padding(unsigned char byte) { return cw_pack_add_padding(&packCtx, byte); }

// Any reader code, end of data included, becomes -1, and the code itself stays in
// unpackCtx.return_code.
int BufferMessagePack::skip() {
  cw_unpack_next(&unpackCtx);
  return unpackCtx.return_code != CW_OK ? -1 : 0;
}

int BufferMessagePack::read_type() {
  cw_unpack_next(&unpackCtx);
  return unpackCtx.return_code != CW_OK ? -1 : unpackCtx.item.type;
}

// The item is consumed even when its type is refused, so after DecodingFailed the reader stands
// past it.
int BufferMessagePack::readTyped(int type, int otherType) {
  const int read = read_type();
  if (read == -1) return -1;
  return read == type || read == otherType ? 0 : DecodingFailed;
}

// Reads through read_int64 and stores only on success.
int BufferMessagePack::read_int(int* value) {
  long wide;
  if (!value) return InvalidParameter;
  const int rc = read_int64(&wide);
  if (rc == 0) *value = static_cast<int>(wide);
  return rc;
}

int BufferMessagePack::read_int64(long* value) {
  if (!value) return InvalidParameter;
  const int rc = readTyped(CW_POSITIVE_INTEGER, CW_NEGATIVE_INTEGER);
  if (rc != 0) return rc;
  const cwpack_item& item = unpackCtx.item;
  *value = item.type == CW_POSITIVE_INTEGER ? static_cast<long>(item.as.u64) : item.as.i64;
  return 0;
}

int BufferMessagePack::read_uint(unsigned* value) {
  unsigned long wide;
  if (!value) return InvalidParameter;
  const int rc = read_uint64(&wide);
  if (rc == 0) *value = static_cast<unsigned>(wide);
  return rc;
}

int BufferMessagePack::read_uint64(unsigned long* value) {
  if (!value) return InvalidParameter;
  const int rc = readTyped(CW_POSITIVE_INTEGER);
  if (rc == 0) *value = unpackCtx.item.as.u64;
  return rc;
}

int BufferMessagePack::read_float(float* value) {
  if (!value) return InvalidParameter;
  const int rc = readTyped(CW_FLOAT);
  if (rc == 0) *value = unpackCtx.item.as.real;
  return rc;
}

// The bytes are copied from the span, and a failed read leaves text unchanged.
int BufferMessagePack::read_string(std::string& text) {
  const int rc = readTyped(CW_STR);
  if (rc == 0) text.assign(static_cast<const char*>(unpackCtx.item.as.start), unpackCtx.item.length);
  return rc;
}

// Reports the count of the item read last, which is pairs for a map, so it belongs after
// read_type. Other types give 0.
unsigned BufferMessagePack::read_array_size() const {
  const cwpack_item& item = unpackCtx.item;
  return item.type == CW_ARRAY || item.type == CW_MAP ? static_cast<unsigned>(item.as.count) : 0;
}

unsigned BufferMessagePack::get_blob_size() const {
  return carriesData(unpackCtx.item.type) ? unpackCtx.item.length : 0;
}

const void* BufferMessagePack::get_blob_data() const {
  return carriesData(unpackCtx.item.type) ? unpackCtx.item.as.start : nullptr;
}

// Any std::exception raised while parsing becomes CW_INTERRUPTED.
int BufferMessagePack::parse(std::vector<cwpack_item>& items, const unsigned char* data, int length) {
  try {
    return cw_simple_parser(items, data, length);
  } catch (const std::exception&) {
    return CW_INTERRUPTED;
  }
}

// On success the roots are appended after what tree already holds. The item count is first checked
// to fit the int result.
int BufferMessagePack::convert(std::vector<cwpack_item>& items, std::vector<MessagePackItem>& tree) {
  if (items.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return -1;
  // Built aside, so that a failure leaves the caller's tree as it was.
  try {
    std::vector<MessagePackItem> built;
    size_t next = 0;
    // Each call consumes one top-level value with all its elements, so consecutive top-level
    // values become consecutive roots.
    while (next < items.size())
      if (!nest(items, next, built, 0)) return -1;
    tree.reserve(tree.size() + built.size());
    for (MessagePackItem& item : built) tree.push_back(std::move(item));
  } catch (const std::exception&) {
    return -1;
  }
  return static_cast<int>(items.size());
}

BufferMessagePack::Shape BufferMessagePack::survey(const unsigned char* data, int length) {
  Shape shape;
  if (length < 0 || (!data && length > 0)) {
    shape.parsed = InvalidParameter;
    return shape;
  }
  cw_unpack_context ctx;
  // No underflow handler is given, so running out of bytes ends the loop through the return code
  // and not through an exception.
  cw_unpack_context_init(&ctx, data, static_cast<unsigned long>(length), nullptr);
  // Elements still to come in each open array, innermost last; its size is the depth of the
  // next item, as convert counts it.
  std::vector<uint64_t> open;
  for (cw_unpack_next(&ctx); ctx.return_code == CW_OK; cw_unpack_next(&ctx)) {
    // Each element takes at least one byte, each map pair two: a count the bytes left cannot
    // hold is data cut short, whatever the nesting, and nothing is ever built for it.
    if (ctx.item.type == CW_ARRAY || ctx.item.type == CW_MAP) {
      // A map of 3 pairs needs at least 6 bytes. An array header announcing 1000 elements with 10
      // bytes left ends the survey at once with CW_CUT_SHORT.
      const uint64_t least = ctx.item.type == CW_MAP ? 2 * ctx.item.as.count : ctx.item.as.count;
      if (least > static_cast<uint64_t>(ctx.end - ctx.current)) {
        shape.parsed = CW_CUT_SHORT;
        return shape;
      }
    }
    // Once convertible is false, topLevel stops counting too, so it only holds for spans that stay
    // convertible.
    if (!shape.convertible) continue;  // read on for the counts and parse's result only
    const size_t depth = open.size();
    // A top-level item adds a root, and any other item uses up one element of the innermost open
    // array.
    if (open.empty())
      ++shape.topLevel;
    else
      --open.back();
    if (ctx.item.type == CW_MAP || (ctx.item.type == CW_ARRAY && depth >= static_cast<size_t>(maxNesting_))) {
      shape.convertible = false;
      continue;
    }
    // For [[1], 2], open goes [2], then [1, 1], and after 1 the inner array closes, leaving [1].
    // After 2 it is empty again, with topLevel 1. Empty arrays are never pushed.
    if (ctx.item.type == CW_ARRAY && ctx.item.as.count > 0) open.push_back(ctx.item.as.count);
    while (!open.empty() && open.back() == 0) open.pop_back();
  }
  // A span read to its end gives CW_END_OF_DATA here, matching parse.
  shape.parsed = ctx.return_code;
  // An array whose elements the data does not hold.
  if (!open.empty()) shape.convertible = false;
  return shape;
}
