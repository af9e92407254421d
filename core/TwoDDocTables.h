// The constant tables that drive the 2D-Doc decoders and label their fields: per country
// profile the data identifiers with their types and lengths, the value tables that turn codes
// into texts, the document types and the translations of labels and document names.
// Everything here is static, read-only UTF-8 text, so any number of threads may read it.
#pragma once

#include <cstdint>

class Buffer;

namespace korvTavroCpp {
class Field;
class Log;
class StringArray;
}  // namespace korvTavroCpp

namespace Tavro2ddoc {

enum DataIdentifierType : int32_t {
  DecimalNumber = 0,
  HexadecimalNumber = 1,
  Text = 2,
  Base32Text = 3,
  TextBlankIsDash = 4,      // blanks stand for '-'
  FrenchCode = 5,           // "FR" and up to 15 further characters
  TextBlankIsChevron = 6,   // blanks stand for '<'
  DateValue = 7,
  TimeValue = 8,
};

// One coded value; a list ends with an item whose text is null.
struct TableItem {
  const char* code;
  const char* language;  // null when the table has one language
  const char* text;
};

struct DataIdentifier {
  const char* identifier;
  DataIdentifierType type;
  int32_t minLength;
  int32_t maxLength;  // -1: unlimited
  const char* labelKey;
  const TableItem* table;  // null when the value is shown as read
};

// A translation; a list ends with a pair whose key is null.
struct Translation {
  const char* key;
  const char* text;
};

// A country profile: the tables of one country reached through its operations.
struct Dict2ddoc {
  const char* countryCode;
  const DataIdentifier* (*findDataIdentidentier)(const char* id);
  const char* (*find2dDocType)(const char* code);
  const char* (*traduction)(const char* language, const char* key);
  int (*decodePayload)(const Dict2ddoc* profile, korvTavroCpp::Log* log, Buffer& data,
                       korvTavroCpp::Field* payload);
  int (*getSupportedLanguages2dDoc)(korvTavroCpp::StringArray* list);
};

// Country names in French, keyed by ISO 3166-1 alpha-2 code and a few extra codes.
extern const TableItem table_ISO3166_1A2[];

// Items before the end marker of a list.
int countItems(const TableItem* table);
int countItems(const Translation* table);

}  // namespace Tavro2ddoc

namespace Tavro2ddoc_FR {

extern const Tavro2ddoc::DataIdentifier dataIdentifierMap[];
extern const int dataIdentifierCount;
// Labels "id_" + identifier, then document names "doc_type_" + code.
extern const Tavro2ddoc::Translation traduction_FR[];

extern const Tavro2ddoc::TableItem tableBoolean[];
extern const Tavro2ddoc::TableItem tableGenre[];
extern const Tavro2ddoc::TableItem table5T[];
extern const Tavro2ddoc::TableItem table6J[];
extern const Tavro2ddoc::TableItem tableAT[];
extern const Tavro2ddoc::TableItem tableBD[];
extern const Tavro2ddoc::TableItem tableBG[];
extern const Tavro2ddoc::TableItem tableE0[];
extern const Tavro2ddoc::TableItem tableE4[];
extern const Tavro2ddoc::TableItem tableE5[];
extern const Tavro2ddoc::TableItem tableEA[];
extern const Tavro2ddoc::TableItem tableED[];
extern const Tavro2ddoc::TableItem tableEF[];
extern const Tavro2ddoc::TableItem tableF5[];
extern const Tavro2ddoc::TableItem tableG0[];
extern const Tavro2ddoc::TableItem tableG1[];
extern const Tavro2ddoc::TableItem tableI5[];
extern const Tavro2ddoc::TableItem tableJ0[];
extern const Tavro2ddoc::TableItem tableJA[];

}  // namespace Tavro2ddoc_FR

namespace Tavro2ddoc_TN {

extern const Tavro2ddoc::DataIdentifier dataIdentifierMap[];
extern const int dataIdentifierCount;
// {code, null, "doc_type_" + code}
extern const Tavro2ddoc::TableItem docType[];
// The same keys in both: document names, then labels.
extern const Tavro2ddoc::Translation traduction_AR[];
extern const Tavro2ddoc::Translation traduction_FR[];

// Each code twice: "fr", then "ar".
extern const Tavro2ddoc::TableItem table08[];
extern const Tavro2ddoc::TableItem table0T[];
extern const Tavro2ddoc::TableItem table0X[];
extern const Tavro2ddoc::TableItem table0Y[];
extern const Tavro2ddoc::TableItem table0Z[];
extern const Tavro2ddoc::TableItem table10[];
extern const Tavro2ddoc::TableItem table13[];
extern const Tavro2ddoc::TableItem table14[];
extern const Tavro2ddoc::TableItem table1G[];
extern const Tavro2ddoc::TableItem table6L[];
extern const Tavro2ddoc::TableItem table6M[];

}  // namespace Tavro2ddoc_TN
