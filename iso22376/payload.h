// Decodes the positional MessagePack payload of a seal into a field tree, guided by the manifest's
// ordered field list, and checks every value against its manifest field's type and constraints.
#pragma once

#include "iso22376/Buffer.h"
#include "iso22376/BufferMessagePack.h"
#include "iso22376/Field.h"
#include "iso22376/Log.h"
#include "iso22376/Manifest.h"
#include "iso22376/ManifestField.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace Iso22376 {

class Payload {
 public:
  // Longest text, in bytes, handed to a pattern; a longer one is the field's pattern error.
  static constexpr int maxPatternText_ = 1024;
  // Longest pattern, in bytes, that is compiled; a longer one is the field's pattern error.
  static constexpr int maxPatternLength_ = 4096;

  Payload() = default;
  virtual ~Payload() = default;

  // Neither is owned.
  void setLog(Log* newLog) { log = newLog; }
  void setManifest(Manifest* newManifest) { manifest = newManifest; }

  // Decodes length bytes at the buffer's cursor into children of root; the cursor moves on only
  // after a complete success. 0, -8002, -8014 or -8034.
  int decode(Buffer& buffer, int length, std::vector<std::shared_ptr<ManifestField>>& fields, Field* root);

  // Called once with every field created, before its value checks or members.
  virtual int processField(ManifestField* mfield, Field* field);

  virtual int processMessagePackNil(ManifestField* mfield, Field* parent);
  virtual int processMessagePackBoolean(MessagePackItem& item, ManifestField* mfield, Field* parent);
  virtual int processMessagePackInteger(MessagePackItem& item, ManifestField* mfield, Field* parent);
  virtual int processMessagePackFloat(MessagePackItem& item, ManifestField* mfield, Field* parent);
  virtual int processMessagePackString(MessagePackItem& item, ManifestField* mfield, Field* parent);
  virtual int processMessagePackBinary(MessagePackItem& item, ManifestField* mfield, Field* parent);
  virtual int processMessagePackArray(MessagePackItem& item, ManifestField* mfield, Field* parent);
  // With intoParent the members go straight into parent, else into a new Object child.
  virtual int decodObject(MessagePackItem& item, ManifestField* mfield, Field* parent, bool intoParent);
  virtual int decodMessagePackItem(MessagePackItem& item, ManifestField* mfield, Field* parent);

 protected:
  Log* log = nullptr;
  Manifest* manifest = nullptr;

 private:
  // A pattern compiled on bytes and, when that fails, on UTF-8 code points; each at most once
  // per decoding (null until tried). Matching takes linear time and bounded memory.
  struct CompiledPattern {
    std::shared_ptr<const re2::RE2> bytes;
    std::shared_ptr<const re2::RE2> codePoints;
  };

  // Logs and returns the handler's refusal when the parent takes no child of that name.
  int checkAdded(const Field* child, const char* handler, const ManifestField* mfield);
  bool checkLength(const std::string& text, Field* child, ManifestField* mfield);
  bool matchPattern(const std::string& text, const std::string& pattern, ManifestField* mfield);
  // Builds a container through parent's createField, fills it, and attaches it on success.
  template <typename Fill>
  int buildContainer(ManifestField* mfield, Field* parent, FieldType containerType, const char* handler,
                     Fill fill);

  std::map<std::string, CompiledPattern> patterns;
};

}  // namespace Iso22376
