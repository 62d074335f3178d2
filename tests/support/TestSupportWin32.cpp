// The test-support helpers on Windows (under Wine): Winsock for the loopback ports, the broker on
// Linux for the servers and their certificates.
#include <winsock2.h>
#include <ws2tcpip.h>
// (after winsock2.h, which brings in windows.h)
#include <wincrypt.h>

#include <openssl/evp.h>
#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/HostBroker.h"
#include "tests/support/TestSupport.h"

namespace testsupport {
namespace {

// Winsock, started once for the test program.
void StartWinsock() {
    // A function-local static is initialised once, even across threads; a failed WSAStartup
    // (version 2.2 asked) is remembered, so every later call throws.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

// Owns one SOCKET and closes it at scope exit, including when FreePort throws.
struct Socket {
    SOCKET handle;
    explicit Socket(SOCKET s) : handle(s) {}
    ~Socket() {
        if (handle != INVALID_SOCKET) closesocket(handle);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

// Tries up to 100 random names; create_directory returns false for a name that exists, so an
// existing directory is never taken over, and it throws on other errors.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("nimbrel-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// As on POSIX, the socket is closed when s goes out of scope, freeing the port the caller then
// takes.
uint16_t FreePort() {
    StartWinsock();
    const Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (s.handle == INVALID_SOCKET ||
        bind(s.handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s.handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_port == 0)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

bool WaitForPort(uint16_t port, std::chrono::milliseconds timeout) {
    StartWinsock();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A fresh socket for each attempt, since a failed connect leaves the socket unusable.
        const Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in address = Loopback(port);
        if (connect(s.handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Each call opens its own broker connection; the directory argument is not used.
Certificates MakeCertificates(const fs::path&) {
    // The broker makes them on Linux (openssl there), in a folder of its own that lives as long as
    // the broker: a test's own folder cannot hold them, since Linux cannot name it.
    HostBroker broker;
    const auto reply = broker.Ask({{"op", "certs"}});
    // reply.at throws when the broker leaves out one of the four keys.
    const auto path = [&](const char* key) { return fs::path(reply.at(key).get<std::string>()); };
    return {path("ca"), path("caKey"), path("serverCert"), path("serverKey")};
}

void SetVariable(const std::string& name, const std::string& value) {
    // _putenv also sets the process's environment block, where libcurl reads its proxies.
    _putenv((name + "=" + value).c_str());
}

void UnsetVariable(const std::string& name) {
    // An empty value after '=' removes the variable.
    _putenv((name + "=").c_str());
}

std::string Sha256(const fs::path& file) {
    // No sha256sum on Windows: OpenSSL's digest, which the client links anyway.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    // The deleter frees the context on every exit path, including the throws below.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("no SHA-256");
    std::vector<char> buffer(1 << 16);
    // read fails at the end of the file but gcount still holds the last partial block: a
    // 70000-byte file is hashed as 65536 and then 4464 bytes, and then gcount 0 ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    // Two lower-case hex digits per byte, high nibble first (0xA5 gives "a5"); the 32 bytes of
    // SHA-256 give 64 characters, as the POSIX version does.
    for (unsigned int i = 0; i < length; ++i) {
        constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

SystemTrust::SystemTrust(const fs::path& caFile) {
    const std::string pem = ReadFile(caFile);
    DWORD size = 0;
    // A first call with no buffer only measures the decoded size; CRYPT_STRING_BASE64HEADER
    // accepts the PEM's BEGIN and END lines.
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        throw std::runtime_error("no certificate in " + caFile.string());
    std::string der(size, '\0');
    CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
    // The store is closed right after the add; added_ keeps the returned context for the
    // destructor.
    const HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store == nullptr) throw std::runtime_error("the user's ROOT store cannot be opened");
    const CERT_CONTEXT* added = nullptr;
    const BOOL ok =
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         size, CERT_STORE_ADD_REPLACE_EXISTING, &added);
    CertCloseStore(store, 0);
    if (!ok) throw std::runtime_error("the certificate cannot be added to the user's ROOT store");
    added_ = added;
    // Read back as the trust store reads the system's certificates: every certificate of the store,
    // compared by its encoding.
    const HCERTSTORE check = CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, L"ROOT");
    // Stays false unless a certificate with the same encoding is found, including when the store
    // can't be opened read-only.
    inForce_ = false;
    if (check == nullptr) return;
    for (const CERT_CONTEXT* c = CertEnumCertificatesInStore(check, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(check, c)) {
        // Sizes are compared first, so std::equal never reads past the end of the stored encoding.
        if (c->cbCertEncoded == size && std::equal(der.begin(), der.end(), c->pbCertEncoded)) inForce_ = true;
    }
    CertCloseStore(check, 0);
}

// Removes the certificate the constructor added, through the context kept in added_.
SystemTrust::~SystemTrust() {
    // Deleting frees the context too.
    CertDeleteCertificateFromStore(static_cast<const CERT_CONTEXT*>(added_));
}

HostBroker::HostBroker() : socket_(INVALID_SOCKET) {
    StartWinsock();
    const char* file = std::getenv("NIMBREL_HOST_BROKER_FILE");
    if (file == nullptr) throw std::runtime_error("NIMBREL_HOST_BROKER_FILE names no broker");
    std::ifstream in(file);
    std::string host;
    unsigned port = 0;
    if (!(in >> host >> port >> token_)) throw std::runtime_error(std::string("no broker in ") + file);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(static_cast<uint16_t>(port));
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // socket_ is not set yet, so the destructor would not close this socket; it is closed
        // here.
        if (s != INVALID_SOCKET) closesocket(s);
        throw std::runtime_error("the broker does not answer");
    }
    socket_ = s;
}

HostBroker::~HostBroker() {
    closesocket(static_cast<SOCKET>(socket_));
}

// One JSON object per line in each direction; request is taken by value so adding the token leaves
// the caller's copy as it was.
nlohmann::json HostBroker::Ask(nlohmann::json request) {
    request["token"] = token_;
    const std::string line = request.dump() + "\n";
    // send may take less than asked, so this loops until the whole line is out.
    for (size_t sent = 0; sent < line.size();) {
        const int n =
            send(static_cast<SOCKET>(socket_), line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) throw std::runtime_error("the broker went away");
        sent += static_cast<size_t>(n);
    }
    size_t end;
    // Reads until pending_ holds a whole line; bytes past the first newline stay in pending_ for
    // the next Ask.
    while ((end = pending_.find('\n')) == std::string::npos) {
        char buffer[4096];
        const int n = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("the broker went away");
        pending_.append(buffer, static_cast<size_t>(n));
    }
    const auto reply = nlohmann::json::parse(pending_.substr(0, end));
    pending_.erase(0, end + 1);
    // A reply with an "error" key becomes an exception carrying the broker's message.
    if (reply.contains("error")) throw std::runtime_error("broker: " + reply["error"].get<std::string>());
    return reply;
}

// A volume of a chosen size needs a virtual disk, which Wine does not offer.
SmallVolume::SmallVolume(const fs::path& directory, int) : directory_(directory) {
    // whyNot_ is never empty here, so a test that needs the volume skips.
    whyNot_ = "Windows mounts no small file system for a test";
}

SmallVolume::~SmallVolume() = default;

// Windows limits no process's file sizes.
FileSizeLimit::FileSizeLimit(uint64_t) {
    // whyNot_ is never empty here, so a test that needs the limit skips.
    whyNot_ = "Windows has no file size limit per process";
}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace testsupport
