/* The C API seen from a C program: only the public header and the shared library.
 *
 * usage: CApiTest KIT_DIR PICTURE TWO_SEALS REFUSED...
 *   KIT_DIR    the test kit (base-url.txt, lotl.xml, tsl.xml, seal/...)
 *   PICTURE    a PNG holding the kit seal seal/iso-KT01.bin as a barcode
 *   TWO_SEALS  a PNG holding seal/iso-KT01-tampered-payload.bin, then seal/iso-KT01.bin on its right
 *   REFUSED    pictures the barcode reader refuses before decoding them */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "korvTavro.h"
#include "korvTavroNullHandleCalls.h"

/* Counts every failed check across all tests. main exits with 1 when it is not zero, and
   takenAnswers compares it before and after a case to tell which case failed. */
static int failures = 0;

/* Records the failure and carries on rather than stopping, so one run reports every broken check.
   The do/while(0) keeps the macro a single statement after an unbraced if. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      ++failures;                                                         \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                     \
  } while (0)

/* The call is evaluated exactly once into status_, so a call with effects, such as a verification,
   runs once whether it passes or not. The message prints both the status given and the status
   expected. */
#define CHECK_STATUS(expected, call)                                                         \
  do {                                                                                       \
    int status_ = (call);                                                                    \
    if (status_ != (expected)) {                                                             \
      ++failures;                                                                            \
      fprintf(stderr, "%s:%d: %s gave %d, expected %d\n", __FILE__, __LINE__, #call, status_, \
              (int)(expected));                                                              \
    }                                                                                        \
  } while (0)

/* Set from argv[1] in main before any test runs; readKitFile and serveKit join it with relative
   kit names. */
static const char* kitDir;
/* The first line of base-url.txt without its line end. Every address handed to the library here
   starts with it, and serveKit maps the rest of an address onto kitDir. main admits at most 255
   bytes so the terminator fits. */
static char baseUrl[256];

/* The caller owns data and frees it with free. Data NULL with length 0 is the only result for a
   missing, unreadable or empty file. */
typedef struct Bytes {
  unsigned char* data;
  int length;
} Bytes;

/* The whole file, or no bytes. */
static Bytes readFile(const char* path) {
  Bytes bytes = {NULL, 0};
  FILE* file = fopen(path, "rb");
  long length;
  if (file == NULL) return bytes;
  /* The size comes from seeking to the end. An empty file (length 0) or a failed ftell (-1) skips
     the read entirely, so callers cannot tell an empty file from a missing one. */
  if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0) {
    bytes.data = (unsigned char*)malloc((size_t)length);
    /* length is set only after a full read, and a short read frees the buffer. So a length above 0
       always comes with non-NULL data. */
    if (bytes.data != NULL && fread(bytes.data, 1, (size_t)length, file) == (size_t)length) {
      bytes.length = (int)length;
    } else {
      free(bytes.data);
      bytes.data = NULL;
    }
  }
  fclose(file);
  return bytes;
}

/* kitDir and name are joined with a slash. snprintf cuts the path at 1023 characters rather than
   overflowing. */
static Bytes readKitFile(const char* name) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", kitDir, name);
  return readFile(path);
}

/* ---- Null handles, fresh handles, Dispose */

static void nullHandles(void) {
  /* Counts how many entries the list macro expanded, so that an entry added to or dropped from the
     list shows up in the check below. */
  int calls = 0;
/* Each entry of KORV_NULL_HANDLE_CALLS is passed in as a display name and a call. Every such call
   must give -8001, which nameTables requires to be named "InvalidHandle". */
#define CHECK_NULL_HANDLE(name, call)                                               \
  do {                                                                              \
    int status_ = (call);                                                           \
    ++calls;                                                                        \
    if (status_ != -8001) {                                                         \
      ++failures;                                                                   \
      fprintf(stderr, "%s with a null handle gave %d, expected -8001\n", name, status_); \
    }                                                                               \
  } while (0);
  KORV_NULL_HANDLE_CALLS(CHECK_NULL_HANDLE)
#undef CHECK_NULL_HANDLE
  CHECK(calls == 203);
  /* Null given to the handle checks gives -8001, and so does Initialize with no place to store the
     new handle. Dispose given NULL instead returns 0: disposing nothing is not an error. */
  CHECK_STATUS(-8001, korvTavro_CheckHandle(NULL));
  CHECK_STATUS(-8001, korvTavroDateTime_Initialize(NULL));
  CHECK_STATUS(0, korvTavroDateTime_Dispose(NULL));
}

static void freshHandles(void) {
  korvTavroDateTime* date = NULL;
  korvTavroDecryptionArgs* decryption = NULL;
  korvTavro* seal = NULL;
  /* Both start at values the library must overwrite, so a call that returns 0 without writing is
     still caught. */
  int year = -1;
  int count = -1;

  CHECK_STATUS(0, korvTavroDateTime_Initialize(&date));
  CHECK(date != NULL);
  CHECK_STATUS(0, korvTavroDateTime_GetYear(date, &year));
  /* A freshly initialized date reads year 0. A null out pointer gives -8002, and Dispose sets the
     caller's pointer back to NULL. */
  CHECK(year == 0);
  CHECK_STATUS(-8002, korvTavroDateTime_GetYear(date, NULL));
  CHECK_STATUS(0, korvTavroDateTime_Dispose(&date));
  CHECK(date == NULL);

  /* Decryption arguments are never made on first use. */
  CHECK_STATUS(0, korvTavroDecryptionArgs_Initialize(&decryption));
  /* Right after a successful Initialize, the handle still fails CheckHandle with -8001. Even
     GetCount refuses with -8001 rather than reporting 0, yet Dispose returns 0. */
  CHECK_STATUS(-8001, korvTavroDecryptionArgs_CheckHandle(decryption));
  CHECK_STATUS(-8001, korvTavroDecryptionArgs_GetCount(decryption, &count));
  CHECK_STATUS(0, korvTavroDecryptionArgs_Dispose(&decryption));

  CHECK_STATUS(0, korvTavro_Initialize(&seal));
  CHECK_STATUS(0, korvTavro_Dispose(&seal));
  CHECK(seal == NULL);
  /* A second Dispose through the same variable sees NULL, returns 0 and leaves it NULL. */
  CHECK_STATUS(0, korvTavro_Dispose(&seal));
  CHECK(seal == NULL);
}

/* ---- The output rules */

static void sha256(void) {
  /* The expected lowercase hex digest for the three bytes below. The next constant is the one
     expected for no bytes at all. */
  static const char* const abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  static const char* const empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const unsigned char data[] = {'a', 'b', 'c'};
  char digest[80];
  /* The size starts at 64, one short of 64 hex digits plus the terminator, even though digest
     holds 80 bytes. */
  int size = 64;

  /* Text outputs follow a two-call rule. With size 64 the text does not fit, so the call gives -1
     and sets size to 65, the length plus one. The second call, made with 65, fills the buffer and
     sets size to 64, the length without the terminator. */
  CHECK_STATUS(-1, korvTavro_ComputeSha256(data, 3, digest, &size));
  CHECK(size == 65);
  CHECK_STATUS(0, korvTavro_ComputeSha256(data, 3, digest, &size));
  CHECK(size == 64);
  CHECK(strcmp(digest, abc) == 0);

  size = 65;
  /* A null buffer while claiming enough room (65) is refused with -8002, yet size is still set to
     the length, 64. Compare the -1 answer when the room is too small. */
  CHECK_STATUS(-8002, korvTavro_ComputeSha256(data, 3, NULL, &size));
  CHECK(size == 64);
  CHECK_STATUS(-8002, korvTavro_ComputeSha256(data, 3, digest, NULL));

  /* Null data is empty input when its length is 0, and refused otherwise. */
  size = (int)sizeof digest;
  CHECK_STATUS(0, korvTavro_ComputeSha256(NULL, 0, digest, &size));
  CHECK(strcmp(digest, empty) == 0);
  size = (int)sizeof digest;
  CHECK_STATUS(-8002, korvTavro_ComputeSha256(NULL, 3, digest, &size));
  size = (int)sizeof digest;
  /* A negative length is refused as well, even with real data. */
  CHECK_STATUS(-8002, korvTavro_ComputeSha256(data, -1, digest, &size));
}

static void textAndRecordRules(void) {
  char version[16];
  int size = 0;
  korvTavroLibVersion numbers = {0, 0, 0};

  /* A null buffer with size 0 gives -1 and size 7: six characters plus the terminator. The second
     call, given that 7, fills the buffer and sets size to 6. */
  CHECK_STATUS(-1, korvTavroLibrary_GetVersion(NULL, &size));
  CHECK(size == 7);
  CHECK_STATUS(0, korvTavroLibrary_GetVersion(version, &size));
  CHECK(size == 6);
  CHECK(strcmp(version, "1.52.0") == 0);
  CHECK_STATUS(-8002, korvTavroLibrary_GetVersion(version, NULL));

  /* The numeric form must match the text form field by field. */
  CHECK_STATUS(0, korvTavroLibrary_GetVersionEx(&numbers));
  CHECK(numbers.major == 1 && numbers.minor == 52 && numbers.build == 0);
  CHECK_STATUS(-8002, korvTavroLibrary_GetVersionEx(NULL));
}

static void bytesRule(void) {
  korvTavro* seal = NULL;
  /* Starts at 12 so the check shows the library wrote 0 back. */
  int size = 12;
  CHECK_STATUS(0, korvTavro_Initialize(&seal));
  /* An empty value: 0 and size 0 without using the buffer. */
  CHECK_STATUS(0, korvTavro_GetData(seal, NULL, &size));
  CHECK(size == 0);
  /* Even for an empty value, a null size pointer is refused with -8002. */
  CHECK_STATUS(-8002, korvTavro_GetData(seal, NULL, NULL));
  /* A seal used too early reports what an empty seal reports. */
  {
    int format = -1;
    /* A seal that was never verified reads format 0. nameTables requires format values 0 to 5 to
       have names. */
    CHECK_STATUS(0, korvTavro_GetFormat(seal, &format));
    CHECK(format == 0);
  }
  korvTavro_Dispose(&seal);
}

/* ---- The LoTL look-up, with the two-call rule of built texts */

static void lotlLookUp(void) {
  korvTavroLotl* lotl = NULL;
  Bytes list = readKitFile("lotl.xml");
  Bytes tsl = readKitFile("tsl.xml");
  char expected[300];
  char url[300];
  int size = 0;
  int length;
  /* Starts true so the check after the look-up proves the call wrote false. */
  bool isTsl = true;

  /* Missing kit files fail this check, but the test goes on with empty bytes and further checks
     fail too. */
  CHECK(list.length > 0 && tsl.length > 0);
  /* The expected address is the base plus "/tsl.xml". With a 20-character base it is 28 characters
     long, so the first call sets size to 29. */
  snprintf(expected, sizeof expected, "%s/tsl.xml", baseUrl);
  length = (int)strlen(expected);
  CHECK_STATUS(0, korvTavroLotl_Initialize(&lotl));

  /* Without a buffer: built and kept, -1 with the length plus one. */
  CHECK_STATUS(-1, korvTavroLotl_GetUrl(lotl, list.data, list.length, "0a", "KORV", NULL, &size));
  CHECK(size == length + 1);
  /* Without a buffer but with room: -8002 and the length. */
  size = 1000;
  /* Unlike the -1 case, size comes back as the length, not the length plus one. */
  CHECK_STATUS(-8002, korvTavroLotl_GetUrl(lotl, list.data, list.length, "0a", "KORV", NULL, &size));
  CHECK(size == length);
  /* With a buffer: the kept text, not looked up again (no document is given). */
  size = (int)sizeof url;
  CHECK_STATUS(0, korvTavroLotl_GetUrl(lotl, NULL, 0, NULL, NULL, url, &size));
  CHECK(size == length);
  CHECK(strcmp(url, expected) == 0);
  /* After this LoTL look-up the flag reads false. */
  CHECK_STATUS(0, korvTavroLotl_GetIsTsl(lotl, &isTsl));
  CHECK(!isTsl);

  /* The manifest base address of the TSL. */
  size = 0;
  /* The needed size is the base, one slash and the terminator. With a 20-character base, size
     becomes 22. */
  CHECK_STATUS(-1, korvTavroLotl_GetManifestUrl(lotl, tsl.data, tsl.length, NULL, &size));
  CHECK(size == (int)strlen(baseUrl) + 2);
  /* The size left by the first call is exactly the room needed. The null document makes the call
     return the kept text rather than parse again. */
  CHECK_STATUS(0, korvTavroLotl_GetManifestUrl(lotl, NULL, 0, url, &size));
  snprintf(expected, sizeof expected, "%s/", baseUrl);
  CHECK(strcmp(url, expected) == 0);

  /* The look-up's log is shared with the caller. */
  {
    korvTavroLog* log = NULL;
    int count = -1;
    CHECK_STATUS(0, korvTavroLog_Initialize(&log));
    CHECK_STATUS(0, korvTavroLotl_GetLog(lotl, log));
    CHECK_STATUS(0, korvTavroLog_GetCount(log, &count));
    /* Only shows that the count can be read through the caller's handle. No particular number of
       items is required. */
    CHECK(count >= 0);
    korvTavroLog_Dispose(&log);
  }

  korvTavroLotl_Dispose(&lotl);
  free(list.data);
  free(tsl.data);
}

/* ---- Verifications through the resource callback */

typedef struct Server {
  /* Counts every call, including refused ones and those answered with failWith. */
  int requests;
  int failWith;   /* a status to answer every request with, or 0 to serve the kit */
  /* The resource type of the last request that got past failWith. Kept for inspection; no check
     reads it. */
  int lastType;
  /* Holds the 64 hex digits plus the terminator for the last body served, as computed by the args
     handle. Left empty if no body was served. */
  char digest[65];
} Server;

/* Serves "<baseUrl>/rest" from kitDir followed by "/rest". For example, base plus "/seal/tsl.xml"
   is read from kitDir + "/seal/tsl.xml". Any other address, or a missing file, is answered -8005. */
static int serveKit(void* userData, korvTavroResourceCallbackArgs* args) {
  Server* server = (Server*)userData;
  char uri[1024];
  char path[1400];
  int size = (int)sizeof uri;
  size_t base = strlen(baseUrl);
  Bytes bytes;
  int status;

  /* Counted before failWith is applied, so callbackError can see that exactly one request was made
     even though it failed. */
  ++server->requests;
  /* The status is returned to the library unchanged. callbackError uses 5 and expects the
     verification itself to return 5. */
  if (server->failWith != 0) return server->failWith;
  if (korvTavroResourceCallbackArgs_GetUri(args, uri, &size) != 0) return -8005;
  if (korvTavroResourceCallbackArgs_GetResourceType(args, &server->lastType) != 0) return -8005;
  /* The address must start with the base and go on with a slash. A base followed by any other
     character is refused, so only paths under the kit are served. */
  if (strncmp(uri, baseUrl, base) != 0 || uri[base] != '/') return -8005;
  /* path is larger than uri so the kit directory plus a full address still fits. */
  snprintf(path, sizeof path, "%s%s", kitDir, uri + base);
  bytes = readFile(path);
  if (bytes.length == 0) return -8005;
  status = korvTavroResourceCallbackArgs_SetOutputData(args, bytes.data, bytes.length);
  free(bytes.data);
  if (status == 0) {
    /* The digest is taken from the args after the output data is set. A size of 65 fits 64 digits
       plus the terminator; kitSealEndToEnd checks the resulting length is 64. */
    size = 65;
    status = korvTavroResourceCallbackArgs_ComputeSha256(args, server->digest, &size);
  }
  return status;
}

static void lotlAddress(korvTavro* seal) {
  char lotl[300];
  /* serveKit answers this from the file seal/lotl.xml in the kit. */
  snprintf(lotl, sizeof lotl, "%s/seal/lotl.xml", baseUrl);
  CHECK_STATUS(0, korvTavro_SetLotlUrl(seal, lotl));
}

/* Whether the seal's log holds an item of that code whose message is that text. */
/* Whether the log holds an item of the code whose message starts with the length bytes of message. */
static bool logHoldsStart(korvTavro* seal, int code, const char* message, size_t length) {
  korvTavroLog* log = NULL;
  korvTavroLogItem* item = NULL;
  int count = 0;
  int i;
  bool found = false;
  /* A fresh log is filled from the seal each time. Items whose index, message or code cannot be
     read are skipped. A message longer than 1023 characters fails GetMessage on size and is
     skipped too. */
  korvTavroLog_Initialize(&log);
  korvTavroLogItem_Initialize(&item);
  CHECK_STATUS(0, korvTavro_GetLog(seal, log));
  CHECK_STATUS(0, korvTavroLog_GetCount(log, &count));
  for (i = 0; i < count && !found; ++i) {
    char text[1024];
    int size = (int)sizeof text;
    int itemCode = 0;
    if (korvTavroLog_Get(log, i, item) != 0) continue;
    if (korvTavroLogItem_GetMessage(item, text, &size) != 0) continue;
    if (korvTavroLogItem_GetErrorCode(item, &itemCode) != 0) continue;
    /* Compares exactly length bytes of the message. The search stops at the first item that
       matches both code and message. */
    found = itemCode == code && strncmp(text, message, length) == 0;
  }
  korvTavroLogItem_Dispose(&item);
  korvTavroLog_Dispose(&log);
  return found;
}

static bool logHolds(korvTavro* seal, int code, const char* message) {
  /* Adding one to the length makes the terminator part of the comparison, so only an exact message
     matches. With "ab", the bytes 'a', 'b' and '\0' are compared. */
  return logHoldsStart(seal, code, message, strlen(message) + 1);
}

static void callbackError(void) {
  korvTavro* seal = NULL;
  /* failWith 5 makes the first request fail. */
  Server server = {0, 5, -1, {0}};
  Bytes body = readKitFile("seal/iso-KT01.bin");
  korvTavroVerificationResult record;

  CHECK(body.length > 0);
  CHECK_STATUS(0, korvTavro_Initialize(&seal));
  CHECK_STATUS(0, korvTavro_SetExternalResourceCallback(seal, serveKit, &server));
  lotlAddress(seal);
  /* The verification must stop at that first request and return the callback's own status 5,
     logging it with code 5 and the exact message. */
  CHECK_STATUS(5, korvTavro_VerifyFromBuffer(seal, body.data, body.length, &record));
  CHECK(server.requests == 1);
  CHECK(logHolds(seal, 5, "getExternalResource: Callback error."));
  korvTavro_Dispose(&seal);
  free(body.data);
}

/* The first two bytes of a JSON rendering built in two calls. */
static void buildJson(korvTavro* seal) {
  int size = 0;
  char* json;
  /* The first call gives -1 and the length plus one. Allocating that size fits the text and its
     terminator, and after the second call size equals strlen of the text. */
  CHECK_STATUS(-1, korvTavro_BuildVdsAsJson(seal, "  ", NULL, &size));
  CHECK(size > 2);
  json = (char*)malloc((size_t)size);
  if (json == NULL) return;
  CHECK_STATUS(0, korvTavro_BuildVdsAsJson(seal, "  ", json, &size));
  CHECK((int)strlen(json) == size);
  CHECK(json[0] == '{');
  free(json);
}

static void kitSealEndToEnd(void) {
  korvTavro* seal = NULL;
  Server server = {0, 0, -1, {0}};
  Bytes body = readKitFile("seal/iso-KT01.bin");
  korvTavroVerificationResult record;
  korvTavroVerificationResult again;
  int format = -1;

  CHECK(body.length > 0);
  /* Every byte is first set to 0x7f, so each field checked below must have been written by the
     verification. */
  memset(&record, 0x7f, sizeof record);
  CHECK_STATUS(0, korvTavro_Initialize(&seal));
  CHECK_STATUS(0, korvTavro_SetExternalResourceCallback(seal, serveKit, &server));
  lotlAddress(seal);
  /* With the governance check turned off, governanceValid must read -1 rather than 0 or 1. */
  CHECK_STATUS(0, korvTavro_SetVerifiesGovernance(seal, false));
  CHECK_STATUS(0, korvTavro_VerifyFromBuffer(seal, body.data, body.length, &record));
  CHECK(server.requests > 0);
  CHECK(strlen(server.digest) == 64);
  /* The signature verifies, and so does its chain up to the kit root that the TSL names. */
  CHECK(record.vdsSignatureVerified == 1);
  CHECK(record.certificationChainVerified == 1);
  CHECK(record.vdsNotExpired == 1);
  CHECK(record.governanceValid == -1);
  CHECK_STATUS(0, korvTavro_GetVerificationResult(seal, &again));
  /* The stored result must be byte for byte the record the verification filled. */
  CHECK(memcmp(&record, &again, sizeof record) == 0);
  CHECK_STATUS(0, korvTavro_GetFormat(seal, &format));
  /* The kit seal must read as format 3. */
  CHECK(format == 3);

  {
    korvTavroCertificateInformation* information = NULL;
    char name[64];
    int size = (int)sizeof name;
    korvTavroCertificateInformation_Initialize(&information);
    CHECK_STATUS(0, korvTavro_GetCertificateInformation(seal, information));
    CHECK_STATUS(0, korvTavroCertificateInformation_GetSubjectCommonName(information, name, &size));
    CHECK(strcmp(name, "KT01") == 0);
    korvTavroCertificateInformation_Dispose(&information);
  }
  {
    korvTavroField* payload = NULL;
    int count = 0;
    korvTavroField_Initialize(&payload);
    CHECK_STATUS(0, korvTavro_GetPayload(seal, payload));
    CHECK_STATUS(0, korvTavroField_GetCount(payload, &count));
    CHECK(count > 0);
    {
      korvTavroStringArray* keys = NULL;
      char key[128];
      char name[128];
      int size = (int)sizeof key;
      int keyCount = 0;
      korvTavroStringArray_Initialize(&keys);
      CHECK_STATUS(0, korvTavroField_GetKeys(payload, keys));
      CHECK_STATUS(0, korvTavroStringArray_GetCount(keys, &keyCount));
      /* The field must report as many keys as entries. The first key is then looked up and its
         name read back. */
      CHECK(keyCount == count);
      CHECK_STATUS(0, korvTavroStringArray_Get(keys, 0, key, &size));
      /* The handle asked is also the one filled: the new reference comes before the release. */
      CHECK_STATUS(0, korvTavroField_Get(payload, key, payload));
      size = (int)sizeof name;
      CHECK_STATUS(0, korvTavroField_GetName(payload, name, &size));
      CHECK(strcmp(name, key) == 0);
      korvTavroStringArray_Dispose(&keys);
    }
    korvTavroField_Dispose(&payload);
  }
  {
    /* The languages' list is emptied first: asked twice, each language is there once. */
    korvTavroStringArray* languages = NULL;
    int once = -1;
    int twice = -2;
    korvTavroStringArray_Initialize(&languages);
    CHECK_STATUS(0, korvTavro_GetSupportedLanguages(seal, languages));
    CHECK_STATUS(0, korvTavroStringArray_GetCount(languages, &once));
    CHECK_STATUS(0, korvTavro_GetSupportedLanguages(seal, languages));
    CHECK_STATUS(0, korvTavroStringArray_GetCount(languages, &twice));
    CHECK(once == twice);
    korvTavroStringArray_Dispose(&languages);
  }
  buildJson(seal);
  korvTavro_Dispose(&seal);
  free(body.data);
}

/* ---- The answers a verification took */

/* The TSL at its address answers a stale list in hand; its refresh, another kit file. */
typedef struct Refresh {
  /* Both are kit file names. inHand is served when no update is asked for, refresh when one is. */
  const char* inHand;
  const char* refresh;
} Refresh;

/* Filled by takenAnswers before any verification uses serveRefresh. serveRefresh tells the TSL
   request apart from others by comparing against it. */
static char tslAddress[300];

static int serveRefresh(void* userData, korvTavroResourceCallbackArgs* args) {
  const Refresh* refresh = (const Refresh*)userData;
  char uri[1024];
  int size = (int)sizeof uri;
  bool update = false;
  Bytes bytes;
  int status;
  if (korvTavroResourceCallbackArgs_GetUri(args, uri, &size) != 0) return -8005;
  /* The library's update flag picks which of the two files answers the TSL address. */
  if (korvTavroResourceCallbackArgs_GetRequiresUpdate(args, &update) != 0) return -8005;
  if (strcmp(uri, tslAddress) != 0) {
    /* A refresh is taken only once its own signature check passed: the list signer's chain up
     * to the built-in directory's root, which the kit's root answers for. */
    Server kit = {0, 0, 0, {0}};
    if (strcmp(uri, "https://pki.korvtavro.org/certs/korv-root-ca-g3.pem") != 0) return serveKit(&kit, args);
    bytes = readKitFile("root.pem");
  } else {
    /* A file that cannot be read falls through to -8005 below. */
    bytes = readKitFile(update ? refresh->refresh : refresh->inHand);
  }
  if (bytes.length == 0) return -8005;
  status = korvTavroResourceCallbackArgs_SetOutputData(args, bytes.data, bytes.length);
  free(bytes.data);
  return status;
}

/* The SHA-256 text of a kit file. */
static void kitDigest(const char* name, char digest[65]) {
  Bytes bytes = readKitFile(name);
  int size = 65;
  digest[0] = '\0';
  CHECK(bytes.length > 0);
  CHECK_STATUS(0, korvTavro_ComputeSha256(bytes.data, bytes.length, digest, &size));
  free(bytes.data);
}

/* How many answers taken the seal lists at the address, and whether one has that digest (any
 * digest when digest is NULL). */
static int answersTakenAt(korvTavro* seal, const char* address, const char* digest, bool* found) {
  int count = -1;
  int i;
  int at = 0;
  *found = false;
  CHECK_STATUS(0, korvTavro_GetTakenAnswerCount(seal, &count));
  for (i = 0; i < count; ++i) {
    char text[1024];
    char sha256[65];
    int size = (int)sizeof text;
    CHECK_STATUS(0, korvTavro_GetTakenAnswerAddress(seal, i, text, &size));
    size = (int)sizeof sha256;
    CHECK_STATUS(0, korvTavro_GetTakenAnswerSha256(seal, i, sha256, &size));
    CHECK(size == 64);
    if (strcmp(text, address) != 0) continue;
    ++at;
    *found = *found || digest == NULL || strcmp(sha256, digest) == 0;
  }
  return at;
}

/* Whether the seal's list of answers taken holds the address with that digest. */
static bool tookAnswer(korvTavro* seal, const char* address, const char* digest) {
  bool found = false;
  answersTakenAt(seal, address, digest, &found);
  return found;
}

/* One address asked twice with different bytes: the stale list in hand, then its refresh. A
 * refresh older than the list in hand is refused and absent from the list; a newer one is taken. */
static void takenAnswers(void) {
  struct Case {
    const char* name;
    Refresh served;
    bool refreshTaken;
  };
  /* refreshTaken drives both expectations: whether the refresh digest is listed, and whether the
     address has 2 entries or 1. */
  const struct Case cases[] = {
      {"refresh older than the list in hand", {"seal-tsl-stale-seq5.xml", "seal/tsl.xml"}, false},
      {"refresh newer than the list in hand", {"seal-tsl-stale.xml", "seal-tsl-seq2.xml"}, true},
  };
  Bytes body = readKitFile("seal/iso-KT01.bin");
  size_t c;
  snprintf(tslAddress, sizeof tslAddress, "%s/seal/tsl.xml", baseUrl);
  CHECK(body.length > 0);
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    korvTavro* seal = NULL;
    korvTavroVerificationResult record;
    char inHand[65];
    char refresh[65];
    char text[80];
    int size = (int)sizeof text;
    int count = -1;
    /* Snapshot of the failure count. A case that raises it gets its name printed after the case
       ends. */
    const int failed = failures;
    kitDigest(cases[c].served.inHand, inHand);
    kitDigest(cases[c].served.refresh, refresh);
    CHECK_STATUS(0, korvTavro_Initialize(&seal));
    CHECK_STATUS(0, korvTavro_SetExternalResourceCallback(seal, serveRefresh, (void*)&cases[c].served));
    CHECK_STATUS(0, korvTavro_SetTslUrl(seal, tslAddress));
    /* The verification's status is not checked; only its list of taken answers is. */
    korvTavro_VerifyFromBuffer(seal, body.data, body.length, &record);
    CHECK(tookAnswer(seal, tslAddress, inHand));
    CHECK(tookAnswer(seal, tslAddress, refresh) == cases[c].refreshTaken);
    {
      bool any = false;
      CHECK(answersTakenAt(seal, tslAddress, NULL, &any) == (cases[c].refreshTaken ? 2 : 1));
    }
    CHECK_STATUS(0, korvTavro_GetTakenAnswerCount(seal, &count));
    /* One past the last index and -1 are both refused with -8002, as are null size and null count
       pointers. */
    CHECK_STATUS(-8002, korvTavro_GetTakenAnswerAddress(seal, count, text, &size));
    CHECK_STATUS(-8002, korvTavro_GetTakenAnswerSha256(seal, -1, text, &size));
    CHECK_STATUS(-8002, korvTavro_GetTakenAnswerAddress(seal, 0, text, NULL));
    CHECK_STATUS(-8002, korvTavro_GetTakenAnswerCount(seal, NULL));
    /* The list is the last verification's: a verification whose every fetch fails takes nothing. */
    {
      /* Every request fails with -8005. The count of 0 then shows that the previous verification's
         list was cleared, not kept. */
      Server failing = {0, -8005, -1, {0}};
      CHECK_STATUS(0, korvTavro_SetExternalResourceCallback(seal, serveKit, &failing));
      korvTavro_VerifyFromBuffer(seal, body.data, body.length, &record);
      CHECK(failing.requests > 0);
      CHECK_STATUS(0, korvTavro_GetTakenAnswerCount(seal, &count));
      CHECK(count == 0);
    }
    korvTavro_Dispose(&seal);
    if (failures != failed) fprintf(stderr, "  in the case: %s\n", cases[c].name);
  }
  free(body.data);
}

/* ---- Manifest log, barcode reader */

static void manifestLog(void) {
  korvTavroManifest* manifest = NULL;
  korvTavroLog* log = NULL;
  korvTavroLog* shared = NULL;
  int count = -1;
  korvTavroManifest_Initialize(&manifest);
  korvTavroLog_Initialize(&log);
  korvTavroLog_Initialize(&shared);
  /* No log given: -2 and an empty handle. */
  CHECK_STATUS(-2, korvTavroManifest_GetLog(manifest, log));
  CHECK_STATUS(0, korvTavroManifest_SetLog(manifest, log));
  /* Loading null data of length 0 is refused with -8002. The log set just before can still be read
     through another handle. */
  CHECK_STATUS(-8002, korvTavroManifest_Load(manifest, NULL, 0));
  CHECK_STATUS(0, korvTavroManifest_GetLog(manifest, shared));
  CHECK_STATUS(0, korvTavroLog_GetCount(shared, &count));
  CHECK(count >= 0);
  korvTavroLog_Dispose(&shared);
  korvTavroLog_Dispose(&log);
  korvTavroManifest_Dispose(&manifest);
}

/* A manifest given as bytes loads as the same text given as a string. */
static void manifestBytesAndText(void) {
  korvTavroManifest* fromBytes = NULL;
  korvTavroManifest* fromText = NULL;
  Bytes xml = readKitFile("seal/000001.xml");
  char* text;
  int idBytes = -1;
  int idText = -2;

  CHECK(xml.length > 0);
  /* Copied with a terminator, since LoadFromString takes a C string. The two manifests must then
     agree on id 1. */
  text = (char*)malloc((size_t)xml.length + 1);
  if (text == NULL) {
    free(xml.data);
    return;
  }
  memcpy(text, xml.data, (size_t)xml.length);
  text[xml.length] = '\0';
  korvTavroManifest_Initialize(&fromBytes);
  korvTavroManifest_Initialize(&fromText);
  CHECK_STATUS(0, korvTavroManifest_Load(fromBytes, xml.data, xml.length));
  CHECK_STATUS(0, korvTavroManifest_LoadFromString(fromText, text));
  CHECK_STATUS(0, korvTavroManifest_GetManifestId(fromBytes, &idBytes));
  CHECK_STATUS(0, korvTavroManifest_GetManifestId(fromText, &idText));
  CHECK(idBytes == 1 && idText == 1);
  korvTavroManifest_Dispose(&fromText);
  korvTavroManifest_Dispose(&fromBytes);
  free(text);
  free(xml.data);
}

static void barcodePicture(const char* picturePath) {
  korvTavroBarcodeReader* reader = NULL;
  Bytes picture = readFile(picturePath);
  Bytes seal = readKitFile("seal/iso-KT01.bin");
  bool found = false;
  /* Unless the seal is a single byte, size 1 is too small. For bytes, -1 sets size to the exact
     count, without the plus one that texts add. */
  int size = 1;
  unsigned char* output;

  CHECK(picture.length > 0 && seal.length > 0);
  CHECK_STATUS(0, korvTavroBarcodeReader_Initialize(&reader));
  CHECK_STATUS(0, korvTavroBarcodeReader_Decode(reader, picture.data, picture.length, &found));
  CHECK(found);
  /* Bytes: the count comes back with -1 when the size is too small. */
  CHECK_STATUS(-1, korvTavroBarcodeReader_GetOutputData(reader, NULL, &size));
  CHECK(size == seal.length);
  /* Allocates at least one byte, so an empty result still gets a buffer. */
  output = (unsigned char*)malloc((size_t)(size > 0 ? size : 1));
  if (output != NULL) {
    /* A null buffer while claiming the full size is refused with -8002. Then the real buffer gets
       an exact copy of the seal file. */
    CHECK_STATUS(-8002, korvTavroBarcodeReader_GetOutputData(reader, NULL, &size));
    CHECK_STATUS(0, korvTavroBarcodeReader_GetOutputData(reader, output, &size));
    CHECK(size == seal.length && memcmp(output, seal.data, (size_t)size) == 0);
    free(output);
  }
  korvTavroBarcodeReader_Dispose(&reader);
  free(picture.data);
  free(seal.data);
}

/* Of the kit's seal on the right of its copy changed after signing, the copy, first in reading
 * order, is verified, and the log names both seals and their places. */
static void twoSealsPicture(const char* picturePath) {
  /* Matched only as a prefix: passing sizeof minus one leaves the terminator out of the
     comparison. The second message goes on with pixel positions, which this test does not pin. */
  static const char holds[] =
      "verifyFromBuffer: the picture holds 2 seals among its 2 barcodes, barcodes 1, 2 in reading order";
  static const char named[] =
      "verifyFromBuffer: the seals of the picture, their top-left corners in pixels: barcode 1 at x ";
  korvTavro* seal = NULL;
  Server server = {0, 0, -1, {0}};
  Bytes picture = readFile(picturePath);
  korvTavroVerificationResult record;

  CHECK(picture.length > 0);
  CHECK_STATUS(0, korvTavro_Initialize(&seal));
  CHECK_STATUS(0, korvTavro_SetExternalResourceCallback(seal, serveKit, &server));
  lotlAddress(seal);
  CHECK_STATUS(0, korvTavro_SetVerifiesGovernance(seal, false));
  CHECK_STATUS(0, korvTavro_VerifyFromBuffer(seal, picture.data, picture.length, &record));
  /* The first seal in reading order is the copy changed after signing, so its signature must read
     0. */
  CHECK(record.vdsSignatureVerified == 0);
  CHECK(logHoldsStart(seal, 0, holds, sizeof holds - 1));
  CHECK(logHoldsStart(seal, 0, named, sizeof named - 1));
  korvTavro_Dispose(&seal);
  free(picture.data);
}

/* A refused picture gives -8009 and found false within a second; the last barcode stays. */
static void refusedPictures(const char* picturePath, char** paths, int count) {
  korvTavroBarcodeReader* reader = NULL;
  Bytes picture = readFile(picturePath);
  Bytes seal = readKitFile("seal/iso-KT01.bin");
  bool found = false;
  int i;

  CHECK_STATUS(0, korvTavroBarcodeReader_Initialize(&reader));
  /* A good picture is decoded first, so the reader holds a barcode whose survival the loop can
     check. */
  CHECK_STATUS(0, korvTavroBarcodeReader_Decode(reader, picture.data, picture.length, &found));
  CHECK(found);
  for (i = 0; i < count; ++i) {
    Bytes refused = readFile(paths[i]);
    struct timespec begin;
    struct timespec end;
    double seconds;
    int size = 0;
    CHECK(refused.length > 0);
    timespec_get(&begin, TIME_UTC);
    /* Each refused picture must give -8009 within one second and leave found false. Afterwards the
       output size must still be the earlier seal's length. */
    CHECK_STATUS(-8009, korvTavroBarcodeReader_Decode(reader, refused.data, refused.length, &found));
    timespec_get(&end, TIME_UTC);
    /* A negative nanosecond difference is offset by the whole seconds. From 1.2 s to 2.1 s this
       gives 1 + (-0.1) = 0.9. */
    seconds = (double)(end.tv_sec - begin.tv_sec) + (double)(end.tv_nsec - begin.tv_nsec) / 1e9;
    CHECK(seconds < 1.0);
    CHECK(!found);
    CHECK_STATUS(-1, korvTavroBarcodeReader_GetOutputData(reader, NULL, &size));
    CHECK(size == seal.length);
    free(refused.data);
  }
  korvTavroBarcodeReader_Dispose(&reader);
  free(picture.data);
  free(seal.data);
}

/* ---- Name tables */

typedef const char* (*NameFunction)(int);

/* Every value from first to last has a name, the values just outside have none. */
static void checkTable(const char* what, NameFunction name, int first, int last) {
  /* Each value from first to last must give a non-empty name. Only first - 1 and last + 1 are
     checked outside, and each must be NULL, not merely empty. For 0 to 5, values 0 through 5 are
     named and -1 and 6 are checked for NULL. */
  int value;
  for (value = first; value <= last; ++value) {
    if (name(value) == NULL || name(value)[0] == '\0') {
      ++failures;
      fprintf(stderr, "%s(%d) has no name\n", what, value);
    }
  }
  if (name(first - 1) != NULL || name(last + 1) != NULL) {
    ++failures;
    fprintf(stderr, "%s has a name outside %d..%d\n", what, first, last);
  }
}

/* A NULL name never matches. */
static bool named(const char* text, const char* expected) { return text != NULL && strcmp(text, expected) == 0; }

static void nameTables(void) {
  NameFunction statusTables[2];
  int t;
  statusTables[0] = korvTavro_GetTavroErrorString;
  statusTables[1] = korvTavro_GetTavroErrorMessage;
  /* Both status functions share three ranges. The neighbours checked are -3 and 1, -8035 and
     -7999, and -9000 and -8998. */
  for (t = 0; t < 2; ++t) {
    const char* what = t == 0 ? "korvTavro_GetTavroErrorString" : "korvTavro_GetTavroErrorMessage";
    checkTable(what, statusTables[t], -2, 0);
    checkTable(what, statusTables[t], -8034, -8000);
    checkTable(what, statusTables[t], -8999, -8999);
  }
  checkTable("korvTavro_GetTavroFormatString", korvTavro_GetTavroFormatString, 0, 5);
  checkTable("korvTavro_GetFieldTypeString", korvTavro_GetFieldTypeString, 0, 17);
  checkTable("korvTavro_GetBiometricDataTypeString", korvTavro_GetBiometricDataTypeString, 0, 21);
  checkTable("korvTavro_GetLogItemTypeString", korvTavro_GetLogItemTypeString, 0, 4);
  checkTable("korvTavro_GetResourceTypeString", korvTavro_GetResourceTypeString, 0, 6);
  checkTable("korvTavro_GetUserAuthenticationMethodString", korvTavro_GetUserAuthenticationMethodString, 0, 2);
  checkTable("korvTavro_GetVisibilityConditionString", korvTavro_GetVisibilityConditionString, 0, 4);
  checkTable("korvTavro_GetFieldExtensionTypeString", korvTavro_GetFieldExtensionTypeString, 0, 6);

  CHECK(named(korvTavro_GetTavroErrorString(-8001), "InvalidHandle"));
  CHECK(named(korvTavro_GetResourceTypeString(6), "P7S"));
  CHECK(named(korvTavro_GetFieldExtensionTypeString(0), "None"));
  CHECK(named(korvTavro_GetFieldExtensionTypeString(1), "Unknown"));
  CHECK(named(korvTavro_GetVisibilityConditionString(4), "Never"));
  CHECK(named(korvTavro_GetUserAuthenticationMethodString(2), "Biometrics"));
  CHECK(named(korvTavro_GetFieldTypeString(17), "ObjectArray"));
}

int main(int argc, char** argv) {
  Bytes base;
  /* Needs at least one refused picture. A missing argument exits with 2, while failed checks exit
     with 1. */
  if (argc < 5) {
    fprintf(stderr, "usage: %s KIT_DIR PICTURE TWO_SEALS REFUSED...\n", argv[0]);
    return 2;
  }
  kitDir = argv[1];
  base = readKitFile("base-url.txt");
  /* base-url.txt must hold 1 to 255 bytes so the text and its terminator fit in baseUrl. */
  if (base.length <= 0 || base.length >= (int)sizeof baseUrl) {
    fprintf(stderr, "test kit missing in %s\n", kitDir);
    free(base.data);
    return 1;
  }
  memcpy(baseUrl, base.data, (size_t)base.length);
  baseUrl[base.length] = '\0';
  /* Cuts at the first CR or LF, so only the first line is kept. */
  baseUrl[strcspn(baseUrl, "\r\n")] = '\0';
  free(base.data);

  /* Runs in a fixed order. takenAnswers fills tslAddress before it sets serveRefresh as the
     callback, and refusedPictures reuses the picture from argv[2]. */
  nullHandles();
  freshHandles();
  sha256();
  textAndRecordRules();
  bytesRule();
  lotlLookUp();
  callbackError();
  kitSealEndToEnd();
  takenAnswers();
  manifestLog();
  manifestBytesAndText();
  barcodePicture(argv[2]);
  twoSealsPicture(argv[3]);
  refusedPictures(argv[2], argv + 4, argc - 4);
  nameTables();

  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
