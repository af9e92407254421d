/*
 * Turns the seal's log into caller output. Items are copied into caller handles, JSON is built as
 * a log array of timestamp, type, error and message entries, and HTML lines are coloured by item
 * type. Debug items are exported only when asked for. The buffer-taking exports build the text
 * into the log's export text and hand it out through a two-call size exchange.
 */
#include "core/Log.h"

#include <json/json.h>

#include <cstdint>

#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

// Sixteen colours, indexed by the four-bit halves of a line attribute.
const char* const COLOR_HTML[16] = {"#000000", "#000080", "#008000", "#008080", "#800000", "#800080",
                                    "#808000", "#C0C0C0", "#808080", "#0000FF", "#00FF00", "#00FFFF",
                                    "#FF0000", "#FF00FF", "#FFFF00", "#FFFFFF"};

// White background (15) with black text (0); this value means a plain line written without colour
// attributes.
constexpr uint8_t kDefaultAttribute = 0xF0;

// High four bits: background colour index; low four bits: text colour index.
uint8_t lineAttribute(Iso22376::LogItemType type) {
  // For example, an error's 0xCF gives background 12, #FF0000, and text 15, #FFFFFF.
  switch (type) {
    case Iso22376::LogWarning:
      return 0x0B;
    case Iso22376::LogError:
      return 0xCF;
    case Iso22376::LogDebug:
      return 0x0E;
    default:
      return kDefaultAttribute;
  }
}

bool isExported(const Iso22376::LogItem& item, bool debug) { return debug || item.type != Iso22376::LogDebug; }

const char* codeMessage(int code) {
  // A code without a message yields the empty text, so the JSON error entry and the HTML error
  // column stay present but empty.
  const char* text = GetTavroErrorMessage(code);
  return text != nullptr ? text : "";
}

// Log texts come from seals, manifests and certificates, so none reaches the page as markup.
void appendHtmlEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

Log::~Log() { clear(); }

int Log::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

int Log::get(int index, korvTavroLogItem* item) const {
  const Iso22376::LogItem* source = get(index);
  // A bad index or a null handle gives InvalidParameter; otherwise the handle is checked and the
  // item copied into its object.
  if (item == nullptr || source == nullptr) return InvalidParameter;
  const int status = LogItem::checkHandle(item);
  if (status != Success) return status;
  return LogItem::getObject(item)->copyFrom(source);
}

int Log::exportToJson(const char* indentation, bool debug, std::string& text) const {
  Json::Value entries(Json::arrayValue);
  std::string timestamp;
  for (const Iso22376::LogItem& item : items) {
    if (!isExported(item, debug)) continue;
    Json::Value entry(Json::objectValue);
    // One timestamp string serves every item as the buffer for timestampStr.
    entry["timestamp"] = item.timestampStr(timestamp);
    entry["type"] = logItemTypeName(item.type);
    // Only error items carry the error entry with their code's message.
    if (item.type == Iso22376::LogError) entry["error"] = codeMessage(item.code);
    entry["msg"] = item.message;
    entries.append(std::move(entry));
  }
  Json::Value root(Json::objectValue);
  root["log"] = std::move(entries);

  Json::StreamWriterBuilder builder;
  builder["enableYAMLCompatibility"] = false;
  // An empty indentation puts the whole document on one line.
  builder["indentation"] = indentation != nullptr ? indentation : "";
  text = Json::writeString(builder, root);
  return Success;
}

int Log::exportToHtml(bool debug, std::string& text) const {
  text += "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\n";
  std::string timestamp;
  for (const Iso22376::LogItem& item : items) {
    if (!isExported(item, debug)) continue;
    const uint8_t attribute = lineAttribute(item.type);
    if (attribute == kDefaultAttribute) {
      text += "<font face='Courier New'>";
    } else {
      // The low four bits pick the text colour and the high four the background, which is left out
      // when it is white (15).
      const int background = attribute >> 4;
      text += "<font face='Courier New' color='";
      text += COLOR_HTML[attribute & 0x0F];
      if (background != 15) {
        text += "' style='background-color:";
        text += COLOR_HTML[background];
      }
      text += "'>";
    }
    text += item.timestampStr(timestamp);
    text += ';';
    text += logItemTypeName(item.type);
    text += ';';
    if (item.type == Iso22376::LogError) {
      appendHtmlEscaped(text, codeMessage(item.code));
      text += ';';
    }
    // Only the code message and the item message are escaped; the timestamp and type name are
    // written as they are.
    appendHtmlEscaped(text, item.message);
    text += "</font><br>\n";
  }
  return Success;
}

int Log::exportToJson(const char* indentation, bool debug, char* buffer, int* size) {
  // EmptyAfterCopy: once the built text has been copied into the caller's buffer, it is dropped
  // from exportText.
  return getCodegenApiBuiltString(exportText, buffer, size, KeptText::EmptyAfterCopy,
                                  [&](std::string& text) { return exportToJson(indentation, debug, text); });
}

int Log::exportToHtml(bool debug, char* buffer, int* size) {
  return getCodegenApiBuiltString(exportText, buffer, size, KeptText::EmptyAfterCopy,
                                  [&](std::string& text) { return exportToHtml(debug, text); });
}

}  // namespace korvTavroCpp
