// One request for an outside document (trust list, manifest, certificate, CRL, detached
// signature), handed to the caller's resource callback, which may answer it with bytes.
#pragma once

#include <string>
#include <vector>

#include "core/Log.h"
#include "core/ResourceType.h"
#include "core/Shareable.h"

namespace korvTavroCpp {

class ResourceCallbackArgs;

// The handle record of a request. A handle lent to a callback is marked: disposing it by
// mistake drops the handle's own reference only, and never frees the record or the request,
// which the fetching step still uses.
struct ResourceCallbackArgsHandle {
  ResourceCallbackArgs* object = nullptr;
  bool lent = false;
};
using korvTavroResourceCallbackArgs = ResourceCallbackArgsHandle;

class ResourceCallbackArgs : public Shareable,
                             public HandleOperations<ResourceCallbackArgs, ResourceCallbackArgsHandle> {
 public:
  ResourceCallbackArgs() = default;
  explicit ResourceCallbackArgs(ResourceType type) : resourceType(type) {}
  ~ResourceCallbackArgs() override = default;

  static int dispose(korvTavroResourceCallbackArgs** handle);
  static int disposeObject(korvTavroResourceCallbackArgs* handle);

  int getUri(char* buffer, int* size) const;
  int getResourceName(char* buffer, int* size) const;
  int getResourceType(ResourceType* type) const;
  int getRequiresUpdate(bool* requires) const;
  int getOutputData(unsigned char* buffer, int* size) const;
  unsigned char* getOutputData(int* size);
  // Null data with a positive length gives that many zero bytes; a negative length is -8002.
  int setOutputData(const unsigned char* data, int length);

  void clear();
  void setUri(const std::string& address) { uri = address; }
  void setResourceType(ResourceType type) { resourceType = type; }
  void setRequiresUpdate(bool required) { requiresUpdate = required; }
  void setLog(Iso22376::Log* newLog) { log = newLog; }
  void setResourceName(const char* name);
  // The address without its scheme, with '/', '.', '?', blanks and '\' replaced by '_'.
  void convertUriToResourceName();
  static std::string convertUriToResourceName(const std::string& address);

  // The type's name, or null for a value outside the table.
  const char* getResourceTypeAsString() const;
  static const char* getResourceTypeAsString(ResourceType type);

  // The plain HTTP(S) GET of the address into the output data; 0 or -8008.
  int download();
  // Two calls: without a buffer the text at url is downloaded and kept; with one it is copied.
  int downloadStringFile(const char* url, char* buffer, int* size);
  // SHA-256 of the output data as 64 hexadecimal digits.
  int computeSha256(char* buffer, int* size) const;

  std::vector<unsigned char> outputData;
  std::string uri;
  std::string resourceName;
  ResourceType resourceType = ResourceType::Undefined;
  bool requiresUpdate = false;

 private:
  std::vector<unsigned char> scratch_;
  Iso22376::Log* log = nullptr;
};

}  // namespace korvTavroCpp

namespace korvTavroCpp {

// The SHA-256 digest of the bytes handed out as text: *size of 64 or less gives -1 and 65
// before anything is computed; else 64 hexadecimal digits (*size 64), or -8002 for a null
// buffer. Null data counts as empty when the length is 0.
int computeSha256Text(const unsigned char* data, int length, char* buffer, int* size);

}  // namespace korvTavroCpp
