// Decoding of 2D-Doc seal text: the payload decoders of the French and Tunisian profiles, their
// value decoders, the profile look-up and the location of the signature.
//
// Hardening decisions:
// - Numbers are read without the process locale and with range checks. An integer beyond the
//   64-bit range becomes a String field of its text (identifiers such as 6K are no quantities);
//   an amount beyond the float range fails. The text of every number is kept in the field's
//   text beside the value, so an amount or a postal code shows exactly as written (a 32-bit
//   float loses cents above 131072,00; an integer loses its leading zeros).
// - Dates must name a real calendar day and times a real time of day.
// - The signature is never looked for outside the seal text.
#pragma once

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/TwoDDocTables.h"

namespace Tavro2ddoc {

extern const Dict2ddoc dict2ddoc_FR;
extern const Dict2ddoc dict2ddoc_TN;
extern const Dict2ddoc* const dict[2];

// "FR" and the empty text give the French profile, "TN" the Tunisian one; anything else null.
const Dict2ddoc* get2ddocDict(const std::string& country);

// With a language, the first item matching code and language; without, the first matching code.
const char* find2dDocTableItem(const TableItem* table, const char* code, const char* language);

// Each reads one value at the data's cursor and adds it to payload under the identifier's name;
// false when the value does not decode. A repeated identifier adds nothing and is no failure.
bool decode101Numeric(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier);
bool decode101String(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier);
bool decode101DateTime(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier);

// A value already read: a decimal-comma number gives a Float, any other an Integer (a String
// of the text when the integer is out of range).
bool decode101Numeric(std::string& text, korvTavroCpp::Field* payload, const DataIdentifier* identifier);
// Dates of 4 (hexadecimal days after 2000-01-01, "FFFF" for none), 8, 10, 12 or 14 characters.
bool decode101Date(std::string& text, korvTavroCpp::DateTime& out, DataIdentifierType type);
// Times of 4 or 6 characters.
bool decode101Time(std::string& text, korvTavroCpp::DateTime& out);

// The value of a French-form element: its fixed length, or up to the first GS, RS or US (a GS or
// RS is consumed, a US left for the end of the payload), at most the maximum length.
bool read101Value(Buffer& data, const DataIdentifier* identifier, std::string& value);

// Where the signature of a seal text lies, and the bytes it signs.
struct SignatureParts {
  enum Outcome {
    Located,       // signedData and signature are set: run the check
    Undecodable,   // the signature text does not decode: the check fails
    TooShort,      // the seal cannot hold the signature it must carry: the check fails
    NotSeparated,  // a Tunisian seal without unit separator: no check runs
  };
  Outcome outcome = Located;
  std::vector<unsigned char> signedData;
  std::vector<unsigned char> signature;
};

// Where the payload of a seal text of the given profile country ends, as an offset into data
// (never before payloadOffset): where its signed bytes end, so that no signature byte is read as
// a value. That is the first US after the payload offset; for a French seal without a Base 256
// part that holds no US before its last 64 bytes, the start of those bytes, its raw signature (a
// text too short to carry them has no payload); otherwise the end of the data. secondPart is as
// for locateSignature.
int payloadEnd(const std::string& country, const Buffer& data, int payloadOffset, const Buffer& secondPart);

// Locates the signature of a seal of the given profile country, from the payload offset on.
// secondPart is the Base 256 part that followed a C40 text, empty otherwise. Writes the
// information and error items of the search into log.
SignatureParts locateSignature(const std::string& country, const Buffer& data, int payloadOffset,
                               const Buffer& secondPart, korvTavroCpp::Log* log);

}  // namespace Tavro2ddoc

namespace Tavro2ddoc_FR {

const Tavro2ddoc::DataIdentifier* findDataIdentidentier(const char* id);
const char* find2dDocType(const char* code);
// The language is not used: the profile has French texts only.
const char* traduction(const char* language, const char* key);
int decodePayload(const Tavro2ddoc::Dict2ddoc* profile, korvTavroCpp::Log* log, Buffer& data,
                  korvTavroCpp::Field* payload);
int getSupportedLanguages2dDoc(korvTavroCpp::StringArray* list);

}  // namespace Tavro2ddoc_FR

namespace Tavro2ddoc_TN {

const Tavro2ddoc::DataIdentifier* findDataIdentidentier(const char* id);
const char* find2dDocType(const char* code);
// "fr" gives the French texts, any other language (also none) the Arabic ones.
const char* traduction(const char* language, const char* key);
int decodePayload(const Tavro2ddoc::Dict2ddoc* profile, korvTavroCpp::Log* log, Buffer& data,
                  korvTavroCpp::Field* payload);
int getSupportedLanguages2dDoc(korvTavroCpp::StringArray* list);

}  // namespace Tavro2ddoc_TN
