#include "trust/tests/TestKit.h"
#include "trust/tests/TestServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr loadKitCertificate(const std::string& name)
{
    auto der = korvTest::readKitFile(name + ".der");
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

std::string commonName(X509_NAME* name)
{
    char text[256] = {};
    X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof text);
    return text;
}

size_t appendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

long fetch(const std::string& url, std::string& body)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, korvTest::kitPath("root.pem").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    long code = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK)
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

} // namespace

TEST(TestKit, SignersHaveTheirKeysAndIdentifiers)
{
    struct Case { const char* name; int bits; };
    const Case cases[] = {{"KT01", 256}, {"KT02", 384}, {"KT03", 521}, {"KT04", 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cert = loadKitCertificate(c.name);
        ASSERT_TRUE(cert);
        EXPECT_EQ(c.name, commonName(X509_get_subject_name(cert.get())));
        EXPECT_EQ("KORV Issuing CA G3", commonName(X509_get_issuer_name(cert.get())));
        EXPECT_EQ(c.bits, EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())));
    }
    auto root = loadKitCertificate("root");
    ASSERT_TRUE(root);
    EXPECT_EQ("KORV Root CA G3", commonName(X509_get_subject_name(root.get())));
}

TEST(TestKit, AddressesStartWithTheBaseAddress)
{
    EXPECT_EQ(korvTest::kitPath("int.der"), korvTest::kitFileOf(korvTest::kitBaseUrl() + "/int.der"));
    EXPECT_EQ("", korvTest::kitFileOf("http://example.invalid/int.der"));
}

TEST(TestKit, ServerServesTheKitOverHttpAndHttps)
{
    korvTest::TestServer server;
    ASSERT_TRUE(server.running());
    auto der = korvTest::readKitFile("root.der");
    std::string body;
    EXPECT_EQ(200, fetch(server.https("/root.der"), body));
    EXPECT_EQ(std::string(der.begin(), der.end()), body);
    body.clear();
    EXPECT_EQ(404, fetch(server.http("/special/404"), body));
    EXPECT_EQ("no such page", body);
    EXPECT_EQ(0, fetch(server.httpsUntrusted("/root.der"), body));
}
