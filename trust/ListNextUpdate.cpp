/*
 * Reads the edition and NextUpdate fields of a trust list and judges them. readDateTime turns an
 * xsd:dateTime into UTC seconds, and isPast, check, needsRefetch and the issue-date step of
 * compare all use it. ListEdition::compare normalises sequence numbers with sequenceDigits and
 * orders them with lowerSequence before it looks at issue dates. check and needsRefetch both
 * depend on isPast, so a date that does not read is treated as past by both.
 */
#include "trust/ListNextUpdate.h"

#include <cctype>
#include <cstdio>

#include "core/Utils.h"
#include "iso22376/DateTime.h"
#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "iso22376/XmlDoc.h"

namespace korvTavroCpp {

namespace {

// An xsd:dateTime ("2099-12-31T23:59:59Z", fraction and zone offset optional; none is UTC) as
// seconds since 1970 UTC.
bool readDateTime(const std::string& text, int64_t& seconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n records how many characters the six fields used. For "2099-12-31T23:59:59Z", used is 19,
  // which leaves rest at "Z".
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
    return false;
  // Values are range-checked field by field only: any day up to 31 passes, as do hour 24 and
  // second 60.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60 || hour < 0 ||
      minute < 0 || second < 0)
    return false;
  const char* rest = text.c_str() + used;
  // Fraction digits are skipped and their value is ignored, but at least one digit must follow the
  // dot.
  if (*rest == '.') {
    ++rest;
    if (!std::isdigit(static_cast<unsigned char>(*rest))) return false;
    while (std::isdigit(static_cast<unsigned char>(*rest))) ++rest;
  }
  int64_t offset = 0;
  if (*rest == 'Z') {
    ++rest;
  } else if (*rest == '+' || *rest == '-') {
    int offsetHours = 0, offsetMinutes = 0, offsetUsed = 0;
    // The offset must be exactly "hh:mm", five characters. "+2:00" has offsetUsed 4 and is
    // refused.
    if (std::sscanf(rest + 1, "%2d:%2d%n", &offsetHours, &offsetMinutes, &offsetUsed) != 2 || offsetUsed != 5)
      return false;
    // For "12:00:00+02:00" the offset is 7200, and subtracting it gives 10:00:00 UTC.
    offset = (offsetHours * 60 + offsetMinutes) * 60 * (*rest == '+' ? 1 : -1);
    rest += 1 + offsetUsed;
  }
  // Any trailing text, spaces included, makes the whole value unreadable.
  if (*rest != '\0') return false;
  seconds = convertDate2SecondFromRef(Iso22376::DateTime(year, month, day, hour, minute, second)) - offset;
  return true;
}

// A sequence number without its leading zeros; empty when the text is not a non-negative integer.
std::string sequenceDigits(const std::string& text) {
  if (text.empty()) return std::string();
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::string();
  // "007" becomes "7" and "000" becomes "0", so equal numbers compare equal whatever their
  // padding.
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

// Whether the sequence number a (digits, no leading zero) is lower than b.
bool lowerSequence(const std::string& a, const std::string& b) {
  // Comparing lengths first orders numbers of any size without overflow. "9" < "10" because size 1
  // < 2, and equal lengths compare as text.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

ListEdition ListEdition::read(const XmlNode& root) {
  ListEdition edition;
  XmlNode sequence = XmlNode(root).getChild("SchemeInformation/TSLSequenceNumber");
  if (sequence.node != nullptr) edition.sequenceNumber = trimBlanks(sequence.content());
  XmlNode issued = XmlNode(root).getChild("SchemeInformation/ListIssueDateTime");
  if (issued.node != nullptr) edition.issued = trimBlanks(issued.content());
  return edition;
}

ListEdition::Order ListEdition::compare(const ListEdition& inHand, std::string* why) const {
  auto older = [why](const std::string& text) {
    if (why != nullptr) *why = text;
    return Order::Older;
  };
  const std::string mine = sequenceDigits(sequenceNumber);
  const std::string theirs = sequenceDigits(inHand.sequenceNumber);
  // Only this edition's value decides here. A present number beats a missing one, so mine read and
  // theirs empty gives Later.
  if (mine != theirs) {
    if (mine.empty()) return older("no sequence number < " + theirs);
    if (!theirs.empty() && lowerSequence(mine, theirs)) return older("sequence " + mine + " < " + theirs);
    return Order::Later;
  }
  int64_t myIssue = 0;
  int64_t theirIssue = 0;
  const bool mineRead = readDateTime(issued, myIssue);
  const bool theirsRead = readDateTime(inHand.issued, theirIssue);
  // When neither date reads, the dates do not decide. When only theirs fails to read, mine wins.
  if (!mineRead && !theirsRead) return Order::Same;
  if (!mineRead) return older("no issue date < " + inHand.issued);
  if (!theirsRead || myIssue > theirIssue) return Order::Later;
  if (myIssue < theirIssue) return older("issued " + issued + " < " + inHand.issued);
  return Order::Same;
}

ListNextUpdate ListNextUpdate::read(const XmlNode& root) {
  ListNextUpdate next;
  XmlNode element = XmlNode(root).getChild("SchemeInformation/NextUpdate");
  if (element.node == nullptr) return next;
  XmlNode dateTime = element.getChild("dateTime");
  // A NextUpdate element with no dateTime child is read as a closed list.
  if (dateTime.node == nullptr) {
    next.state = State::Closed;
    return next;
  }
  next.state = State::Given;
  next.dateTime = trimBlanks(dateTime.content());
  return next;
}

bool ListNextUpdate::isPast(int64_t now) const {
  if (state == State::NotGiven) return false;
  if (state == State::Closed) return true;
  int64_t seconds = 0;
  // The comparison is strict, so a next update equal to now is not yet past.
  return !readDateTime(dateTime, seconds) || seconds < now;
}

int ListNextUpdate::check(Iso22376::Log& log, const char* checkName, int64_t now, const std::string& address,
                          std::string* reason) const {
  using Iso22376::Status::RevocationInfoValidityPeriod;
  if (state == State::NotGiven) {
    log.addWarningFormat("%s: the list gives no next update; its freshness is not known.", checkName);
    return 0;
  }
  // Past this line the state is Closed, or Given with a date that is past or does not read.
  if (state == State::Given && !isPast(now)) return 0;
  std::string text = address.empty() ? "the list" : "the list '" + address + "'";
  if (state == State::Closed) {
    text += " is closed (no next update).";
  } else {
    Iso22376::DateTime nowUtc;
    // now is rendered as UTC, with "Z" appended for the message.
    nowUtc.convertSecondsFromRef(now);
    text += " is not up to date (next update " + dateTime + ", now " + nowUtc.toString() + "Z).";
  }
  if (reason != nullptr) *reason = text;
  return log.addErrorFormat(RevocationInfoValidityPeriod, "%s: %s", checkName, text.c_str());
}

bool ListNextUpdate::needsRefetch(Iso22376::Log& log, const char* step, const std::string& address,
                                  int64_t now) const {
  // A list that gives no next update is never fetched again, because isPast is false for NotGiven.
  if (!isPast(now)) return false;
  log.addWarningFormat("%s: '%s' is past its next update (%s), fetched again.", step, address.c_str(),
                       state == State::Closed ? "closed" : dateTime.c_str());
  return true;
}

}  // namespace korvTavroCpp
