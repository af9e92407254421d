/*
 * Checks that the two readers of a trust list, the LotlParser walk and the national
 * TrustServiceStatusList, give the same ListNextUpdate and ListEdition for the same text. Each
 * table case builds a small list, parses it with both readers, and checks both results the same
 * way. For the next update, that covers its state, whether it is past a fixed now, what check
 * returns and logs, and what needsRefetch logs. For editions, it covers the order compare reports
 * and the reason it writes. A further test reads the next update from the kit's lists as the
 * national reader gives it.
 */
#include "trust/ListNextUpdate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"
#include "trust/tests/TestKit.h"

namespace {

using korvTavroCpp::ListNextUpdate;
using State = korvTavroCpp::ListNextUpdate::State;

// A fixed now keeps every case deterministic; the case dates sit just before, at, or after this
// instant.
const int64_t kNow = 1735689600;  // 2025-01-01T00:00:00Z

// A TSL whose scheme information holds element (nothing when empty).
std::string listWith(const std::string& element) {
  // The sequence number is always 1, so only the element passed in differs between cases; with an
  // empty element the scheme information has no NextUpdate at all.
  return "<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\"><SchemeInformation>"
         "<TSLSequenceNumber>1</TSLSequenceNumber>" + element +
         "</SchemeInformation><TrustServiceProviderList/></TrustServiceStatusList>";
}

std::string dateTime(const std::string& text) { return "<NextUpdate><dateTime>" + text + "</dateTime></NextUpdate>"; }

// Matches type, code and message exactly; a message that only contains the text does not count.
bool logHas(const Iso22376::Log& log, int type, int code, const std::string& text) {
  for (const Iso22376::LogItem& item : log.items)
    if (item.type == type && item.code == code && item.message == text) return true;
  return false;
}

}  // namespace

// Both readers (the LoTL and TSL walk's, the national 2D-Doc TSL's) read the same next update,
// judged against now; only a list that gives none is used without knowing its freshness.
TEST(ListNextUpdateTest, ReadAndJudgedAgainstNow) {
  // The stale message's prefix; for Given cases the loop appends the case's raw date text and ",
  // now 2025-01-01T00:00:00Z).".
  const std::string stale = "checkName: the list is not up to date (next update ";
  struct Case {
    std::string element;
    State state;
    bool past;
    int type;             // of the check's log item
    int code;
    std::string message;  // the check's log item; for a stale list, completed with the date and now
  };
  // A list without NextUpdate is NotGiven: check logs this warning with code 0 and returns 0, and
  // needsRefetch does not ask for a refetch.
  const std::string noNext = "checkName: the list gives no next update; its freshness is not known.";
  const std::string closed = "checkName: the list is closed (no next update).";
  const int warning = Iso22376::LogWarning;
  const int error = Iso22376::LogError;
  // outOfDate is both the status check returns and the code of its error item.
  const int outOfDate = Iso22376::Status::RevocationInfoValidityPeriod;
  // Dates are compared as instants: "2025-01-01T00:30:00+01:00" is 2024-12-31T23:30Z, so it is
  // past, while "2024-12-31T23:30:00-01:00" is 2025-01-01T00:30Z, so it is not. A date equal to
  // now is not past. An empty NextUpdate is Closed and past. An empty, unreadable or trailing-junk
  // date is Given but past.
  const Case cases[] = {
      {"", State::NotGiven, false, warning, 0, noNext},
      {"<NextUpdate/>", State::Closed, true, error, outOfDate, closed},
      {"<NextUpdate></NextUpdate>", State::Closed, true, error, outOfDate, closed},
      {dateTime("2025-01-01T00:00:00Z"), State::Given, false, 0, 0, ""},
      {dateTime(" 2099-12-31T00:00:00Z\n"), State::Given, false, 0, 0, ""},
      {dateTime("2024-12-31T23:59:59Z"), State::Given, true, error, outOfDate, "2024-12-31T23:59:59Z"},
      {dateTime("2025-01-01T00:30:00+01:00"), State::Given, true, error, outOfDate, "2025-01-01T00:30:00+01:00"},
      {dateTime("2024-12-31T23:30:00-01:00"), State::Given, false, 0, 0, ""},
      {dateTime("2025-01-01T00:00:00.5Z"), State::Given, false, 0, 0, ""},
      {dateTime("2025-01-01T00:00:00"), State::Given, false, 0, 0, ""},
      {dateTime("next year"), State::Given, true, error, outOfDate, "next year"},
      {dateTime(""), State::Given, true, error, outOfDate, ""},
      {dateTime("2025-13-01T00:00:00Z"), State::Given, true, error, outOfDate, "2025-13-01T00:00:00Z"},
      {dateTime("2025-01-01T00:00:00Zjunk"), State::Given, true, error, outOfDate, "2025-01-01T00:00:00Zjunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Iso22376::Log log;
    TavroLotl::LotlParser walk(&log);
    // Each case is read by both readers into the same log; a parse failure stops the case.
    walk.load(listWith(c.element).c_str());
    ASSERT_EQ(0, walk.parse());
    korvTavroCpp::TrustServiceStatusList national(&log);
    national.load(listWith(c.element).c_str());
    ASSERT_EQ(0, national.parse());
    // The walk's field and the national reader's result go through the same checks, so any
    // difference between the readers fails.
    for (const ListNextUpdate& next : {walk.nextUpdate, national.readNextUpdate()}) {
      EXPECT_EQ(c.state, next.state);
      EXPECT_EQ(c.past, next.isPast(kNow));
      Iso22376::Log judged;
      // check returns outOfDate exactly when the case expects an error item, and 0 for a warning
      // or no item.
      EXPECT_EQ(c.type == error ? outOfDate : 0, next.check(judged, "checkName", kNow));
      // A type of 0 means the list is fresh, and check must log nothing.
      if (c.type == 0) {
        EXPECT_TRUE(judged.items.empty());
      } else if (c.state == State::Given) {
        EXPECT_TRUE(logHas(judged, c.type, c.code,
                           stale + c.message + ", now 2025-01-01T00:00:00Z)."));
      } else {
        EXPECT_TRUE(logHas(judged, c.type, c.code, c.message));
      }
      // needsRefetch returns true exactly for a past list and then logs one item; otherwise it
      // logs none.
      Iso22376::Log fetched;
      EXPECT_EQ(c.past, next.needsRefetch(fetched, "step", "https://lists.test/tsl.xml", kNow));
      EXPECT_EQ(c.past ? 1u : 0u, fetched.items.size());
    }
  }
}

// The kit's lists: the seal TSL, its stale copy, and the national 2D-Doc TSL with its variants.
TEST(ListNextUpdateTest, KitLists) {
  // Each kit file gives its NextUpdate state and the date text exactly as written; Closed and
  // NotGiven lists give an empty date.
  struct Case {
    const char* file;
    State state;
    const char* dateTime;
  };
  const Case cases[] = {
      {"seal/tsl.xml", State::Given, "2099-12-31T00:00:00Z"},
      {"seal-tsl-stale.xml", State::Given, "2020-01-01T00:00:00Z"},
      {"2ddoc/tsl.xml", State::Given, "2099-12-31T00:00:00Z"},
      {"2ddoc/tsl-stale.xml", State::Given, "2020-01-01T00:00:00Z"},
      {"2ddoc/tsl-closed.xml", State::Closed, ""},
      {"2ddoc/tsl-no-next-update.xml", State::NotGiven, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<unsigned char> bytes = korvTest::readKitFile(c.file);
    ASSERT_FALSE(bytes.empty());
    Iso22376::Log log;
    korvTavroCpp::TrustServiceStatusList list(&log);
    // This load takes a byte pointer and an explicit length rather than a C string.
    list.load(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(0, list.parse());
    const ListNextUpdate next = list.readNextUpdate();
    EXPECT_EQ(c.state, next.state);
    EXPECT_EQ(c.dateTime, next.dateTime);
  }
}

// How two editions of a list stand, as both readers read them: by the sequence numbers, then by
// the issue dates; a value missing or unreadable ranks below a present one, and nothing told
// apart is the same edition.
TEST(ListNextUpdateTest, EditionsOrderedBySequenceThenIssueDate) {
  // An empty argument leaves its element out, so empty here means a missing value, not an empty
  // element.
  auto edition = [](const std::string& sequence, const std::string& issued) {
    std::string scheme;
    if (!sequence.empty()) scheme += "<TSLSequenceNumber>" + sequence + "</TSLSequenceNumber>";
    if (!issued.empty()) scheme += "<ListIssueDateTime>" + issued + "</ListIssueDateTime>";
    return "<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\"><SchemeInformation>" + scheme +
           "</SchemeInformation><TrustServiceProviderList/></TrustServiceStatusList>";
  };
  using Order = korvTavroCpp::ListEdition::Order;
  struct Case {
    const char* name;
    std::string refresh;
    std::string inHand;
    Order order;
    std::string older;  // why the refresh is older; empty when it is not
  };
  const std::string jan25 = "2025-01-01T00:00:00Z";
  // The sequence decides first; the issue date decides only when the sequences tie. Sequences are
  // compared as whole numbers after trimming: " 9 " is below "10", "007" equals "7", and values
  // above 64 bits still order correctly. Issue dates are compared as instants:
  // 2024-06-01T00:00:00+02:00 is 2024-05-31T22:00Z, which is older than 2024-06-01T00:00Z.
  const Case cases[] = {
      {"lower sequence", edition("1", ""), edition("5", ""), Order::Older, "sequence 1 < 5"},
      {"lower sequence, later issue date", edition("4", "2026-01-01T00:00:00Z"), edition("5", jan25), Order::Older,
       "sequence 4 < 5"},
      {"higher sequence", edition("6", ""), edition("5", ""), Order::Later, ""},
      {"higher sequence, earlier issue date", edition("6", "2024-01-01T00:00:00Z"), edition("5", jan25),
       Order::Later, ""},
      {"sequence compared as a number", edition(" 9 ", ""), edition("10", ""), Order::Older, "sequence 9 < 10"},
      {"leading zeros", edition("007", ""), edition("7", ""), Order::Same, ""},
      {"beyond 64 bits", edition("18446744073709551616", ""), edition("18446744073709551617", ""), Order::Older,
       "sequence 18446744073709551616 < 18446744073709551617"},
      {"the same edition", edition("5", jan25), edition("5", jan25), Order::Same, ""},
      {"the same instant in another zone", edition("5", "2025-01-01T01:00:00+01:00"), edition("5", jan25),
       Order::Same, ""},
      {"same sequence, no issue dates", edition("5", ""), edition("5", ""), Order::Same, ""},
      {"same sequence, earlier issue date", edition("5", "2024-06-01T00:00:00Z"), edition("5", jan25), Order::Older,
       "issued 2024-06-01T00:00:00Z < 2025-01-01T00:00:00Z"},
      {"same sequence, later issue date", edition("5", "2025-06-01T00:00:00Z"), edition("5", jan25), Order::Later,
       ""},
      {"no sequence, earlier issue date", edition("", "2024-06-01T00:00:00+02:00"), edition("", "2024-06-01T00:00:00Z"),
       Order::Older, "issued 2024-06-01T00:00:00+02:00 < 2024-06-01T00:00:00Z"},
      // A missing value ranks below a present one, whichever list lacks it.
      {"a sequence that is no number", edition("five", jan25), edition("5", jan25), Order::Older,
       "no sequence number < 5"},
      {"nothing to tell them by", edition("", ""), edition("5", jan25), Order::Older, "no sequence number < 5"},
      {"a sequence where the list in hand has none", edition("1", ""), edition("", jan25), Order::Later, ""},
      {"no issue date where the list in hand has one", edition("5", ""), edition("5", jan25), Order::Older,
       "no issue date < 2025-01-01T00:00:00Z"},
      {"an issue date where the list in hand has none", edition("5", jan25), edition("5", ""), Order::Later, ""},
      {"an issue date that does not read", edition("5", "June 2025"), edition("5", jan25), Order::Older,
       "no issue date < 2025-01-01T00:00:00Z"},
      {"neither gives anything", edition("", ""), edition("", ""), Order::Same, ""},
  };
  // One log serves every read; the test does not examine it.
  Iso22376::Log log;
  // The edition as the trust-list walk reads it, and as the national list's reader does.
  auto walkEdition = [&log](const std::string& text) {
    TavroLotl::LotlParser list(&log);
    list.load(text.c_str());
    EXPECT_EQ(0, list.parseOrReuse());
    return list.edition;
  };
  auto nationalEdition = [&log](const std::string& text) {
    korvTavroCpp::TrustServiceStatusList list(&log);
    list.load(text.c_str());
    EXPECT_EQ(0, list.parse());
    return list.readEdition();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // std::function gives both lambdas one type, so one initializer list can hold the two readers.
    for (const auto& read : {std::function<korvTavroCpp::ListEdition(const std::string&)>(walkEdition),
                             std::function<korvTavroCpp::ListEdition(const std::string&)>(nationalEdition)}) {
      // why must stay empty unless the refresh is older.
      std::string why;
      EXPECT_EQ(c.order, read(c.refresh).compare(read(c.inHand), &why));
      EXPECT_EQ(c.older, why);
    }
  }
}
