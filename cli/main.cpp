// korvTavroVerifCLI: verifies one seal given as text or as a file (or only loads and checks a
// manifest), prints a report and writes the requested output files.
#include <args.hxx>

#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/utils.h"
#include "core/Tavro.h"
#include "core/TavroError.h"
#include "image/PictureReader.h"
#include "iso22376/ConsoleText.h"

using korvTavroCpp::Tavro;

namespace {

const char* const emptyInput = "<empty>";

// Every console line is flushed at once, so that the report interleaves with the library's output.
void say(const std::string& line) { std::cout << line << std::endl; }

std::string message(int code) {
  return std::string(korvTavroCpp::GetTavroErrorMessage(code)) + " (" + std::to_string(code) + ").";
}

// The line of a verification that ended with an error: the reason kept for it, which names the
// document at fault or not had (a code's own message may name another kind of document), else
// the code's message; the code follows.
std::string endingLine(const Tavro& seal, int code) {
  const std::string reason = seal.findings.heaviestMessage();
  if (reason.empty()) return message(code);
  return Iso22376::consoleText(reason) + " (" + std::to_string(code) + ").";
}

// Writes one requested output file; a failure is told on the standard error stream with the
// system's reason. False when the file was not written.
bool writeOutput(const std::string& path, const void* data, size_t length) {
  const int error = writeOutputFile(path, data, length);
  if (error == 0) return true;
  std::cerr << "Error writing file '" << path << "': " << std::strerror(error) << std::endl;
  return false;
}

bool writeOutput(const std::string& path, const std::string& text) {
  return writeOutput(path, text.data(), text.size());
}

// A requested rendering that this run does not write leaves no earlier file at its path, so
// that no page of another run stands beside this one.
void dropOutput(const char* label, const std::string& reason, const std::string& path) {
  std::string line = std::string("  - no ") + label + " written: " + reason;
  if (removeRegularFile(path)) line += "; removed the earlier '" + path + "'";
  say(line);
}

// Whether the run read a seal's header. A binary 2D-Doc seal names its format without a header
// being read, so the header's length tells, not the format.
bool headerDecoded(const Tavro& seal) { return seal.header.headerLength > 0; }

// The checks the report lines give, by switch, in the report's order.
using korvTavroCpp::Check;
const Check governanceChecks[] = {Check::Governance, Check::LotlGovernance, Check::TslGovernance,
                                  Check::ManifestGovernance};
const Check signatureChecks[] = {Check::CertificationChain, Check::SealSignature, Check::CaCertificate, Check::Usage};

// The report lines of a decoded seal: format, prefix, agency, the checks that were switched on
// and the expiry. The prefix and the agency are the seal's texts, written one line each.
void printReport(Tavro& seal) {
  korvTavroCpp::TavroFormat format = korvTavroCpp::TavroFormat::Undefined;
  seal.getFormat(&format);
  say(std::string("  Decode ok : format ") + korvTavroCpp::GetTavroFormatString(static_cast<int>(format)));
  if (seal.getHasPrefix()) say("  Prefix: '" + Iso22376::consoleText(seal.getPrefix()) + "'");
  const char* agency = seal.getIssuingAgencyCode();
  if (agency != nullptr && *agency != '\0') say("  IAC: '" + Iso22376::consoleText(agency) + "'");

  // Every word from the seal's findings, as the page's state and the record are.
  const korvTavroCpp::Verdict verdict = seal.verdict();
  auto line = [&verdict](Check check) {
    const size_t index = static_cast<size_t>(check);
    say(std::string("  ") + korvTavroCpp::verificationResultFields[index].label + ": " + verdict.words[index]);
  };
  bool governance = false;
  bool signature = false;
  seal.getVerifiesGovernance(&governance);
  seal.getVerifiesSignature(&signature);
  if (governance) {
    for (const Check check : governanceChecks) line(check);
  }
  if (signature) {
    for (const Check check : signatureChecks) line(check);
  }
  const char* notExpired = verdict.words[static_cast<size_t>(Check::NotExpired)];
  if (verdict.record.vdsNotExpired != 0) {
    say(std::string("  VDS not expired : ") + notExpired);
  } else {
    const korvTavroCpp::DateTime* expiry = seal.getVdsExpirationDate();
    // A seal not valid for another reason may have no expiry date: said so, never as "?".
    const bool known = expiry != nullptr && expiry->isDateValid();
    say(std::string("  VDS not expired: ") + notExpired + " => expiration date : " +
        (known ? expiry->toString() : std::string("none")));
  }
}

// What each output is called in the run's lines ("- output <label> : <file>").
const char* const jsonLabel = "VDS as Json";
const char* const xmlLabel = "VDS as XML";
const char* const viewLabel = "presentation view";

struct Rendering {
  args::ValueFlag<std::string>& option;
  const char* label;
  const char* failureLabel;
  std::function<int(std::string&)> build;
};

const char* const epilog =
    "Usage example:\n"
    "korvTavroVerifCLI -f data.txt\n"
    "korvTavroVerifCLI -f data.png\n"
    "korvTavroVerifCLI -f data.txt -c cache\n"
    "korvTavroVerifCLI -f data.txt -c cache -l https://tl.example/lotl/lotl.xml\n"
    "korvTavroVerifCLI -f data.txt -c cache -m manifest.xml -s -g\n"
    "korvTavroVerifCLI -v -i <empty> -m manifest.xml -g";

int run(int argc, char** argv) {
  args::ArgumentParser parser("korv Tavro Verification CLI Tool v1.2", epilog);
  args::HelpFlag help(parser, "help", "Displays this help menu.", {'h', "help"});
  args::Group inputs(parser, "At least one args is needed:", args::Group::Validators::AtLeastOne);
  args::Group addresses(parser, "These parameters are all exclusive:", args::Group::Validators::AtMostOne);
  args::ValueFlag<std::string> input(inputs, "data", "input data", {'i'});
  args::ValueFlag<std::string> inputFile(inputs, "data file", "input data file (texte or picture)", {'f'});
  args::ValueFlag<std::string> lotl(addresses, "lotl url or file", "LoTL url", {'l'});
  args::ValueFlag<std::string> tsl(addresses, "TSL url or file", "TSL url", {'t'});
  args::ValueFlag<std::string> manifest(addresses, "manifest url or file", "Manifest url", {'m'});
  args::ValueFlag<std::string> cache(parser, "cache path", "Download cache", {'c'});
  args::Flag noSignature(parser, "", "Don't verify signature", {'s'});
  args::Flag noGovernance(parser, "", "Don't verify governance", {'g'});
  args::ValueFlag<std::string> jsonFile(parser, "filename", "Output VDS as json", {'j'});
  args::ValueFlag<std::string> xmlFile(parser, "filename", "Output VDS as XML", {'x'});
  args::ValueFlag<std::string> logJsonFile(parser, "filename", "Output log as Json", {'e'});
  args::ValueFlag<std::string> logHtmlFile(parser, "filename", "Output log as HTML", {'o'});
  args::Flag debug(parser, "", "Add debug information in log", {'d'});
  args::ValueFlag<std::string> dataFile(parser, "filename", "Output CEV as text", {'q'});
  args::ValueFlag<std::string> viewFile(parser, "filename", "Output presentation view", {'p'});
  args::ValueFlag<std::string> language(parser, "language", "Language to use for XML and presentation view outputs",
                                        {'a'});
  args::Flag verbose(parser, "", "Print log to console", {'v'});

  try {
    parser.ParseCLI(argc, argv);
    // An empty folder text would put the cache files in the file system's root.
    if (cache && args::get(cache).empty()) throw args::ValidationError("Download cache path is empty");
  } catch (const args::Help&) {
    std::cout << parser;
    return 0;
  } catch (const args::Error& e) {
    // The parser's own text for a failed group does not say which options clash.
    const bool addressConflict = int{lotl.Matched()} + int{tsl.Matched()} + int{manifest.Matched()} > 1;
    if (addressConflict && dynamic_cast<const args::ValidationError*>(&e) != nullptr) {
      std::cerr << "Options -l, -t and -m exclude each other: give at most one of them." << std::endl;
    } else {
      std::cerr << e.what() << std::endl;
    }
    std::cerr << parser;
    return 1;
  }

  say("Decode Tavro");
  // Declared before the seal: the callback's user data points into it for the seal's lifetime.
  CacheFolder cacheFolder(args::get(cache));
  std::shared_ptr<Tavro> seal(new Tavro(), [](Tavro* t) { t->decrementReferenceCount(); });

  if (lotl) {
    seal->setLotlUrl(args::get(lotl).c_str());
    say("- using LoTL '" + args::get(lotl) + "'");
  }
  if (tsl) {
    seal->setTslUrl(args::get(tsl).c_str());
    say("- using TSL '" + args::get(tsl) + "'");
  }
  if (manifest) {
    seal->setManifestUrl(args::get(manifest).c_str());
    say("- using Manifest '" + args::get(manifest) + "'");
  }
  if (cache) {
    seal->setExternalResourceCallback(tavroCallbackHandler, &cacheFolder);
    say("- using download cache '" + cacheFolder.folder() + "'");
    if (!isDirectory(cacheFolder.folder())) say("- download cache folder '" + cacheFolder.folder() + "' does not exist");
  }
  if (noGovernance) {
    seal->setVerifiesGovernance(false);
    say("- don't verify governance");
  } else {
    say("- verify governance");
  }
  if (noSignature) {
    seal->setVerifiesSignature(false);
    say("- don't verify signature");
  } else {
    say("- verify signature");
  }
  if (language) say("- use '" + args::get(language) + "' language for outputs");
  if (jsonFile) say(std::string("- output ") + jsonLabel + " : " + args::get(jsonFile));
  if (xmlFile) say(std::string("- output ") + xmlLabel + " : " + args::get(xmlFile));
  if (logJsonFile) say("- output log as Json : " + args::get(logJsonFile));
  if (logHtmlFile) say("- output log as HTML : " + args::get(logHtmlFile));
  if (debug) say("- add debug informations in log");
  if (dataFile) say("- output CEV as text");
  if (viewFile) say(std::string("- output ") + viewLabel + " : " + args::get(viewFile));

  int c = korvTavroCpp::InvalidParameter;
  bool inputGiven = true;
  bool loaded = true;
  if (input) {
    if (args::get(input) != emptyInput) {
      c = seal->verifyFromString(args::get(input).c_str(), nullptr);
    } else {
      inputGiven = false;
    }
  } else {
    const std::string& path = args::get(inputFile);
    std::vector<unsigned char> bytes;
    long long size = 0;
    const InputRead read = readInputFile(path, Tavro::maxInputSize, bytes, size);
    const std::string prefix = "  Load file '" + path + "' error : ";
    switch (read) {
      case InputRead::Read:
        c = seal->verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
        break;
      case InputRead::Unreadable:
        say(prefix + "file not found !");
        break;
      case InputRead::Directory:
        say(prefix + "is a directory.");
        break;
      case InputRead::TooLarge:
        say(prefix + (size >= 0 ? "input of " + std::to_string(size) + " bytes" : std::string("input")) +
            " is larger than the " + std::to_string(Tavro::maxInputSize) + " bytes accepted.");
        break;
    }
    loaded = read == InputRead::Read;
  }

  if (!inputGiven) {
    if (*seal->getManifestUrl() != '\0') {
      say("Parse manifest");
      // Only the manifest's own check runs: the record starts cleared, as a verification's does,
      // so that the checks that do not run read as not run.
      seal->clearFindings();
      c = seal->processManifest();
      if (c != korvTavroCpp::Success) say("Parse Manifest error: " + endingLine(*seal, c));
    } else {
      say("Error: No input data and no manifest !");
    }
  }

  // The folder keeps only the refreshes the verification took.
  cacheFolder.keepTaken(*seal);

  bool allWritten = true;
  if (loaded && dataFile) {
    int size = 0;
    const unsigned char* data = seal->getData(&size);
    allWritten &= writeOutput(args::get(dataFile), data, static_cast<size_t>(size));
  }

  if (loaded) {
    say("Verification Result:");
    if (c != korvTavroCpp::Success) {
      say(endingLine(*seal, c));
    } else {
      printReport(*seal);
    }
  }

  // The renderings exist only for a verification that succeeded; when one is not written, the
  // line says whether the seal was not decoded or its verification ended with an error.
  const bool succeeded = loaded && c == korvTavroCpp::Success;
  const std::string notWritten = loaded && headerDecoded(*seal)
                                     ? "the verification ended with an error (" + std::to_string(c) + ")"
                                     : std::string("nothing was decoded");
  const char* outputLanguage = language ? args::get(language).c_str() : nullptr;
  Rendering renderings[] = {
      {jsonFile, jsonLabel, "Build VDS as Json: ",
       [&](std::string& text) { return seal->buildVdsAsJson("  ", text); }},
      {xmlFile, xmlLabel, "Build VDS as XML: ",
       [&](std::string& text) { return seal->buildVdsAsXml(outputLanguage, text); }},
      {viewFile, viewLabel, "Build HTML view: ",
       [&](std::string& text) {
         const int code = seal->buildHtmlView(outputLanguage, true);
         if (code == korvTavroCpp::Success) seal->getHtmlView(text);
         return code;
       }},
  };
  for (Rendering& r : renderings) {
    if (!r.option) continue;
    const std::string& path = args::get(r.option);
    if (!succeeded) {
      dropOutput(r.label, notWritten, path);
      continue;
    }
    std::string text;
    const int code = r.build(text);
    if (code != korvTavroCpp::Success) {
      say(r.failureLabel + message(code));
      dropOutput(r.label, "building it failed (" + std::to_string(code) + ")", path);
    } else {
      allWritten &= writeOutput(path, text);
    }
  }
  // The logs tell what happened also in a run that failed, where they are needed most.
  if (logJsonFile) {
    std::string text;
    seal->getLog()->exportToJson("  ", debug, text);
    allWritten &= writeOutput(args::get(logJsonFile), text);
  }
  if (logHtmlFile) {
    std::string text;
    seal->getLog()->exportToHtml(debug, text);
    allWritten &= writeOutput(args::get(logHtmlFile), text);
  }

  const Iso22376::Log& log = *seal->getLog();
  if (loaded && log.containErrors()) {
    say("Errors:");
    for (const Iso22376::LogItem& item : log.items) {
      if (item.type == Iso22376::LogError) say(Iso22376::consoleText(item.message));
    }
  }
  if (verbose) printLogToConsole(seal, debug);
  // A verification that failed is a normal end (the report tells it); an input that could not
  // be read or an output that could not be written is not.
  return loaded && allWritten ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // One run verifies one input: a picture's reader is started for it alone.
  korvImageCpp::readPicturesAlone();
  // Nothing escapes: an exception ends the run with status 1 and one line naming it.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "Unexpected error: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Unexpected error" << std::endl;
  }
  return 1;
}
