// What a trust list (LoTL, TSL, national 2D-Doc TSL) says of its next update, and how that
// decides whether the list may still be trusted; and which edition of its list a document is.
#pragma once

#include <cstdint>
#include <string>

class XmlNode;

namespace Iso22376 {
class Log;
}  // namespace Iso22376

namespace korvTavroCpp {

class ListNextUpdate {
 public:
  // NotGiven: no NextUpdate element. Closed: a NextUpdate element without dateTime, which
  // marks a list that will not be updated again (ETSI TS 119 612). Given: its dateTime text.
  enum class State { NotGiven, Closed, Given };

  // Reads SchemeInformation/NextUpdate under the list's root element.
  static ListNextUpdate read(const XmlNode& root);

  // Whether the list is not to be trusted at now (seconds since 1970 UTC) as it stands: closed,
  // past its date, or a date that does not read. A list that gives none never is.
  bool isPast(int64_t now) const;

  // The governance judgement of the list's freshness, logged under checkName: 0 for a list
  // that may be used (one without next update with a warning), else -8020 logged. The message
  // names the list by address when one is given ("the list '<address>' is not up to date (next
  // update ..., now ...)."); reason, when given, receives it without checkName.
  int check(Iso22376::Log& log, const char* checkName, int64_t now, const std::string& address = std::string(),
            std::string* reason = nullptr) const;

  // A list past its next update may be an old copy kept by a cache: true, with a warning
  // naming step and address, when it is to be fetched once more past every cache.
  bool needsRefetch(Iso22376::Log& log, const char* step, const std::string& address, int64_t now) const;

  State state = State::NotGiven;
  std::string dateTime;  // trimmed text of NextUpdate/dateTime when given
};

// The edition of a list: its sequence number, then its issue date. A refresh replaces the list in
// hand only when it is strictly later, so that a replayed old list never takes back what a later
// one withdrew, and another list under the same number never passes for the one in hand.
class ListEdition {
 public:
  enum class Order { Older, Same, Later };

  // Reads SchemeInformation/TSLSequenceNumber and SchemeInformation/ListIssueDateTime under the
  // list's root element.
  static ListEdition read(const XmlNode& root);

  // How this edition stands against inHand: by the sequence numbers, then, when those do not
  // decide, by the issue dates. A value that is missing or does not read ranks below one that
  // does; two missing values do not decide. why, when given, receives what decided an older
  // edition, in a few words ("sequence 1 < 5", "issued ... < ...", "no sequence number < 5").
  Order compare(const ListEdition& inHand, std::string* why = nullptr) const;

  std::string sequenceNumber;  // trimmed text of TSLSequenceNumber; empty when absent
  std::string issued;          // trimmed text of ListIssueDateTime; empty when absent
};

}  // namespace korvTavroCpp
