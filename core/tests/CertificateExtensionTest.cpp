/*
 * Tests a certificate extension that holds an OID string, a byte value and a critical flag. A new
 * extension is empty and not critical. Values are read back through caller-buffer getters that
 * report the size needed.
 */
#include "core/CertificateExtension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvTavroCpp;

TEST(CertificateExtensionTest, NewExtensionIsEmptyAndNotCritical) {
  CertificateExtension extension;
  EXPECT_STREQ(extension.getOid(), "");
  int count = -1;
  extension.getValue(&count);
  EXPECT_EQ(count, 0);
  bool critical = true;
  EXPECT_EQ(extension.getCritical(&critical), Success);
  EXPECT_FALSE(critical);
  EXPECT_EQ(extension.getCritical(nullptr), InvalidParameter);
}

TEST(CertificateExtensionTest, HoldsOidValueAndFlag) {
  CertificateExtension extension;
  extension.setOid("2.5.29.15");
  const unsigned char bytes[] = {0x03, 0x02, 0x07, 0x80};
  extension.setValue(bytes, sizeof bytes);
  extension.setCritical(true);

  char text[16];
  int size = sizeof text;
  EXPECT_EQ(extension.getOid(text, &size), Success);
  EXPECT_EQ(size, 9);
  EXPECT_STREQ(text, "2.5.29.15");

  unsigned char out[4] = {};
  // A 3-byte limit is refused with InsufficientBuffer and the size set to 4, the length of the
  // value. The retry with that size then succeeds.
  size = 3;
  EXPECT_EQ(extension.getValue(out, &size), InsufficientBuffer);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(extension.getValue(out, &size), Success);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(bytes, bytes + 4));

  bool critical = false;
  extension.getCritical(&critical);
  EXPECT_TRUE(critical);

  // Null or negative input replaces the value with nothing rather than reading out of bounds.
  extension.setValue(bytes, -1);
  int count = -1;
  extension.getValue(&count);
  EXPECT_EQ(count, 0);
  extension.setOid(nullptr);
  EXPECT_STREQ(extension.getOid(), "");
}
