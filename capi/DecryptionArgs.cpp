/*
 * Implements the decryption callback's argument object: both byte setters share one helper that
 * copies or resizes, the getters hand text and bytes out by the caller-buffer rules, and the
 * output vector is reached through a pointer the object never owns. A shared empty vector stands
 * in whenever that pointer is null.
 */
#include "capi/DecryptionArgs.h"

#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

// Data may point into bytes itself, so it is copied out before bytes changes.
int storeBytes(std::vector<unsigned char>& bytes, const unsigned char* data, int length) {
  // A negative length is refused before anything changes, so the vector keeps its previous
  // contents.
  if (length < 0) return InvalidParameter;
  // With a null data the vector is resized in place: four bytes asked for 6 keep those four and
  // gain two zeros, and asked for 2 keep the first two.
  if (data != nullptr)
    bytes = std::vector<unsigned char>(data, data + length);
  else
    bytes.resize(static_cast<size_t>(length));
  return Success;
}

// Lets a null output read as zero bytes without dereferencing the pointer.
const std::vector<unsigned char> kNoBytes;

// size may be null when only the pointer is wanted; for an empty vector the pointer may be null
// with size 0.
const unsigned char* bytesOf(const std::vector<unsigned char>& bytes, int* size) {
  if (size != nullptr) *size = static_cast<int>(bytes.size());
  return bytes.data();
}

}  // namespace

int DecryptionArgs::checkHandle(Handle* h) {
  return h != nullptr && h->object != nullptr ? Success : InvalidHandle;
}

int DecryptionArgs::createObject(Handle* h, std::vector<unsigned char>* output) {
  if (h == nullptr) return InvalidHandle;
  // Only an empty handle gets a new object; a filled handle keeps its object, and the output
  // passed is then ignored.
  if (h->object == nullptr) h->object = new DecryptionArgs(output);
  return Success;
}

DecryptionArgs::DecryptionArgs(std::vector<unsigned char>* output) : output_(output) {}

int DecryptionArgs::getFieldName(char* buffer, int* size) const {
  return getCodegenApiString(fieldName_, buffer, size);
}

int DecryptionArgs::getInputData(unsigned char* buffer, int* size) const {
  return getCodegenApiBinary(inputData_, buffer, size);
}

int DecryptionArgs::getOutputData(unsigned char* buffer, int* size) const {
  return getCodegenApiBinary(output_ != nullptr ? *output_ : kNoBytes, buffer, size);
}

int DecryptionArgs::setOutputData(const unsigned char* data, int length) {
  if (output_ == nullptr) return InvalidParameter;
  return storeBytes(*output_, data, length);
}

int DecryptionArgs::setInputData(const unsigned char* data, int length) {
  return storeBytes(inputData_, data, length);
}

int DecryptionArgs::setValues(const std::map<std::string, std::string>& values) {
  clear();
  for (const auto& entry : values) add(entry.first, entry.second);
  return Success;
}

std::string DecryptionArgs::get(const char* key) const {
  const char* value = TextMap::get(key);
  return value != nullptr ? value : std::string();
}

const unsigned char* DecryptionArgs::getInputData(int* size) const { return bytesOf(inputData_, size); }

const unsigned char* DecryptionArgs::getOutputData(int* size) const {
  return bytesOf(output_ != nullptr ? *output_ : kNoBytes, size);
}

}  // namespace korvTavroCpp
