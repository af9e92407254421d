// The manifest as the seal loads it and a caller holds it: the core of the manifest
// plus what its extensions carry (value dictionaries, policies, presentation views
// and the extensions of single fields).
#pragma once

#include "core/ExtensionList.h"
#include "core/Log.h"
#include "core/ManifestField.h"
#include "core/Shareable.h"
#include "core/StringArray.h"
#include "iso22376/Manifest.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvTavroCpp {

struct PrefixInValue;

// Namespaces whose prefixes mark a manifest's extension types.
extern const char* const ZEMBRA_EXT_LIST[1];

// The authorized-usage identifier a manifest implies when it gives only the usage.
extern const char* const kDefaultAuthorizedUsageId;

using LocalizedDictionaryPtr = std::shared_ptr<const Iso22376::LocalizedDictionary>;

class Manifest : public Iso22376::Manifest, public Shareable, public HandleOperations<Manifest> {
 public:
  Manifest() = default;
  ~Manifest() override = default;

  // Each load starts from an empty manifest (the address and the log stay).
  int load(unsigned char* bytes, int size) override;
  int loadFromString(const char* text);
  int loadFromFile(const char* path);
  // Reads the XML text as it stands; the seal empties the manifest beforehand.
  int parse();

  void setManifestXmlSrc(const char* text) { manifestXmlSrc = text != nullptr ? text : ""; }
  void setUrl(std::string& address) { url = address; }

  // The manifest writes into log from now on and holds a reference to it.
  int setLog(Log* log);
  // An empty handle receives a new log first.
  int setLog(korvTavroLog* handle);
  // The log given by setLog, shared; without one the handle is emptied and -2 returned.
  int getLog(korvTavroLog* out) const;

  // all also forgets the address and renews the parser context.
  void clear(bool all = false);

  int getManifestId(int* id) const;
  int getManifestVersion(int* version) const;
  int getDocumentName(const char* language, char* buffer, int* size);
  int getDocumentDescription(const char* language, char* buffer, int* size);

  // The languages of the names in ascending order, replacing what the array held.
  int getSupportedLanguages(korvTavroStringArray* out) const;
  int getExtensionList(korvTavroExtensionList* out) const;

  // The view for language, or null; language may change to the one to render in.
  const char* getView(std::string& language, int& size) const;
  void addPresentationView(const std::string& language, const std::string& view);
  LocalizedDictionaryPtr findDictionary(const std::string& name) const;

  // -8002 for a null text; -8012 for a text that is not blank-separated hexadecimal
  // bytes, leaving the usage as it was. A null identifier gives the default one.
  int setAuthorizedUsage(const char* hexText, const char* identifier);
  void getAuthorizedUsage(std::vector<unsigned char>& out) const { out = authorizedUsage; }

  // The Name of an Extension element's type="p:Name" when p, in scope at that element, is bound
  // to an extension namespace; empty otherwise.
  static std::string extensionType(const xmlNode* extension);
  // The prefixes the loader reads inside attribute values: those of the extensions'
  // type="prefix:Name", wherever an Extension element stands below root. What they are bound to
  // decides which extensions are read, so a signature must fix their bindings.
  static std::vector<PrefixInValue> prefixesInValues(const xmlNode* root);

  std::shared_ptr<Iso22376::ManifestField> createField(int index) override;
  int processExtension(XmlNode& fieldNode, const Iso22376::FieldDef& def, Iso22376::ManifestField* field) override;

  std::map<std::string, std::string> presentationViews;  // "--" for a view without language
  std::string url;
  std::string manifestXmlSrc;
  std::vector<unsigned char> authorizedUsage;
  std::string authorizedUsageId;
  Iso22376::Period validityPeriod;
  Iso22376::Period revocationInfoValidityPeriod;
  std::map<std::string, LocalizedDictionaryPtr> dictionaries;
  // Every prefix the root declares for an extension namespace. Types are read by the binding in
  // scope where they stand (extensionType), not by these.
  std::vector<std::string> extensionPrefixes;

 private:
  struct ReleaseReference {
    void operator()(Shareable* object) const { object->decrementReferenceCount(); }
  };

  // Nothing reads extensions into this list; it is there for callers to hold.
  std::unique_ptr<ExtensionList, ReleaseReference> extensionList{new ExtensionList()};
  std::unique_ptr<Log, ReleaseReference> givenLog;


  int readDictionaries(XmlNode& extension);
  int readPolicies(XmlNode& extension);
  int readPresentationViews(XmlNode& extension);
  int readAuthorizedUsage(XmlNode& usage);
  int documentText(const std::map<std::string, std::string>& texts, const char* who, const char* language,
                   char* buffer, int* size);
};

using korvTavroManifest = HandleRecord<Manifest>;

// Reads a Unit/Value pair into period; 0 or -8012 with the error logged (log may be null).
int readPeriodValueUnit(Iso22376::Log* log, XmlNode& node, Iso22376::Period& period);

}  // namespace korvTavroCpp
