/*
 * Checks the French and Tunisian 2D-Doc lookup tables: entry counts, the order and label keys of
 * the identifier maps, selected row attributes, lookup edge cases, and the country table.
 * Translation tables are walked up to an entry with a null key, and TableItem tables up to a null
 * text. Identifier rows are found with findDataIdentidentier, and codes are turned into text with
 * find2dDocTableItem and traduction.
 */
#include "core/TwoDDocTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/TwoDDocDecoding.h"

using namespace Tavro2ddoc;

namespace {

std::set<std::string> keysOf(const Translation* table) {
  std::set<std::string> keys;
  // Walks to the null-key entry; the set drops any repeated key.
  for (const Translation* t = table; t->key != nullptr; ++t) keys.insert(t->key);
  return keys;
}

}  // namespace

TEST(TwoDDocTables, Counts) {
  struct Case {
    const char* name;
    int count;
    int expected;
  };
  // Each count is checked against a fixed figure, so adding or removing an entry in any table
  // fails here until the figure is updated.
  const Case cases[] = {
      {"French identifiers", Tavro2ddoc_FR::dataIdentifierCount, 478},
      {"French translations", countItems(Tavro2ddoc_FR::traduction_FR), 536},
      // The four names that ran two countries together are split, and NZ is added.
      {"countries", countItems(table_ISO3166_1A2), 269},
      // "7K" stands beside the lower-case "7k".
      {"Tunisian identifiers", Tavro2ddoc_TN::dataIdentifierCount, 451},
      {"Tunisian document types", countItems(Tavro2ddoc_TN::docType), 126},
      // ... with a label of its own.
      {"Tunisian Arabic translations", countItems(Tavro2ddoc_TN::traduction_AR), 576},
      {"Tunisian French translations", countItems(Tavro2ddoc_TN::traduction_FR), 576},
      {"tableE5", countItems(Tavro2ddoc_FR::tableE5), 55},
      {"tableE0", countItems(Tavro2ddoc_FR::tableE0), 24},
      {"tableJA", countItems(Tavro2ddoc_FR::tableJA), 15},
      {"table14", countItems(Tavro2ddoc_TN::table14), 2 * 218},
      {"table0Y", countItems(Tavro2ddoc_TN::table0Y), 2 * 180},
      {"table0Z", countItems(Tavro2ddoc_TN::table0Z), 2 * 385},
      {"table1G", countItems(Tavro2ddoc_TN::table1G), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count, c.expected);
  }
}

TEST(TwoDDocTables, FrenchIdentifiersAreOrderedAndLabelled) {
  const std::set<std::string> labels = keysOf(Tavro2ddoc_FR::traduction_FR);
  for (int i = 0; i < Tavro2ddoc_FR::dataIdentifierCount; ++i) {
    const DataIdentifier& row = Tavro2ddoc_FR::dataIdentifierMap[i];
    SCOPED_TRACE(row.identifier);
    if (i > 0) {
      // Strictly ascending by strcmp, which also rules out duplicate identifiers.
      EXPECT_LT(std::strcmp(Tavro2ddoc_FR::dataIdentifierMap[i - 1].identifier, row.identifier), 0);
    }
    // Each label key is "id_" followed by the identifier, and it must exist in traduction_FR.
    EXPECT_EQ(std::string(row.labelKey), std::string("id_") + row.identifier);
    EXPECT_EQ(labels.count(row.labelKey), 1u);
  }
  // The labels come first, in table order.
  EXPECT_STREQ(Tavro2ddoc_FR::traduction_FR[0].key, "id_01");
  EXPECT_STREQ(Tavro2ddoc_FR::traduction_FR[0].text, "Identifiant unique du document.");
  // Index 478 equals dataIdentifierCount, so the document type entries begin right after the
  // identifier labels.
  EXPECT_STREQ(Tavro2ddoc_FR::traduction_FR[478].key, "doc_type_00");
}

TEST(TwoDDocTables, FrenchRows) {
  struct Case {
    const char* id;
    DataIdentifierType type;
    int minLength;
    int maxLength;
    const TableItem* table;
  };
  // A maxLength of -1 leaves the length open; 0D is fixed at exactly 36 characters.
  const Case cases[] = {
      {"01", Text, 0, -1, nullptr},
      {"0C", Base32Text, 0, -1, nullptr},
      {"0D", TextBlankIsDash, 36, 36, nullptr},
      {"D2", FrenchCode, 0, 20, nullptr},
      {"6F", TextBlankIsChevron, 0, 90, nullptr},
      {"BF", HexadecimalNumber, 3, 3, nullptr},
      {"07", TimeValue, 6, 6, nullptr},
      {"8D", DateValue, 14, 14, nullptr},
      {"43", DecimalNumber, 1, 5, nullptr},
      {"1D", DecimalNumber, 0, 16, nullptr},
      {"26", Text, 2, 2, table_ISO3166_1A2},
      {"F3", Text, 1, 1, Tavro2ddoc_FR::tableGenre},
      {"7O", DecimalNumber, 1, 1, Tavro2ddoc_FR::tableBoolean},
      {"ED", Text, 1, 3, Tavro2ddoc_FR::tableED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const DataIdentifier* row = Tavro2ddoc_FR::findDataIdentidentier(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, c.type);
    EXPECT_EQ(row->minLength, c.minLength);
    EXPECT_EQ(row->maxLength, c.maxLength);
    EXPECT_EQ(row->table, c.table);
  }
}

TEST(TwoDDocTables, TunisianRowsAndKeys) {
  const std::set<std::string> arabic = keysOf(Tavro2ddoc_TN::traduction_AR);
  const std::set<std::string> french = keysOf(Tavro2ddoc_TN::traduction_FR);
  // Both Tunisian languages translate the same set of keys.
  EXPECT_EQ(arabic, french);
  for (int i = 0; i < Tavro2ddoc_TN::dataIdentifierCount; ++i) {
    const DataIdentifier& row = Tavro2ddoc_TN::dataIdentifierMap[i];
    SCOPED_TRACE(row.identifier);
    EXPECT_EQ(row.minLength, 0);
    EXPECT_EQ(row.maxLength, -1);
    EXPECT_TRUE(row.type == Text || row.type == DateValue);
    EXPECT_EQ(arabic.count(row.labelKey), 1u);
  }
  // The first 126 Arabic keys equal the docType texts in order, so each document type text is a
  // translation key.
  for (int i = 0; i < 126; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Tavro2ddoc_TN::traduction_AR[i].key, Tavro2ddoc_TN::docType[i].text);
  }
  struct Case {
    const char* id;
    DataIdentifierType type;
    const char* labelKey;
    const TableItem* table;
  };
  // "OU" and "0U" share the label id_0U, while 7k and 7K stay separate rows.
  const Case cases[] = {
      {"0U", DateValue, "id_0U", nullptr},
      {"OU", DateValue, "id_0U", nullptr},
      {"7k", Text, "id_7k", nullptr},
      {"7K", Text, "id_7K", nullptr},
      {"1G", Text, "id_1G", Tavro2ddoc_TN::table1G},
      {"SW", DateValue, "id_SW", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const DataIdentifier* row = Tavro2ddoc_TN::findDataIdentidentier(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, c.type);
    EXPECT_STREQ(row->labelKey, c.labelKey);
    EXPECT_EQ(row->table, c.table);
  }
}

TEST(TwoDDocTables, LookUpEdgeCases) {
  // The identifier index keeps a slot per pair of ASCII characters.
  for (const auto& map : {std::make_pair(Tavro2ddoc_FR::dataIdentifierMap, Tavro2ddoc_FR::dataIdentifierCount),
                          std::make_pair(Tavro2ddoc_TN::dataIdentifierMap, Tavro2ddoc_TN::dataIdentifierCount)}) {
    for (int i = 0; i < map.second; ++i) {
      const char* id = map.first[i].identifier;
      EXPECT_TRUE(std::strlen(id) == 2 && static_cast<unsigned char>(id[0]) < 128 &&
                  static_cast<unsigned char>(id[1]) < 128)
          << id;
    }
  }
  // The French profile has 7K but not 7k, and a null identifier gives null rather than a row.
  EXPECT_EQ(Tavro2ddoc_FR::findDataIdentidentier("7k"), nullptr);
  EXPECT_NE(Tavro2ddoc_FR::findDataIdentidentier("7K"), nullptr);
  EXPECT_EQ(Tavro2ddoc_TN::findDataIdentidentier("4Q"), nullptr);
  EXPECT_EQ(Tavro2ddoc_FR::findDataIdentidentier(nullptr), nullptr);

  // Entries are chosen by language: "ar" and a null language pick different texts, and an unlisted
  // language or a null table gives null.
  EXPECT_STREQ(find2dDocTableItem(Tavro2ddoc_TN::table1G, "R", "ar"), "مرفوض");
  EXPECT_STREQ(find2dDocTableItem(Tavro2ddoc_TN::table1G, "R", nullptr), "Refusé");
  EXPECT_EQ(find2dDocTableItem(Tavro2ddoc_TN::table1G, "R", "en"), nullptr);
  EXPECT_EQ(find2dDocTableItem(nullptr, "R", nullptr), nullptr);
  EXPECT_STREQ(find2dDocTableItem(Tavro2ddoc_TN::table0Y, "", "fr"), "");

  // find2dDocType returns a translation key, which traduction turns into text.
  EXPECT_STREQ(Tavro2ddoc_FR::traduction(nullptr, Tavro2ddoc_FR::find2dDocType("08")), "MRZ");
  EXPECT_STREQ(Tavro2ddoc_FR::find2dDocType("B2"), "doc_type_B2");
  EXPECT_EQ(Tavro2ddoc_FR::find2dDocType("ZZ"), nullptr);
  EXPECT_STREQ(Tavro2ddoc_TN::find2dDocType("04"), "doc_type_04");
  EXPECT_EQ(Tavro2ddoc_TN::find2dDocType("0O"), nullptr);
  EXPECT_STREQ(Tavro2ddoc_TN::traduction("ar", "doc_type_04"), "شهادة بكالوريا");
  // A null language gives the Arabic text for Tunisian keys. "id_OU" has no translation because
  // that row uses id_0U.
  EXPECT_STREQ(Tavro2ddoc_TN::traduction(nullptr, "doc_type_04"), "شهادة بكالوريا");
  EXPECT_STRNE(Tavro2ddoc_TN::traduction("fr", "doc_type_04"), "شهادة بكالوريا");
  EXPECT_EQ(Tavro2ddoc_TN::traduction("fr", "id_OU"), nullptr);
}

// Besides country codes, the table holds codes such as XA, XB, XX and ZZ.
TEST(TwoDDocTables, Countries) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"AF", "Afghanistan"}, {"FR", "France"},   {"ZA", "Afrique du Sud"}, {"AX", "Åland"},
      {"DZ", "Algérie"},     {"DE", "Allemagne"}, {"AO", "Angola"},        {"AI", "Anguilla"},
      {"SE", "Suède"},       {"CH", "Suisse"},   {"NZ", "Nouvelle-Zélande"}, {"XA", "Apatride"},
      {"XB", "Refugié"},     {"XX", "Indéterminé"}, {"ZC", "."},          {"ZZ", "En Mer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(find2dDocTableItem(table_ISO3166_1A2, c.code, nullptr), c.name);
  }
  std::set<std::string> codes;
  for (const TableItem* item = table_ISO3166_1A2; item->text != nullptr; ++item) {
    // Codes must be unique, and no item carries a language, so a null-language lookup finds each
    // one.
    EXPECT_TRUE(codes.insert(item->code).second) << item->code;
    EXPECT_EQ(item->language, nullptr);
  }
}
