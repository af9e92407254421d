/*
 * Decodes the payload of a 2D-Doc seal text under a French or Tunisian profile, and splits the
 * text into signed bytes and signature. A profile's decodePayload reads one identifier after
 * another and looks each up in that profile's identifier index. It passes the value to a decoder
 * chosen by the identifier's type, which adds a child to the payload Field. Value tables,
 * translation lists and identifier maps are indexed once, on first look-up, into a read-only
 * structure shared by every call. layoutOf decides where the payload ends, and both payloadEnd and
 * locateSignature use it, so they agree on that boundary.
 */
#include "core/TwoDDocDecoding.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/Field.h"
#include "core/Log.h"
#include "core/StringArray.h"
#include "core/TavroError.h"
#include "iso22376/Base32.h"
#include "iso22376/Base64.h"
#include "iso22376/Buffer.h"

namespace Tavro2ddoc {

namespace {

// ASCII GS, RS and US. Any of the three ends a variable-length value, and a US in place of an
// identifier ends the payload.
constexpr char kGroupSeparator = 0x1D;
constexpr char kRecordSeparator = 0x1E;
constexpr char kUnitSeparator = 0x1F;
// A French seal whose signature is not introduced by a unit separator carries 64 bytes.
constexpr int kDefaultSignatureSize = 64;

// Returns false when the n characters would run past the end, so callers need not check the length
// first.
bool isDigits(const std::string& text, size_t pos, size_t n) {
  if (pos + n > text.size()) return false;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// n decimal digits at pos, nothing else.
bool readDigits(const std::string& text, size_t pos, size_t n, int& value) {
  // value is written only after every digit has been checked. Callers pass n of 2 or 4, so the int
  // cannot overflow.
  if (!isDigits(text, pos, n)) return false;
  value = 0;
  for (size_t i = pos; i < pos + n; ++i) value = value * 10 + (text[i] - '0');
  return true;
}

int hexDigit(char c) {
  // Returns -1 for any non-hex character, such as 'G' or a space, and callers test for it.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two hexadecimal digits at pos as one byte.
bool hexByte(const std::string& text, size_t pos, int& value) {
  // For example, "1F" gives 31.
  if (pos + 2 > text.size()) return false;
  const int high = hexDigit(text[pos]);
  const int low = hexDigit(text[pos + 1]);
  if (high < 0 || low < 0) return false;
  value = high * 16 + low;
  return true;
}

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, 2000 and 2024 are leap years and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12. isCalendarDay tests the month before calling, so days is never indexed
  // out of range.
  return month == 2 && leap ? 29 : days[month - 1];
}

bool isCalendarDay(int year, int month, int day) {
  return year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

bool isTimeOfDay(int hour, int minute, int second) {
  // Seconds stop at 59, so a leap second fails.
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

bool setDate(korvTavroCpp::DateTime& out, int year, int month, int day) {
  // out is written only when the day is valid.
  if (!isCalendarDay(year, month, day)) return false;
  out.setDate(year, month, day);
  return true;
}

bool setDateTime(korvTavroCpp::DateTime& out, int year, int month, int day, int hour, int minute, int second) {
  if (!isCalendarDay(year, month, day) || !isTimeOfDay(hour, minute, second)) return false;
  out.set(year, month, day, hour, minute, second);
  return true;
}

// Like scanf's numeric conversions: leading blanks and a sign are allowed and a leading number
// is enough; unlike them, the process locale plays no part and an out-of-range value fails.
enum class Parsed { Number, OutOfRange, NoNumber };

// std::from_chars accepts neither a '+' nor a 0x prefix, so this function skips them by hand. The
// prefix is skipped only when a hex digit follows, so "0xG" parses as 0 and stops at the x.
template <class T>
Parsed parseLeading(const std::string& text, int base, T& value) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  if (base == 16 && end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
  const auto result = std::from_chars(p, end, value, base);
  if (result.ec == std::errc::result_out_of_range) return Parsed::OutOfRange;
  // Trailing characters are ignored: "12ab" in base 10 gives 12, while "ab" gives NoNumber.
  return result.ec == std::errc() && result.ptr != p ? Parsed::Number : Parsed::NoNumber;
}

bool parseLeadingDouble(const std::string& text, double& value) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  // The general format takes fixed and scientific notation. It is used after commas have been
  // turned into dots.
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  return result.ec == std::errc() && result.ptr != p;
}

// The field for a value, keeping the text as read beside it; a repeated name adds nothing.
template <class V>
void addNumber(korvTavroCpp::Field* payload, const DataIdentifier* identifier, V value, const std::string& text) {
  Iso22376::Field* child = payload->add(identifier->identifier, value);
  // add gives a null child when the name already exists, hence the test before setting the text.
  if (child != nullptr) child->text = text;
}

// The text of a value-table code; false when the table does not hold it.
bool tableText(const DataIdentifier* identifier, const std::string& code, std::string& text) {
  // With a null language, the first row with this code is found, whatever its language.
  const char* found = find2dDocTableItem(identifier->table, code.c_str(), nullptr);
  if (found == nullptr) return false;
  text = found;
  return true;
}

// ---- Indexes of the constant tables
//
// A seal text looks up every one of its identifiers, values and labels; the tables hold
// hundreds of rows. Each table is indexed once, on first use, by a sorted array of its rows
// (equal keys kept in table order, so a look-up still answers with the first matching row);
// the indexes are never written afterwards, so threads read them without a lock.

const char* keyOf(const TableItem& row) { return row.code; }
const char* keyOf(const Translation& row) { return row.key; }

template <class Row>
class SortedRows {
 public:
  // The index holds pointers into the caller's table, so the table must outlive it. stable_sort
  // keeps rows with equal keys in table order.
  SortedRows(const Row* table, int count) {
    for (int i = 0; i < count; ++i) rows_.push_back(&table[i]);
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row* a, const Row* b) { return std::strcmp(keyOf(*a), keyOf(*b)) < 0; });
  }

  // The rows whose key is key, in table order; calls visit on each until it returns true.
  template <class Visit>
  const Row* find(const char* key, Visit visit) const {
    // lower_bound finds the first row whose key is not less than key. The loop then walks the rows
    // while the key stays equal, so visit sees duplicates in table order.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), key,
                               [](const Row* row, const char* k) { return std::strcmp(keyOf(*row), k) < 0; });
    for (; it != rows_.end() && std::strcmp(keyOf(**it), key) == 0; ++it)
      if (visit(**it)) return *it;
    return nullptr;
  }

  const Row* first(const char* key) const {
    // Accepts the first row with the key, such as the first of two rows with one code in different
    // languages.
    return find(key, [](const Row&) { return true; });
  }

 private:
  std::vector<const Row*> rows_;
};

// A profile's data identifiers, looked up for every element of a seal by a slot per pair of
// ASCII characters: every identifier of both profiles has two (a table test checks it).
class IdentifierIndex {
 public:
  // 1 << 14 slots cover every pair of 7-bit characters, because slotOf gives at most 127 << 7 |
  // 127 = 16383.
  IdentifierIndex(const DataIdentifier* table, int count) : table_(table), slots_(1 << 14, 0) {
    // From the last row to the first, so that the first row of a repeated identifier holds its slot.
    for (int i = count - 1; i >= 0; --i) {
      const int slot = slotOf(table[i].identifier);
      // Row i is stored as i + 1, so that 0 marks an empty slot. The test i < 0xFFFF keeps i + 1
      // within uint16_t, and rows beyond that get no slot.
      if (slot >= 0 && i < 0xFFFF) slots_[static_cast<size_t>(slot)] = static_cast<uint16_t>(i + 1);
    }
  }

  const DataIdentifier* find(const char* id) const {
    if (id == nullptr) return nullptr;
    const int slot = slotOf(id);
    if (slot < 0) return nullptr;
    const uint16_t row = slots_[static_cast<size_t>(slot)];
    return row != 0 ? &table_[row - 1] : nullptr;
  }

 private:
  // The slot of a two-character ASCII identifier, -1 for any other.
  static int slotOf(const char* id) {
    const unsigned char first = static_cast<unsigned char>(id[0]);
    // id[1] is read only after id[0] is known to be non-zero, so a one-character id such as "A"
    // stops at its terminator and gives -1.
    if (first == 0 || first > 127) return -1;
    const unsigned char second = static_cast<unsigned char>(id[1]);
    if (second == 0 || second > 127 || id[2] != 0) return -1;
    // For example, "AB" gives 65 << 7 | 66 = 8386.
    return first << 7 | second;
  }

  const DataIdentifier* table_;
  std::vector<uint16_t> slots_;  // row + 1, 0 for none
};

// The indexes of every value table and translation list that the two profiles reach.
struct TableIndexes {
  // Keyed by the address of a table's first row, because identifiers refer to their table by
  // pointer.
  std::unordered_map<const TableItem*, SortedRows<TableItem>> items;
  std::unordered_map<const Translation*, SortedRows<Translation>> translations;
  IdentifierIndex identifiersFR{Tavro2ddoc_FR::dataIdentifierMap, Tavro2ddoc_FR::dataIdentifierCount};
  IdentifierIndex identifiersTN{Tavro2ddoc_TN::dataIdentifierMap, Tavro2ddoc_TN::dataIdentifierCount};

  TableIndexes() {
    const std::pair<const DataIdentifier*, int> maps[] = {
        {Tavro2ddoc_FR::dataIdentifierMap, Tavro2ddoc_FR::dataIdentifierCount},
        {Tavro2ddoc_TN::dataIdentifierMap, Tavro2ddoc_TN::dataIdentifierCount}};
    // Covers the value table of each identifier in both profiles. Many identifiers share one
    // table, and addItems indexes each table only once.
    for (const auto& map : maps)
      for (int i = 0; i < map.second; ++i) addItems(map.first[i].table);
    // Adds the tables that no identifier refers to: the country codes and the TN document types.
    addItems(table_ISO3166_1A2);
    addItems(Tavro2ddoc_TN::docType);
    for (const Translation* list :
         {Tavro2ddoc_FR::traduction_FR, Tavro2ddoc_TN::traduction_FR, Tavro2ddoc_TN::traduction_AR}) {
      // Each list ends at its first row with a null key, as counted by countItems.
      translations.emplace(list, SortedRows<Translation>(list, countItems(list)));
    }
  }

  void addItems(const TableItem* table) {
    if (table != nullptr && items.count(table) == 0) items.emplace(table, SortedRows<TableItem>(table, countItems(table)));
  }
};

const TableIndexes& indexes() {
  // Built on the first call. A local static is initialised only once, even when several threads
  // reach it together, and the object is never deleted.
  static const TableIndexes* built = new TableIndexes();
  return *built;
}

const char* translate(const Translation* table, const char* key) {
  if (key == nullptr) return nullptr;
  const auto& translations = indexes().translations;
  const auto index = translations.find(table);
  // Gives null when the list is not indexed or the key is absent.
  const Translation* found = index != translations.end() ? index->second.first(key) : nullptr;
  return found != nullptr ? found->text : nullptr;
}

// The first row of the key in the translation list, that row's own key text.
const char* translationKey(const Translation* table, const std::string& key) {
  // at throws std::out_of_range for a list that is not indexed; the only caller passes
  // traduction_FR, which the constructor indexes. The row's own key is returned rather than
  // key.c_str(), because key may be a temporary that dies on return.
  const Translation* found = indexes().translations.at(table).first(key.c_str());
  return found != nullptr ? found->key : nullptr;
}

int unsupportedId(korvTavroCpp::Log* log, const std::string& id) {
  // Without a log the code is returned directly; with a log, the result is whatever addErrorFormat
  // returns.
  if (log == nullptr) return korvTavroCpp::UnsupportedAfnorXpZ42_101Id;
  return log->addErrorFormat(korvTavroCpp::UnsupportedAfnorXpZ42_101Id,
                             "Tavro.decodePayload2dDoc: Unsupported id '%s' ", id.c_str());
}

int addLanguages(korvTavroCpp::StringArray* list, std::initializer_list<const char*> languages) {
  if (list == nullptr) return korvTavroCpp::InvalidParameter;
  for (const char* language : languages) list->add(language);
  return korvTavroCpp::Success;
}

// French-form country code: "FR" and up to 15 further characters.
bool decodeFrenchCode(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier) {
  std::string prefix;
  // read_string succeeds when the error count stays unchanged. A short buffer, or any prefix other
  // than "FR", fails without adding a field.
  if (data.remaining() < 2 || data.read_string(prefix, 2) != data.error_count() || prefix != "FR") return false;
  std::string rest;
  // The rest is read only when bytes remain, so "FR" at the very end of the data gives the field
  // "FR".
  if (data.remaining() > 0) {
    const char delimiters[] = {kGroupSeparator, kRecordSeparator, kUnitSeparator, 0};
    const int errors = data.error_count();
    if (data.read_string(rest, delimiters, kUnitSeparator, 15) != errors) return false;
  }
  payload->add(identifier->identifier, prefix + rest);
  return true;
}

// Where the signed payload of a seal text ends, and whether a US there introduces the signature
// text. A French text without a Base 256 part and without a US ends in its raw 64-byte signature;
// so does one whose first US lies in its last 64 bytes, when it is long enough to carry them: that
// US is a byte of the signature, since a signature written as base32 after a US takes more than
// 64 characters.
struct Layout {
  // Offset in data where the signed payload ends.
  int payloadEnd;
  // True when a US at payloadEnd introduces a signature text.
  bool separated;
};

Layout layoutOf(const std::string& country, const Buffer& data, int payloadOffset, const Buffer& secondPart) {
  const int size = data.size();
  // With a header offset outside the text, the whole text counts as payload and nothing is
  // separated.
  if (payloadOffset < 0 || payloadOffset > size) return {size, false};
  const bool french = country != "TN";
  // A French text with a second part carries its signature there, so all of data is payload.
  if (french && secondPart.size() > 0) return {size, false};
  const unsigned char* bytes = data.data(0);
  const void* found = size > payloadOffset ? std::memchr(bytes + payloadOffset, kUnitSeparator,
                                                         static_cast<size_t>(size - payloadOffset))
                                           : nullptr;
  const int separator = found != nullptr ? static_cast<int>(static_cast<const unsigned char*>(found) - bytes) : -1;
  // TN: the first US after the header ends the payload. Without a US, nothing marks where the
  // payload ends.
  if (!french) return separator >= 0 ? Layout{separator, true} : Layout{size, false};
  const int rawSignature = size - kDefaultSignatureSize;
  // For example, with size 200 and offset 20, rawSignature is 136. A US at 100 separates, while a
  // US at 150 lies in the last 64 bytes and is treated as a signature byte. With size 70,
  // rawSignature is 6, which is below the offset, so any US separates.
  if (separator >= 0 && (separator < rawSignature || rawSignature < payloadOffset)) return {separator, true};
  // With no separating US, size 200 ends at 136. Size 70 ends at max(20, 6) = 20, which
  // locateSignature then rejects as too short.
  return {std::max(payloadOffset, rawSignature), false};
}

}  // namespace

const Dict2ddoc dict2ddoc_FR = {
    "FR",
    Tavro2ddoc_FR::findDataIdentidentier,
    Tavro2ddoc_FR::find2dDocType,
    Tavro2ddoc_FR::traduction,
    Tavro2ddoc_FR::decodePayload,
    Tavro2ddoc_FR::getSupportedLanguages2dDoc,
};

const Dict2ddoc dict2ddoc_TN = {
    "TN",
    Tavro2ddoc_TN::findDataIdentidentier,
    Tavro2ddoc_TN::find2dDocType,
    Tavro2ddoc_TN::traduction,
    Tavro2ddoc_TN::decodePayload,
    Tavro2ddoc_TN::getSupportedLanguages2dDoc,
};

// get2ddocDict searches the profiles in this order.
const Dict2ddoc* const dict[2] = {&dict2ddoc_FR, &dict2ddoc_TN};

int countItems(const TableItem* table) {
  int n = 0;
  while (table != nullptr && table[n].text != nullptr) ++n;
  return n;
}

int countItems(const Translation* table) {
  int n = 0;
  while (table != nullptr && table[n].key != nullptr) ++n;
  return n;
}

const Dict2ddoc* get2ddocDict(const std::string& country) {
  // An empty country selects the French profile, and an unknown code gives null.
  if (country.empty()) return &dict2ddoc_FR;
  for (const Dict2ddoc* profile : dict) {
    if (country == profile->countryCode) return profile;
  }
  return nullptr;
}

const char* find2dDocTableItem(const TableItem* table, const char* code, const char* language) {
  if (table == nullptr || code == nullptr) return nullptr;
  // A null language accepts any row. Otherwise a row must carry the same language, and rows with a
  // null language never match.
  const auto matches = [language](const TableItem& item) {
    return language == nullptr || (item.language != nullptr && std::strcmp(item.language, language) == 0);
  };
  const auto& items = indexes().items;
  const auto index = items.find(table);
  if (index != items.end()) {
    // Gives the first matching row in table order, the same row the linear scan below would find.
    const TableItem* found = index->second.find(code, matches);
    return found != nullptr ? found->text : nullptr;
  }
  // A table that no profile reaches is read row by row.
  for (const TableItem* item = table; item->text != nullptr; ++item) {
    if (std::strcmp(item->code, code) == 0 && matches(*item)) return item->text;
  }
  return nullptr;
}

bool read101Value(Buffer& data, const DataIdentifier* identifier, std::string& value) {
  value.clear();
  const int errors = data.error_count();
  // An identifier whose min and max lengths are equal and positive reads exactly maxLength
  // characters, with no delimiter.
  if (identifier->maxLength > 0 && identifier->minLength == identifier->maxLength) {
    return data.read_string(value, identifier->maxLength) == errors;
  }
  const char delimiters[] = {kGroupSeparator, kRecordSeparator, kUnitSeparator, 0};
  // Any other identifier stops at a GS, RS or US and reads at most maxLength characters. Success
  // means no new error was counted.
  return data.read_string(value, delimiters, kUnitSeparator, identifier->maxLength) == errors;
}

bool decode101Numeric(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier) {
  std::string value;
  if (!read101Value(data, identifier, value)) return false;
  // A table-coded value is stored as the table's text, not as a number, and a code missing from
  // the table fails the identifier.
  if (identifier->table != nullptr) {
    std::string text;
    if (!tableText(identifier, value, text)) return false;
    payload->add(identifier->identifier, text);
    return true;
  }
  return decode101Numeric(value, payload, identifier);
}

bool decode101Numeric(std::string& text, korvTavroCpp::Field* payload, const DataIdentifier* identifier) {
  // A comma marks a decimal fraction. For example, "12,5" becomes "12.5" and is stored as the
  // float 12.5, with the text "12,5" kept beside it.
  if (text.find(',') != std::string::npos) {
    std::string dotted = text;
    for (char& c : dotted) {
      if (c == ',') c = '.';
    }
    double value = 0;
    // Infinity, NaN and values beyond float range fail rather than being stored as inf.
    if (!parseLeadingDouble(dotted, value) || !std::isfinite(value) || std::fabs(value) > FLT_MAX) return false;
    addNumber(payload, identifier, static_cast<float>(value), text);
    return true;
  }
  const bool hexadecimal = identifier->type == HexadecimalNumber;
  Parsed parsed = Parsed::NoNumber;
  long number = 0;
  // Up to 9 characters always fit 32 bits in decimal, since 999999999 < 2^31. In hex, 9 digits can
  // exceed uint32_t and then come back as OutOfRange.
  if (text.size() <= 9) {
    if (hexadecimal) {
      uint32_t value = 0;
      parsed = parseLeading(text, 16, value);
      number = static_cast<long>(value);
    } else {
      int32_t value = 0;
      parsed = parseLeading(text, 10, value);
      number = static_cast<long>(value);
    }
  } else {
    int64_t value = 0;
    // Longer texts use 64 bits. For example, 20 decimal digits exceed int64_t and take the
    // OutOfRange path below.
    parsed = parseLeading(text, hexadecimal ? 16 : 10, value);
    number = static_cast<long>(value);
  }
  // A text with no leading number, such as "AB" read as decimal, fails the identifier.
  if (parsed == Parsed::NoNumber) return false;
  // An identifier too long for an integer (6K holds 19 digits) is kept as the text it is.
  if (parsed == Parsed::OutOfRange) {
    payload->add(identifier->identifier, text);
    return true;
  }
  addNumber(payload, identifier, number, text);
  return true;
}

bool decode101String(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier) {
  std::string value;
  if (!read101Value(data, identifier, value)) return false;
  // Blanks are replaced before the table look-up and the base32 decoding, so both see '<' or '-'
  // instead.
  if (identifier->type == TextBlankIsChevron || identifier->type == TextBlankIsDash) {
    const char replacement = identifier->type == TextBlankIsChevron ? '<' : '-';
    for (char& c : value) {
      if (c == ' ') c = replacement;
    }
  }
  if (identifier->table != nullptr) {
    std::string text;
    if (!tableText(identifier, value, text)) return false;
    payload->add(identifier->identifier, text);
    return true;
  }
  if (identifier->type == Base32Text) {
    std::string decoded;
    // Base32 text is stored decoded, and a value that does not decode fails the identifier.
    if (!base32_decode(value, decoded)) return false;
    payload->add(identifier->identifier, decoded);
    return true;
  }
  payload->add(identifier->identifier, value);
  return true;
}

bool decode101DateTime(Buffer& data, korvTavroCpp::Field* payload, const DataIdentifier* identifier) {
  std::string value;
  if (!read101Value(data, identifier, value)) return false;
  korvTavroCpp::DateTime dateTime;
  if (identifier->type == TimeValue) {
    // decode101Time accepts HHMM or HHMMSS.
    if (!decode101Time(value, dateTime)) return false;
    Iso22376::Field* child = payload->add(identifier->identifier, &dateTime, nullptr);
    // A time alone has no date, so the field is a Time rather than a Date.
    if (child != nullptr) child->type = Iso22376::FieldTime;
    return true;
  }
  if (!decode101Date(value, dateTime, identifier->type)) return false;
  payload->add(identifier->identifier, &dateTime, nullptr);
  return true;
}

bool decode101Date(std::string& text, korvTavroCpp::DateTime& out, DataIdentifierType) {
  // out is cleared first, so "FFFF" reports success with out left empty.
  out.clear();
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  switch (text.size()) {
    case 4: {
      if (text == "FFFF") return true;
      int high = 0, low = 0;
      // Any other four hex digits give a day count, high byte first: "0010" gives 16. The count is
      // converted with the arguments 1, 1, 2000, and the result must be a valid date.
      if (!hexByte(text, 0, high) || !hexByte(text, 2, low)) return false;
      Iso22376::convertDays2Date(high * 256 + low, &out, 1, 1, 2000);
      return out.isDateValid();
    }
    case 8:
      // Day first, unless that gives a year before 1900: then year first.
      if (readDigits(text, 0, 2, day) && readDigits(text, 2, 2, month) && readDigits(text, 4, 4, year) &&
          year > 1899) {
        return setDate(out, year, month, day);
      }
      // For example, "01022020" reads day 1, month 2, year 2020. "20200201" first reads year 201,
      // so it is read again, year first, as 2020-02-01.
      return readDigits(text, 0, 4, year) && readDigits(text, 4, 2, month) && readDigits(text, 6, 2, day) &&
             setDate(out, year, month, day);
    case 10: {
      // Tries '/' and then '-', each in day-first and year-first order, as in "01/02/2020" or
      // "2020-02-01". Both separators in the text must be the same character.
      for (char separator : {'/', '-'}) {
        if (readDigits(text, 0, 2, day) && text[2] == separator && readDigits(text, 3, 2, month) &&
            text[5] == separator && readDigits(text, 6, 4, year)) {
          return setDate(out, year, month, day);
        }
        if (readDigits(text, 0, 4, year) && text[4] == separator && readDigits(text, 5, 2, month) &&
            text[7] == separator && readDigits(text, 8, 2, day)) {
          return setDate(out, year, month, day);
        }
      }
      return false;
    }
    case 12:
      // Format DDMMYYYYhhmm with seconds set to 0. For example, "010220201230" gives 1 February
      // 2020 at 12:30:00.
      return readDigits(text, 0, 2, day) && readDigits(text, 2, 2, month) && readDigits(text, 4, 4, year) &&
             readDigits(text, 8, 2, hour) && readDigits(text, 10, 2, minute) &&
             setDateTime(out, year, month, day, hour, minute, 0);
    case 14:
      // Format DDMMYYYYhhmmss, with every field checked against the calendar and the clock.
      return readDigits(text, 0, 2, day) && readDigits(text, 2, 2, month) && readDigits(text, 4, 4, year) &&
             readDigits(text, 8, 2, hour) && readDigits(text, 10, 2, minute) &&
             readDigits(text, 12, 2, second) && setDateTime(out, year, month, day, hour, minute, second);
    default:
      // Any other length fails, and out stays cleared.
      return false;
  }
}

bool decode101Time(std::string& text, korvTavroCpp::DateTime& out) {
  out.clear();
  int hour = 0, minute = 0, second = 0;
  // For example, "1230" gives 12:30:00 and "123045" gives 12:30:45, while "2400" fails the hour
  // check.
  if (text.size() != 4 && text.size() != 6) return false;
  if (!readDigits(text, 0, 2, hour) || !readDigits(text, 2, 2, minute)) return false;
  if (text.size() == 6 && !readDigits(text, 4, 2, second)) return false;
  if (!isTimeOfDay(hour, minute, second)) return false;
  out.setTime(hour, minute, second);
  return true;
}

int payloadEnd(const std::string& country, const Buffer& data, int payloadOffset, const Buffer& secondPart) {
  // Returns the same end that locateSignature uses for the signed bytes.
  return layoutOf(country, data, payloadOffset, secondPart).payloadEnd;
}

SignatureParts locateSignature(const std::string& country, const Buffer& data, int payloadOffset,
                               const Buffer& secondPart, korvTavroCpp::Log* log) {
  SignatureParts parts;
  const int size = data.size();
  const unsigned char* bytes = data.data(0);
  // An offset outside the text gives TooShort, with both vectors left empty.
  if (payloadOffset < 0 || payloadOffset > size) {
    parts.outcome = SignatureParts::TooShort;
    return parts;
  }
  const bool french = country != "TN";
  if (french && secondPart.size() > 0) {
    // The signature is whatever remains of the second part from its cursor on, and the whole first
    // text is signed.
    const int length = secondPart.size() - secondPart.cursor();
    if (log != nullptr) log->addInfoFormat("Tavro.verify2DDoc: signature size is %d bytes", length);
    parts.signedData.assign(bytes, bytes + size);
    parts.signature.assign(secondPart.data(secondPart.cursor()), secondPart.data(secondPart.cursor()) + length);
    return parts;
  }
  // The signed bytes end where the payload ends: at the US, or where the raw signature starts.
  const Layout layout = layoutOf(country, data, payloadOffset, secondPart);
  const int separator = layout.payloadEnd;
  if (!layout.separated) {
    if (!french) {
      if (log != nullptr) log->addError(korvTavroCpp::DecodingFailed, "Tavro.verify: signature size is unknown !");
      parts.outcome = SignatureParts::NotSeparated;
      return parts;
    }
    if (log != nullptr) log->addInfo("Tavro.verify2DDoc: signature size is unknown ! use 64 bytes");
    // The signature must lie behind the header; a shorter text cannot carry it.
    if (size - payloadOffset < kDefaultSignatureSize) {
      parts.outcome = SignatureParts::TooShort;
      return parts;
    }
    parts.signedData.assign(bytes, bytes + separator);
    parts.signature.assign(bytes + separator, bytes + size);
    return parts;
  }
  int end = size;
  // A trailing byte of 0x1F or below after the signature text is dropped, unless it is the only
  // byte after the US.
  if (end > separator + 1 && bytes[end - 1] <= 0x1F) --end;
  const unsigned char* text = bytes + separator + 1;
  const int length = end - separator - 1;
  bool decoded = false;
  // French signatures follow the US as base32 and Tunisian ones as base64.
  if (french) {
    std::string encoded(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    std::string signature;
    decoded = base32_decode(encoded, signature);
    parts.signature.assign(signature.begin(), signature.end());
  } else {
    Buffer signature;
    decoded = base64_decode(signature, text, length);
    if (decoded) parts.signature.assign(signature.data(0), signature.data(0) + signature.size());
  }
  // A signature that decodes to nothing is treated as undecodable too.
  if (!decoded || parts.signature.empty()) {
    parts.signature.clear();
    parts.outcome = SignatureParts::Undecodable;
    return parts;
  }
  if (log != nullptr) {
    log->addInfoFormat("Tavro.verify2DDoc: signature size is %d bytes", static_cast<int>(parts.signature.size()));
  }
  // The US itself is not signed, because signedData stops just before it.
  parts.signedData.assign(bytes, bytes + separator);
  return parts;
}

}  // namespace Tavro2ddoc

namespace Tavro2ddoc_FR {

using namespace Tavro2ddoc;

const DataIdentifier* findDataIdentidentier(const char* id) {
  // Looks up the slot in the FR identifier index. An id that is not two ASCII characters gives
  // null.
  return indexes().identifiersFR.find(id);
}

const char* find2dDocType(const char* code) {
  if (code == nullptr) return nullptr;
  // Document types are kept in the translation list under "doc_type_" followed by the code, so
  // code "01" looks up "doc_type_01". The row's key is returned, not its text.
  return translationKey(traduction_FR, std::string("doc_type_") + code);
}

// The language is ignored, because FR has only one translation list.
const char* traduction(const char*, const char* key) { return translate(traduction_FR, key); }

int decodePayload(const Dict2ddoc* profile, korvTavroCpp::Log* log, Buffer& data, korvTavroCpp::Field* payload) {
  while (data.remaining() > 0) {
    std::string id(1, static_cast<char>(data.read8()));
    // A US where an identifier would start ends the payload, with the cursor left just past it.
    if (id[0] == kUnitSeparator) return korvTavroCpp::Success;
    // A lone last byte gives a one-character id, which slotOf rejects, so the result is an
    // unsupported id.
    if (data.remaining() > 0) id.push_back(static_cast<char>(data.read8()));
    const DataIdentifier* identifier = profile->findDataIdentidentier(id.c_str());
    // The first unknown identifier stops decoding, and the fields added before it stay in payload.
    if (identifier == nullptr) return unsupportedId(log, id);
    bool decoded = false;
    switch (identifier->type) {
      case DecimalNumber:
      case HexadecimalNumber:
        decoded = decode101Numeric(data, payload, identifier);
        break;
      case Text:
      case Base32Text:
      case TextBlankIsDash:
      case TextBlankIsChevron:
        decoded = decode101String(data, payload, identifier);
        break;
      case FrenchCode:
        decoded = decodeFrenchCode(data, payload, identifier);
        break;
      case DateValue:
      case TimeValue:
        decoded = decode101DateTime(data, payload, identifier);
        break;
    }
    if (!decoded) {
      // Fields decoded from earlier identifiers remain in payload after a failure.
      if (log == nullptr) return korvTavroCpp::DecodingFailed;
      return log->addErrorFormat(korvTavroCpp::DecodingFailed, "Tavro.decodePayload2dDoc: Fail to decod id '%s' ",
                                 id.c_str());
    }
  }
  return korvTavroCpp::Success;
}

int getSupportedLanguages2dDoc(korvTavroCpp::StringArray* list) { return addLanguages(list, {"fr"}); }

}  // namespace Tavro2ddoc_FR

namespace Tavro2ddoc_TN {

using namespace Tavro2ddoc;

const DataIdentifier* findDataIdentidentier(const char* id) {
  return indexes().identifiersTN.find(id);
}

// TN document types come from their own value table, in any language; a null code gives null.
const char* find2dDocType(const char* code) { return find2dDocTableItem(docType, code, nullptr); }

const char* traduction(const char* language, const char* key) {
  // Only "fr" selects the French list. Any other language, null included, selects the Arabic list.
  const bool french = language != nullptr && std::strcmp(language, "fr") == 0;
  return translate(french ? traduction_FR : traduction_AR, key);
}

int decodePayload(const Dict2ddoc* profile, korvTavroCpp::Log* log, Buffer& data, korvTavroCpp::Field* payload) {
  while (data.remaining() > 0) {
    // The US is tested without being consumed, unlike in the FR loop, so the cursor stays on it.
    if (data[data.cursor()] == static_cast<unsigned char>(kUnitSeparator)) return korvTavroCpp::Success;
    // Identifier (two characters) and value length, each byte as two hexadecimal digits.
    std::string head;
    // The head is six characters. For example, "414203" gives identifier bytes 0x41 and 0x42 and a
    // length of 3 bytes, written as 6 more hex digits.
    if (data.remaining() < 6 || data.read_string(head, 6) != data.error_count()) return korvTavroCpp::DecodingFailed;
    int first = 0, second = 0, length = 0;
    if (!hexByte(head, 0, first) || !hexByte(head, 2, second)) return korvTavroCpp::DecodingFailed;
    const std::string id{static_cast<char>(first), static_cast<char>(second)};
    const DataIdentifier* identifier = profile->findDataIdentidentier(id.c_str());
    if (identifier == nullptr) return unsupportedId(log, id);
    std::string digits;
    // length counts bytes, so 2 * length hex digits must remain, and a length of 0 gives an empty
    // value.
    if (!hexByte(head, 4, length) || data.remaining() < 2 * length ||
        data.read_string(digits, 2 * length) != data.error_count()) {
      return korvTavroCpp::DecodingFailed;
    }
    std::string value;
    for (int i = 0; i < length; ++i) {
      int byte = 0;
      if (!hexByte(digits, 2 * static_cast<size_t>(i), byte)) return korvTavroCpp::DecodingFailed;
      value.push_back(static_cast<char>(byte));
    }
    // Text is stored as decoded, while dates and decimals go through the same parsers as FR
    // values.
    if (identifier->type == Text) {
      payload->add(identifier->identifier, value);
    } else if (identifier->type == DateValue) {
      korvTavroCpp::DateTime date;
      if (!decode101Date(value, date, identifier->type)) return korvTavroCpp::DecodingFailed;
      payload->add(identifier->identifier, &date, nullptr);
    } else if (identifier->type == DecimalNumber) {
      if (!decode101Numeric(value, payload, identifier)) return korvTavroCpp::DecodingFailed;
    }
  }
  return korvTavroCpp::Success;
}

// Lists Arabic first, then French.
int getSupportedLanguages2dDoc(korvTavroCpp::StringArray* list) { return addLanguages(list, {"ar", "fr"}); }

}  // namespace Tavro2ddoc_TN
