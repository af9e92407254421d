/*
 * Tests the certificate information that a signature check fills: text and byte fields read by the
 * caller-buffer protocol, and authorized-usage matching. It also covers the shared date,
 * string-array and extension-list members that callers reach through handles. The fill helper sets
 * every field once; tests read the fields back, clear them, and release the owner. This shows that
 * objects handed out stay alive and keep seeing the owner's edits.
 */
#include "core/CertificateInformation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvTavroCpp;

namespace {

using Bytes = std::vector<unsigned char>;

// Calls the getter twice. The first call passes a null buffer and size 0 to learn the needed size
// through InsufficientBuffer. The second call passes a buffer of that size, and the string is cut
// to the length that call reports.
std::string textOf(const CertificateInformation& info, int (CertificateInformation::*getter)(char*, int*) const) {
  int size = 0;
  EXPECT_EQ((info.*getter)(nullptr, &size), InsufficientBuffer);
  std::vector<char> buffer(static_cast<size_t>(size));
  EXPECT_EQ((info.*getter)(buffer.data(), &size), Success);
  return std::string(buffer.data(), static_cast<size_t>(size));
}

// Filled as the signature check fills it from a signing certificate.
void fill(CertificateInformation& info) {
  info.issuerCommonName = "Korv Test CA";
  info.subjectCommonName = "Korv Seal Signer";
  info.subjectCountry = "FR";
  info.subjectDistinguishedName = "CN=Korv Seal Signer,O=Korv,C=FR";
  info.notBefore->set(2024, 1, 1, 0, 0, 0);
  info.notAfter->set(2026, 12, 31, 23, 59, 59);
  info.setSerialNumber({0x01, 0xAB, 0x0F});
  const unsigned char der[] = {0x30, 0x03, 0x02, 0x01, 0x02};
  info.setData(der, sizeof der);
  info.setPublicKey({0x04, 0x11, 0x22});
  info.setSignatureAlgorithmOid("ecdsa-with-SHA256");
  info.setVersion(3);
  info.addKeyUsage("digitalSignature");
  info.addPolicies("1.2.250.1.999.1");
  // The extension goes in as a fresh heap object, and the test never releases it afterwards.
  CertificateExtension* extension = new CertificateExtension();
  extension->setOid("2.5.29.15");
  info.addCertificateExtension(extension);
  // Two usage entries are stored; checkAuthorizedUsage compares a byte string against each whole
  // entry.
  info.setAuthorizedUsageList({{0xA1, 0xB2, 0xC3}, {0x01}});
}

}  // namespace

TEST(CertificateInformationTest, NewInformationIsEmpty) {
  CertificateInformation info;
  EXPECT_STREQ(info.getSubjectCommonName(), "");
  EXPECT_STREQ(info.getSerialNumberString(), "");
  EXPECT_FALSE(info.notBefore->isValid());
  int version = -1;
  EXPECT_EQ(info.getVersion(&version), Success);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(info.getVersion(nullptr), InvalidParameter);
  // With no usage list, even an empty byte string is not authorized.
  EXPECT_FALSE(info.checkAuthorizedUsage(Bytes{}));

  // An empty byte field gives 0 and a count of 0, even without a buffer.
  int size = 5;
  // With size 5 and no buffer, the empty public key still returns Success and sets the count to 0.
  EXPECT_EQ(info.getPublicKey(nullptr, &size), Success);
  EXPECT_EQ(size, 0);
}

TEST(CertificateInformationTest, TextsAndBytesByTheCallerProtocols) {
  CertificateInformation info;
  fill(info);
  EXPECT_EQ(textOf(info, &CertificateInformation::getSubjectDistinguishedName), "CN=Korv Seal Signer,O=Korv,C=FR");
  EXPECT_EQ(textOf(info, &CertificateInformation::getIssuerCommonName), "Korv Test CA");
  EXPECT_EQ(textOf(info, &CertificateInformation::getSignatureAlgorithm), "ecdsa-with-SHA256");
  // The serial text is upper-case hex pairs joined by colons, so {0x01, 0xAB, 0x0F} gives
  // "01:AB:0F". A single 0x00 byte later gives "00" with no separator.
  EXPECT_EQ(textOf(info, &CertificateInformation::getSerialNumberString), "01:AB:0F");

  unsigned char buffer[8] = {};
  int size = 0;
  // A real buffer with size 0 still gets InsufficientBuffer and the count 3. Byte fields report
  // the exact count, with no terminator added.
  EXPECT_EQ(info.getSerialNumber(buffer, &size), InsufficientBuffer);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(info.getSerialNumber(buffer, &size), Success);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x01, 0xAB, 0x0F}));
  int count = 0;
  const unsigned char* der = info.getData(&count);
  EXPECT_EQ(Bytes(der, der + count), (Bytes{0x30, 0x03, 0x02, 0x01, 0x02}));
  // The single-argument form returns the bytes' pointer even when no count pointer is passed.
  EXPECT_NE(info.getPublicKey(nullptr), nullptr);

  info.setSerialNumber({0x00});
  EXPECT_STREQ(info.getSerialNumberString(), "00");

  // A negative length stores no data rather than reading before the bytes' end.
  info.setData(der, -4);
  info.getData(&count);
  EXPECT_EQ(count, 0);
}

TEST(CertificateInformationTest, AuthorizedUsageMatchesWholeEntriesOnly) {
  CertificateInformation info;
  fill(info);
  struct Case {
    Bytes usage;
    bool expected;
  };
  // Only an exact match of a stored entry passes. A prefix, a longer string and an empty string
  // all fail.
  const Case cases[] = {
      {{0xA1, 0xB2, 0xC3}, true}, {{0x01}, true}, {{0xA1, 0xB2}, false}, {{0xA1, 0xB2, 0xC3, 0x00}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage.size());
    EXPECT_EQ(info.checkAuthorizedUsage(c.usage), c.expected);
    // The pointer-and-length overload must agree with the vector overload in every case.
    EXPECT_EQ(info.checkAuthorizedUsage(c.usage.data(), static_cast<int>(c.usage.size())), c.expected);
  }
  // A null pointer with a positive length is refused rather than read.
  EXPECT_FALSE(info.checkAuthorizedUsage(nullptr, 3));
  info.setAuthorizedUsageList({});
  // Replacing the list with an empty one withdraws every earlier authorization.
  EXPECT_FALSE(info.checkAuthorizedUsage(Bytes{0x01}));
}

TEST(CertificateInformationTest, SharedMembersSurviveTheOwnerAndSeeItsClear) {
  // The test holds the owner's only reference and releases it explicitly further down, not at
  // scope end.
  auto* info = new CertificateInformation();  // the owner's reference
  fill(*info);

  korvTavroDateTime* notAfter = nullptr;
  korvTavroStringArray* usages = nullptr;
  korvTavroStringArray* policies = nullptr;
  korvTavroCertificateExtensionList* extensions = nullptr;
  // Each caller handle starts with an object of its own. The getters below point it at the
  // information's own member instead.
  DateTime::initialize(&notAfter);
  StringArray::initialize(&usages);
  StringArray::initialize(&policies);
  CertificateExtensionList::initialize(&extensions);

  EXPECT_EQ(info->getNotAfter(nullptr), InvalidParameter);
  EXPECT_EQ(info->getNotAfter(notAfter), Success);
  EXPECT_EQ(info->getNotAfter(notAfter), Success);  // the second call leaves one reference
  // The count is 2, one reference held by the information and one by the handle. The repeated get
  // into the same handle let go of its earlier reference, so the count does not reach 3.
  EXPECT_EQ(DateTime::getObject(notAfter)->getReferenceCount(), 2);
  EXPECT_EQ(info->getKeyUsage(usages), Success);
  EXPECT_EQ(info->getPolicies(policies), Success);
  EXPECT_EQ(info->getCertificateExtensionList(extensions), Success);

  // The seal empties its information in place at a new verification.
  info->clear();
  // The handles share the members rather than copies, so the in-place clear is visible through
  // them.
  EXPECT_FALSE(DateTime::getObject(notAfter)->isValid());
  EXPECT_EQ(StringArray::getObject(usages)->getCount(), 0);
  EXPECT_EQ(CertificateExtensionList::getObject(extensions)->getCount(), 0);
  EXPECT_STREQ(info->getSubjectCommonName(), "");
  EXPECT_STREQ(info->getSerialNumberString(), "");
  int count = -1;
  info->getData(&count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(info->checkAuthorizedUsage(Bytes{0x01}));

  info->addPolicies("1.2.3");
  info->decrementReferenceCount();  // the owner is gone; the caller's objects live on
  EXPECT_EQ(StringArray::getObject(policies)->getCount(), 1);
  DateTime::getObject(notAfter)->set(2030, 1, 1, 0, 0, 0);
  // With the owner gone, the handle's reference is the only one left, and the date can still be
  // set.
  EXPECT_EQ(DateTime::getObject(notAfter)->getReferenceCount(), 1);

  // Disposing each handle drops the last reference to the object it shares.
  DateTime::dispose(&notAfter);
  StringArray::dispose(&usages);
  StringArray::dispose(&policies);
  CertificateExtensionList::dispose(&extensions);
}

TEST(CertificateInformationTest, ListEdits) {
  CertificateInformation info;
  info.addKeyUsage("digitalSignature");
  info.addKeyUsage("nonRepudiation");
  info.addPolicies("1.2.3");
  info.addCertificateExtension(new CertificateExtension());
  EXPECT_EQ(info.addCertificateExtension(nullptr), InvalidParameter);

  korvTavroStringArray* usages = nullptr;
  StringArray::initialize(&usages);
  info.getKeyUsage(usages);
  bool found = false;
  StringArray::getObject(usages)->contains("nonRepudiation", &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(StringArray::getObject(usages)->getCount(), 2);

  info.clearKeyUsages();
  info.clearPolicies();
  info.clearCertificateExtensionList();
  // The clear methods empty the shared array in place, so the handle taken before them sees a
  // count of 0.
  EXPECT_EQ(StringArray::getObject(usages)->getCount(), 0);
  StringArray::dispose(&usages);
}
