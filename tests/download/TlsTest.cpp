// Transport security as every transfer gets it, on a bare libcurl handle against nginx over TLS:
// which certificates are trusted, host verification, the protocols allowed and the https-only
// rule for redirects.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Curl.h"
#include "platform/Tls.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::fs::path;

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// OpenSSL's default store (the system's) follows SSL_CERT_FILE: the test CA stands in for a
// certificate the system trusts. Put back when the test ends.
class SystemStoreFile {
  public:
    explicit SystemStoreFile(const std::optional<path>& file) {
        if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
        if (file) setenv("SSL_CERT_FILE", file->c_str(), 1);
    }
    ~SystemStoreFile() {
        if (old_) {
            setenv("SSL_CERT_FILE", old_->c_str(), 1);
        } else {
            unsetenv("SSL_CERT_FILE");
        }
    }

  private:
    std::optional<std::string> old_;
};

class TlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteFile(root_ / "file.bin", "the image");
        testsupport::WriteFile(garbage_, "not a certificate\n");
        testsupport::NginxOptions options;
        options.serverConfig = "location = /down { return 302 " + plain_.Url("/file.bin") + "; }\n";
        nginx_ = std::make_unique<testsupport::Nginx>(root_.path(), options);
    }

    // One GET of `url` with the transport security of a transfer begun at `beganAt`.
    CURLcode Get(const platform::TrustStore& trust, const std::string& url, const std::string& beganAt,
                 const curl_slist* resolve = nullptr) {
        const platform::CurlEasy easy(curl_easy_init());
        if (!easy) return CURLE_FAILED_INIT;
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve);
        if (!platform::ApplyTransportSecurity(easy.get(), trust, beganAt)) return CURLE_FAILED_INIT;
        return curl_easy_perform(easy.get());
    }
    CURLcode Get(const platform::TrustStore& trust, const std::string& url) { return Get(trust, url, url); }

    const platform::CurlGlobal global_;
    testsupport::TempDir root_, other_;
    path garbage_ = other_ / "garbage.pem";
    testsupport::Nginx plain_{root_.path(), {.tls = false, .serverConfig = {}, .httpConfig = {}}};
    std::unique_ptr<testsupport::Nginx> nginx_;
};

enum class Extra { kNone, kServerCa, kMissing, kGarbage };

struct TrustCase {
    const char* name;
    bool systemTrustsServer;
    Extra extra;
    CURLcode want;
    std::optional<int> extraError;
};

class TrustTest : public TlsTest, public ::testing::WithParamInterface<TrustCase> {};

// The system's store is always trusted; an extra CA file adds to it when it can be read, and
// one that can't is reported without taking the system's store away.
TEST_P(TrustTest, TheSystemStoreAlwaysCountsAndAReadableExtraFileAddsToIt) {
    const TrustCase& c = GetParam();
    const SystemStoreFile system(c.systemTrustsServer ? std::optional(nginx_->caFile()) : std::nullopt);
    std::optional<std::string> extra;
    switch (c.extra) {
        case Extra::kNone:
            break;
        case Extra::kServerCa:
            extra = nginx_->caFile().string();
            break;
        case Extra::kMissing:
            extra = (other_ / "absent.pem").string();
            break;
        case Extra::kGarbage:
            extra = garbage_.string();
            break;
    }
    const platform::TrustStore trust(extra);
    EXPECT_EQ(trust.extraCaFileError(), c.extraError);
    EXPECT_EQ(Get(trust, nginx_->Url("/file.bin")), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustTest,
    ::testing::Values(
        TrustCase{"NoCaKnowsTheServer", false, Extra::kNone, CURLE_PEER_FAILED_VERIFICATION, {}},
        TrustCase{"TheExtraFileTrustsIt", false, Extra::kServerCa, CURLE_OK, {}},
        TrustCase{"TheSystemTrustsIt", true, Extra::kNone, CURLE_OK, {}},
        TrustCase{"AMissingExtraFileKeepsTheSystemStore", true, Extra::kMissing, CURLE_OK, ENOENT},
        TrustCase{"AnExtraFileWithoutCertificatesKeepsTheSystemStore", true, Extra::kGarbage, CURLE_OK,
                  EINVAL},
        TrustCase{"AMissingExtraFileTrustsNothingMore", false, Extra::kMissing,
                  CURLE_PEER_FAILED_VERIFICATION, ENOENT}),
    [](const ::testing::TestParamInfo<TrustCase>& row) { return std::string(row.param.name); });

TEST_F(TlsTest, ACertificateForAnotherHostIsRefused) {
    const platform::TrustStore trust(nginx_->caFile().string());
    const std::string entry = "elsewhere.test:" + std::to_string(nginx_->port()) + ":127.0.0.1";
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(
        curl_slist_append(nullptr, entry.c_str()), &curl_slist_free_all);
    const std::string url = "https://elsewhere.test:" + std::to_string(nginx_->port()) + "/file.bin";
    EXPECT_EQ(Get(trust, url, url, resolve.get()), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(TlsTest, ARedirectFromHttpsToHttpIsRefused) {
    const platform::TrustStore trust(nginx_->caFile().string());
    EXPECT_EQ(Get(trust, nginx_->Url("/down")), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(plain_.AccessLog().empty()) << "nothing was fetched over plain http";
}

TEST_F(TlsTest, AnHttpsDownloadStaysOnHttpsForItsLaterRequestsToo) {
    const platform::TrustStore trust(std::nullopt);
    EXPECT_EQ(Get(trust, plain_.Url("/file.bin"), nginx_->Url("/file.bin")), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(Get(trust, plain_.Url("/file.bin")), CURLE_OK) << "begun over http, http is fine";
}

TEST_F(TlsTest, OnlyHttpAndHttpsAreSpoken) {
    const platform::TrustStore trust(std::nullopt);
    EXPECT_EQ(Get(trust, "file://" + (root_ / "file.bin").string()), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(Get(trust, "ftp://127.0.0.1:1/file.bin"), CURLE_UNSUPPORTED_PROTOCOL);
}

std::unique_ptr<X509, decltype(&X509_free)> ReadCertificate(const path& file) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(nullptr, &X509_free);
    if (FILE* f = std::fopen(file.c_str(), "r")) {
        certificate.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    return certificate;
}

// Connections check their peers on several threads against one store, often at the same moment
// on a fresh one (the first requests of a download). ThreadSanitizer watches the store's
// certificates while they are used for the first time by many threads at once.
TEST(TlsStore, ManyThreadsCheckTheirPeersAgainstOneFreshStore) {
    const testsupport::TempDir dir;
    const testsupport::Certificates certificates = testsupport::MakeCertificates(dir.path());
    constexpr int kRounds = 20;
    constexpr size_t kThreads = 8;
    std::atomic<int> trusted{0};
    for (int round = 0; round < kRounds; ++round) {
        const platform::TrustStore store(certificates.ca.string());
        ASSERT_FALSE(store.extraCaFileError());
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                const auto peer = ReadCertificate(certificates.serverCert);  // each connection its own copy
                start.arrive_and_wait();
                if (peer && store.Trusts(peer.get())) ++trusted;
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(trusted.load(), kRounds * static_cast<int>(kThreads));
    // Without the test CA nothing vouches for its server.
    const platform::TrustStore systemOnly(std::nullopt);
    EXPECT_FALSE(systemOnly.Trusts(ReadCertificate(certificates.serverCert).get()));
}

TEST(TlsUrl, HttpsIsRecognisedInAnyLetterCase) {
    EXPECT_TRUE(platform::IsHttpsUrl("https://host/x"));
    EXPECT_TRUE(platform::IsHttpsUrl("HTTPS://host/x"));
    EXPECT_FALSE(platform::IsHttpsUrl("http://host/x"));
    EXPECT_FALSE(platform::IsHttpsUrl("https:/"));
    EXPECT_FALSE(platform::IsHttpsUrl(""));
}

}  // namespace
