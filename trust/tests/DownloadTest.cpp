/*
 * Tests download() against a local test server over http and https, with the kit's root
 * certificate as the CA file for the whole suite. It checks the return code, what is written to
 * the output vector and the single log item for each kind of failure. It also checks the address
 * predicates that refuse an address before any connection. Last, it checks that a certification
 * chain passes over an issuer address refused this way and goes on to the next.
 */
#include <gtest/gtest.h>

#include <memory>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/Download.h"
#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/tests/SealKit.h"
#include "trust/tests/TestServer.h"

namespace {

class DownloadTest : public ::testing::Test {
 protected:
  // One server serves every test of the suite. The CA file must be set before any https case, or
  // the server's certificate would not verify.
  static void SetUpTestSuite() {
    server_ = std::make_unique<korvTest::TestServer>();
    korvTavroCpp::setDownloadCaFile(korvTest::kitPath("root.pem"));
  }
  static void TearDownTestSuite() {
    server_.reset();
    // Clearing the CA file keeps later suites from trusting the kit's root.
    korvTavroCpp::setDownloadCaFile("");
  }
  void SetUp() override { ASSERT_TRUE(server_->running()); }

  static std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }

  static std::unique_ptr<korvTest::TestServer> server_;
};

std::unique_ptr<korvTest::TestServer> DownloadTest::server_;

// The context passed to download() forms the message's prefix, and the HTTP status fills the %d.
const char* const httpMessage = "getExternalResource: Download error (HTTP response %d).";

std::string format(const char* pattern, int value) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

TEST_F(DownloadTest, AnswersAndTheirResults) {
  struct Case {
    std::string url;
    int result;
    std::string body;
    std::string message;  // empty: nothing logged
  };
  // A 204 fails although the server answered, and a 404 still leaves its body in the output while
  // returning -8008. A redirect is followed to the body it leads to.
  const Case cases[] = {
      {server_->http("/special/hello"), 0, "hello", ""},
      {server_->https("/special/hello"), 0, "hello", ""},
      {server_->http("/special/empty"), 0, "", ""},
      {server_->http("/special/redirect"), 0, "hello", ""},
      {server_->http("/special/204"), -8008, "", format(httpMessage, 204)},
      {server_->http("/special/404"), -8008, "no such page", format(httpMessage, 404)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Iso22376::Log log;
    std::vector<unsigned char> out;
    EXPECT_EQ(c.result, download(&log, out, c.url.c_str(), "getExternalResource"));
    EXPECT_EQ(c.body, text(out));
    if (c.message.empty()) {
      EXPECT_EQ(0, log.getCount());
    } else {
      ASSERT_EQ(1, log.getCount());
      EXPECT_EQ(c.message, log.get(0)->getMessage());
      EXPECT_EQ(Iso22376::Status::DownloadError, log.get(0)->code);
      EXPECT_EQ(Iso22376::LogError, log.get(0)->type);
    }
  }
}

// libcurl's code 60 is a failed peer-certificate check, which an untrusted certificate and a wrong
// host name both give. Code 1 is an unsupported protocol, here a redirect to a file address.
TEST_F(DownloadTest, RefusedTransfersLogLibcurlsCode) {
  struct Case {
    std::string url;
    std::string codeText;  // "<code> '" prefix of the internal-error message
  };
  const Case cases[] = {
      {server_->httpsUntrusted("/special/hello"), "60 '"},
      {server_->httpsWrongHost("/special/hello"), "60 '"},
      {server_->http("/special/redirect-file"), "1 '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Iso22376::Log log;
    std::vector<unsigned char> out;
    EXPECT_EQ(-8008, download(&log, out, c.url.c_str(), "ResourceCallbackArgs.download()"));
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(1, log.getCount());
    std::string prefix =
        "ResourceCallbackArgs.download(): Download error (internal error code " + c.codeText;
    EXPECT_EQ(prefix, std::string(log.get(0)->getMessage()).substr(0, prefix.size()));
  }
}

// Only an absolute http or https address with a host is fetched; libcurl never guesses a scheme.
TEST(DownloadAddressTest, OnlyAbsoluteHttpAddressesWithAHostAreFetched) {
  // hasHttpScheme looks only for an http or https scheme in any letter case, so "http:/x" passes
  // it. Fetchability further needs a host, no space or control byte, and a port within range:
  // 99999 is out of range.
  struct Case {
    const char* address;
    bool httpScheme;  // the walk's test: a network address, not a local file name
    bool fetchable;
    bool https;
  };
  const Case cases[] = {
      {"127.0.0.1:9/Xtrust.korvtavro.org/lotl.xml", false, false, false},
      {"file:///etc/hostname", false, false, false},
      {"FILE:///etc/hostname", false, false, false},
      {"ftp://h.test/x", false, false, false},
      {"data:,x", false, false, false},
      {"ldap://h.test/cn=x", false, false, false},
      {"lists/tsl.xml", false, false, false},
      {"//h.test/x", false, false, false},
      {"httpfile.xml", false, false, false},
      {"http:/x", true, false, false},
      {"http:///x", true, false, false},
      {"http://", true, false, false},
      {"http://h.test/a b", true, false, false},
      {"http://h.test/a\tb", true, false, false},
      {"http://h.test/a\x01", true, false, false},
      {"http://h.test:99999/x", true, false, false},
      {"HTTP://h.test/x", true, true, false},
      {"http://h.test/x", true, true, false},
      {"https://h.test/x", true, true, true},
      {"HtTpS://h.test", true, true, true},
      {"https://[::1]:8443/x?name=A&&b=1#f", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(korvTavroCpp::hasHttpScheme(c.address), c.httpScheme);
    EXPECT_EQ(korvTavroCpp::isFetchableAddress(c.address), c.fetchable);
    EXPECT_EQ(korvTavroCpp::isHttpsAddress(c.address), c.https);
    // Fetchable addresses point at hosts the test does not serve, so only the refused ones are
    // downloaded.
    if (c.fetchable) continue;
    // Refused before any connection, with the address in the message.
    Iso22376::Log log;
    std::vector<unsigned char> out;
    EXPECT_EQ(-8008, download(&log, out, c.address, "getExternalResource"));
    ASSERT_EQ(1, log.getCount());
    EXPECT_EQ(std::string("getExternalResource: '") + korvTavroCpp::printableAddress(c.address) +
                  "' is not an http or https address.",
              log.get(0)->getMessage());
  }
  // A text holding a zero byte is never taken for the address in front of it.
  EXPECT_FALSE(korvTavroCpp::isFetchableAddress(std::string("http://h.test/x\0y", 17)));
  // Each non-printable byte, the newline, DEL and escape here, is shown as one question mark.
  EXPECT_EQ("http://h.test/???", korvTavroCpp::printableAddress("http://h.test/\n\x7f\x1b"));
}

TEST_F(DownloadTest, BodyIsAppendedAndKeepsAZeroBehindIt) {
  // The body is appended after what the vector held. One byte past the end is reserved and zeroed,
  // so the data can be read as a C string; the capacity check guards that read.
  std::vector<unsigned char> out = {'>', ' '};
  ASSERT_EQ(0,
            download(nullptr, out, server_->http("/special/hello").c_str(), "getExternalResource"));
  EXPECT_EQ("> hello", text(out));
  ASSERT_GT(out.capacity(), out.size());
  EXPECT_EQ(0, out.data()[out.size()]);
}

// A null log only silences the messages: a 404 still writes its body, and a null address and
// context fail with the same code.
TEST_F(DownloadTest, FailuresWithoutALogOnlyReturnTheCode) {
  std::vector<unsigned char> out;
  EXPECT_EQ(-8008,
            download(nullptr, out, server_->http("/special/404").c_str(), "getExternalResource"));
  EXPECT_EQ("no such page", text(out));
  EXPECT_EQ(-8008,
            download(nullptr, out, server_->httpsUntrusted("/").c_str(), "getExternalResource"));
  EXPECT_EQ(-8008, download(nullptr, out, nullptr, nullptr));
}

TEST_F(DownloadTest, BodyLargerThanTheLimitFails) {
  std::vector<unsigned char> out;
  std::string url =
      server_->http("/special/big/" + std::to_string(korvTavroCpp::downloadBodyLimit + 1));
  // The body stops growing at the limit, so the output never exceeds it even though the download
  // fails.
  EXPECT_EQ(-8008, download(nullptr, out, url.c_str(), "getExternalResource"));
  EXPECT_LE(out.size(), korvTavroCpp::downloadBodyLimit);
}

// Slow: waits for the fixed 30-second transfer time-out.
TEST_F(DownloadTest, SlowServerThatNeverAnswersTimesOut) {
  Iso22376::Log log;
  std::vector<unsigned char> out;
  // The time-out's own error code shows that the transfer was cut, not answered.
  EXPECT_EQ(-8008,
            download(&log, out, server_->http("/special/hang").c_str(), "getExternalResource"));
  ASSERT_EQ(1, log.getCount());
  EXPECT_EQ("getExternalResource: Download error (internal error code 28 'Timeout was reached').",
            std::string(log.get(0)->getMessage()));
}

// A refused issuer address counts as unavailable: the chain goes on with the next one, and the
// callback never sees the refused address.
TEST(DownloadAddressTest, RefusedIssuerAddressIsSkipped) {
  // The signer's first issuer address is an ldap one. It is refused with the log item below, and
  // the chain is still built to three certificates through the kit's int.der.
  korvTest::KitDirectory directory;
  korvTavroCpp::Tavro seal;
  korvTest::KitServer server;
  server.attach(seal);
  korvTavroCpp::CertificationChain chain(seal);
  korvTavroCpp::loadBuiltInDirectory(chain);
  const std::vector<unsigned char> signer = kit::bytes("address/ldap-first-signer.der");
  ASSERT_FALSE(signer.empty());
  EXPECT_EQ(chain.checkCertificationChain(signer.data(), signer.size(), false, true), 0) << korvTest::logText(seal);
  EXPECT_EQ(chain.getCertificateListSize(), 3);
  EXPECT_TRUE(korvTest::logHas(seal, -8008, "getExternalResource: 'ldap://ldap.invalid/int' is not an http or https address."))
      << korvTest::logText(seal);
  // Every address that reached the server passes the fetchability test, so the refused address was
  // never handed on.
  for (const std::string& address : server.requested) EXPECT_TRUE(korvTavroCpp::isFetchableAddress(address)) << address;
  EXPECT_TRUE(server.wasRequested(kit::baseUrl() + "/int.der"));
}
