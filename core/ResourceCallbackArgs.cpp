/*
 * Implements the request object that a resource callback answers. Its getters hand fields out
 * through the caller-buffer helpers, and its setters and the name conversion prepare it. download,
 * downloadStringFile and computeSha256 fill or digest its bytes. A handle lent to a callback is
 * disposed differently from an owned one: only its reference is dropped, and the record stays for
 * the fetching step to free. downloadStringFile keeps the downloaded text in scratch_ between its
 * sizing call and its copying call.
 */
#include "core/ResourceCallbackArgs.h"

#include <cstring>

#include "core/Utils.h"
#include "trust/Certificate.h"
#include "trust/Download.h"

namespace korvTavroCpp {

namespace {

using Base = HandleOperations<ResourceCallbackArgs, ResourceCallbackArgsHandle>;

// A lent handle gives up its reference but stays allocated: the fetching step frees it.
void releaseLent(korvTavroResourceCallbackArgs* handle) {
  // The record is emptied before the decrement, so a later look at this record by the fetching
  // step finds null and does not decrement a second time.
  ResourceCallbackArgs* object = handle->object;
  handle->object = nullptr;
  if (object != nullptr) object->decrementReferenceCount();
}

}  // namespace

int ResourceCallbackArgs::dispose(korvTavroResourceCallbackArgs** handle) {
  // Only a lent record takes this path. An owned one goes to the base, which also deletes the
  // record.
  if (handle != nullptr && *handle != nullptr && (*handle)->lent) {
    releaseLent(*handle);
    *handle = nullptr;
    return Success;
  }
  return Base::dispose(handle);
}

int ResourceCallbackArgs::disposeObject(korvTavroResourceCallbackArgs* handle) {
  if (handle != nullptr && handle->lent) {
    releaseLent(handle);
    return Success;
  }
  return Base::disposeObject(handle);
}

int ResourceCallbackArgs::getUri(char* buffer, int* size) const { return getCodegenApiString(uri, buffer, size); }

int ResourceCallbackArgs::getResourceName(char* buffer, int* size) const {
  return getCodegenApiString(resourceName, buffer, size);
}

int ResourceCallbackArgs::getResourceType(ResourceType* type) const { return getCodegenApiValue(type, resourceType); }

int ResourceCallbackArgs::getRequiresUpdate(bool* requires) const {
  return getCodegenApiValue(requires, requiresUpdate);
}

int ResourceCallbackArgs::getOutputData(unsigned char* buffer, int* size) const {
  return getCodegenApiBinary(outputData, buffer, size);
}

unsigned char* ResourceCallbackArgs::getOutputData(int* size) {
  if (size != nullptr) *size = static_cast<int>(outputData.size());
  return outputData.data();
}

int ResourceCallbackArgs::setOutputData(const unsigned char* data, int length) {
  if (length < 0) return InvalidParameter;
  // One zero byte is kept in storage behind the data, so the bytes can be read as text.
  outputData.reserve(static_cast<size_t>(length) + 1);
  if (data == nullptr) {
    outputData.assign(static_cast<size_t>(length), 0);
  } else {
    outputData.assign(data, data + length);
  }
  // Pushing and then popping writes the zero into the reserved slot while size stays at length.
  outputData.push_back(0);
  outputData.pop_back();
  return Success;
}

void ResourceCallbackArgs::clear() {
  resourceType = ResourceType::Undefined;
  requiresUpdate = false;
  uri.clear();
  resourceName.clear();
  outputData.clear();
}

void ResourceCallbackArgs::setResourceName(const char* name) {
  resourceName = name != nullptr ? name : "";
  for (char& c : resourceName) {
    if (c == ' ') c = '_';
  }
}

std::string ResourceCallbackArgs::convertUriToResourceName(const std::string& address) {
  std::string name;
  const size_t slash = address.find('/');
  if (slash == std::string::npos) {
    name = address;
  } else if (slash + 2 < address.size()) {
    name = address.substr(slash + 2);
  }
  // '\' separates folders on some hosts, so it can no more stay in a file name than '/'.
  for (char& c : name) {
    if (c == '/' || c == '.' || c == '?' || c == ' ' || c == '\\') c = '_';
  }
  return name;
}

void ResourceCallbackArgs::convertUriToResourceName() { resourceName = convertUriToResourceName(uri); }

const char* ResourceCallbackArgs::getResourceTypeAsString(ResourceType type) {
#define KORV_RESOURCE_REQUEST_NAME(name) "ResourceType" #name,
  // Each row becomes "ResourceType" followed by its name. An enumerator's value is its row's
  // position, so the value indexes the array directly.
  static const char* const names[] = {KORV_RESOURCE_TYPE_TABLE(KORV_RESOURCE_REQUEST_NAME)};
#undef KORV_RESOURCE_REQUEST_NAME
  const int value = static_cast<int>(type);
  return value >= 0 && value < static_cast<int>(sizeof names / sizeof names[0]) ? names[value] : nullptr;
}

const char* ResourceCallbackArgs::getResourceTypeAsString() const { return getResourceTypeAsString(resourceType); }

int ResourceCallbackArgs::download() {
  outputData.clear();
  return ::download(log, outputData, uri.c_str(), "ResourceCallbackArgs.download()");
}

int ResourceCallbackArgs::downloadStringFile(const char* url, char* buffer, int* size) {
  if (url == nullptr || size == nullptr) return InvalidParameter;
  // The first call, without a buffer, downloads into scratch_ and then reports the needed size
  // through getCodegenApiText. The second call, with a buffer, copies the kept text without
  // downloading again.
  if (buffer == nullptr) {
    scratch_.clear();
    const int status = ::download(log, scratch_, url, "ResourceCallbackArgs.downloadStringFile()");
    if (status != Success) return status;
  }
  const int status = getCodegenApiText(reinterpret_cast<const char*>(scratch_.data()), scratch_.size(), buffer, size);
  // scratch_ is emptied only when the copy returns Success. Any other status keeps the text for a
  // following call.
  if (status == Success) scratch_.clear();
  return status;
}

int ResourceCallbackArgs::computeSha256(char* buffer, int* size) const {
  return computeSha256Text(outputData.data(), static_cast<int>(outputData.size()), buffer, size);
}

int computeSha256Text(const unsigned char* data, int length, char* buffer, int* size) {
  if (size == nullptr) return InvalidParameter;
  // The size check comes before the parameter checks: an *size of 64 is set to 65 and gives
  // InsufficientBuffer even when data is invalid.
  if (*size <= 64) {
    *size = 65;
    return InsufficientBuffer;
  }
  if (length < 0 || (data == nullptr && length > 0)) return InvalidParameter;
  const std::string digest = korvTavroCpp::computeSha256(data, length);
  return getCodegenApiString(digest, buffer, size);
}

}  // namespace korvTavroCpp
