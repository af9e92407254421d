// The argument object of the decryption callback: the encrypted field's name and bytes, named
// text parameters, and the caller-owned vector that receives the decrypted bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Shareable.h"
#include "core/TextMap.h"

namespace korvTavroCpp {

class DecryptionArgs;
using korvTavroDecryptionArgs = HandleRecord<DecryptionArgs>;

// The named parameters are the inherited TextMap.
class DecryptionArgs : public Shareable, public HandleOperations<DecryptionArgs>, public TextMap {
 public:
  // Only the code that calls the decryption callback makes these objects, around the vector that
  // is to receive the decrypted bytes; the handle operations below therefore never create one
  // on first use, unlike those of every other class.

  // -8001 for a null handle and also for an empty one; 0 only when it holds an object.
  static int checkHandle(Handle* h);
  // Fills an empty handle with a new object around output (a filled handle is left as it is).
  static int createObject(Handle* h, std::vector<unsigned char>* output);

  // output stays the creator's: it must outlive the object, which never frees it. A null output
  // reads as empty and refuses to be written.
  explicit DecryptionArgs(std::vector<unsigned char>* output);
  DecryptionArgs(const DecryptionArgs&) = delete;
  DecryptionArgs& operator=(const DecryptionArgs&) = delete;
  ~DecryptionArgs() override = default;

  // ---- For the callback (the caller-buffer rules of texts and bytes)

  int getFieldName(char* buffer, int* size) const;
  int getInputData(unsigned char* buffer, int* size) const;
  int getOutputData(unsigned char* buffer, int* size) const;
  // The output becomes length bytes: those of data, or with a null data the bytes it had, cut or
  // padded with zeros. -8002 for a negative length or a null output vector.
  int setOutputData(const unsigned char* data, int length);
  // getKeys (appends to the caller's list without emptying it), get, getCount and containsKey
  // are those of the parameters (TextMap).

  // ---- For the code that fills the object

  void setFieldName(const std::string& name) { fieldName_ = name; }
  // As setOutputData, into the encrypted bytes.
  int setInputData(const unsigned char* data, int length);
  // add, set, remove and clear are those of the parameters (TextMap).
  // Empties the parameters, then takes every pair given.
  int setValues(const std::map<std::string, std::string>& values);

  using TextMap::get;
  // Empty for an absent key.
  std::string get(const char* key) const;
  const std::string& getFieldName() const { return fieldName_; }
  // The bytes, their count written to size unless it is null.
  const unsigned char* getInputData(int* size) const;
  const unsigned char* getOutputData(int* size) const;

 private:
  std::string fieldName_;
  std::vector<unsigned char> inputData_;
  std::vector<unsigned char>* output_;
};

}  // namespace korvTavroCpp
