// MessagePack over one byte span: a writer and a reader that share it, with handlers that turn
// running off the span into std::out_of_range, and the flat-list and tree forms of a payload.
#pragma once

#include "iso22376/MessagePackReader.h"
#include "iso22376/MessagePackWriter.h"

#include <string>
#include <vector>

// One decoded item; an array item holds its elements.
class MessagePackItem {
 public:
  MessagePackItem() = default;
  explicit MessagePackItem(const cwpack_item& value) : item(value) {}
  MessagePackItem(const MessagePackItem&) = default;
  MessagePackItem(MessagePackItem&&) noexcept = default;
  MessagePackItem& operator=(const MessagePackItem&) = default;
  MessagePackItem& operator=(MessagePackItem&&) noexcept = default;
  // Frees nested elements one level at a time, so depth never reaches the call stack.
  ~MessagePackItem();

  cwpack_item item;
  std::vector<MessagePackItem> items;
};

class BufferMessagePack {
 public:
  // Deepest array nesting that convert accepts.
  static constexpr int maxNesting_ = 64;

  BufferMessagePack();
  BufferMessagePack(unsigned char* data, int length);
  explicit BufferMessagePack(int length);
  // Both contexts point into this object and its store, so it is neither copied nor moved.
  BufferMessagePack(const BufferMessagePack&) = delete;
  BufferMessagePack& operator=(const BufferMessagePack&) = delete;
  virtual ~BufferMessagePack();

  void init(unsigned char* data, int length);
  void init_msgpack(unsigned char* data, unsigned length);
  void load(unsigned char* data, int length);
  void resize(unsigned length);
  void reset();

  int write_nil();
  int write_bool(bool value);
  int write_int(int value);
  int write_int(long value);
  int write_uint32(unsigned value);
  int write_uint64(unsigned long value);
  int write_float(float value);
  int write_string(const char* text);
  int write_string(std::string& text);
  // UTF-16LE: two bytes per character, four for a character beyond U+FFFF.
  int write_string(std::wstring& text);
  int write_binary(std::vector<unsigned char>& data);
  int write_binary(const unsigned char* data, unsigned length);
  int bin_reserve_size(unsigned length, unsigned char** data);
  int ext_reserve_size(signed char type, unsigned length, unsigned char** data);
  int set_array_size(int count);
  int set_map_size(int count);
  int add_end_marker();
  int add_padding(unsigned char byte);

  int skip();
  int read_type();
  int read_int(int* value);
  int read_int64(long* value);
  int read_uint(unsigned* value);
  int read_uint64(unsigned long* value);
  int read_float(float* value);
  int read_string(std::string& text);
  unsigned read_array_size() const;
  unsigned get_blob_size() const;
  const void* get_blob_data() const;

  int errorCount() const { return errors; }
  cw_pack_context& packContext() { return packCtx; }
  cw_unpack_context& unpackContext() { return unpackCtx; }

  // Reads a whole span into flat items: -1 when it was read to its end or to a 0xC1 byte,
  // the reader's code when reading failed, -4 when an exception was raised.
  static int parse(std::vector<cwpack_item>& items, const unsigned char* data, int length);
  // Nests flat items into a tree, arrays holding their elements: the number of flat items,
  // or -1 for a map, an array longer than the items left, or nesting deeper than maxNesting_.
  static int convert(std::vector<cwpack_item>& items, std::vector<MessagePackItem>& tree);

  // What parse and convert would make of a span, found without building anything: parse's
  // result, whether convert would accept the items, and the number of top-level items. A
  // container, nested or not, announcing more elements than the bytes after its header can
  // hold makes the span cut short (-3), so that no caller builds anything for that count.
  struct Shape {
    int parsed = CW_END_OF_DATA;
    bool convertible = true;
    size_t topLevel = 0;
  };
  static Shape survey(const unsigned char* data, int length);

 private:
  void setSpan(unsigned char* data, unsigned long length);
  int writeText(const char* text, size_t length);
  // Reads one item of one of the accepted types; 0, -1 (reader code set) or -8014.
  int readTyped(int type, int otherType = CW_NO_ITEM);
  static int onUnderflow(cw_unpack_context* ctx, unsigned long needed);
  static int onOverflow(cw_pack_context* ctx, unsigned long needed);

  int errors = 0;
  std::vector<unsigned char> store;
  cw_pack_context packCtx;
  cw_unpack_context unpackCtx;
};
