// A decoded 2D-Doc field as one comparable text: its type letter and its value.
#pragma once

#include <cstdio>
#include <string>

#include "iso22376/Field.h"

// "S:text", "I:42", "F:12,5" (the kept text), "D:2023-12-31", "T:2023-12-31 08:05:00", "H:08:05:00".
inline std::string fieldText(Iso22376::Field* field) {
  if (field == nullptr) return "(none)";
  char out[64];
  const Iso22376::DateTime& d = field->date;
  switch (field->type) {
    case Iso22376::FieldString:
      return "S:" + field->text;
    case Iso22376::FieldInteger:
      return "I:" + std::to_string(field->getValueAsInteger());
    case Iso22376::FieldFloat:
      return "F:" + field->text;
    case Iso22376::FieldDate:
      if (!d.isDateValid()) return "D:none";
      std::snprintf(out, sizeof out, "D:%04d-%02d-%02d", d.year, d.month, d.day);
      return out;
    case Iso22376::FieldTimestamp:
      std::snprintf(out, sizeof out, "T:%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                    d.second);
      return out;
    case Iso22376::FieldTime:
      std::snprintf(out, sizeof out, "H:%02d:%02d:%02d", d.hour, d.minute, d.second);
      return out;
    default:
      return "type " + std::to_string(static_cast<int>(field->type));
  }
}
