// Our engine as a plain command for the benchmark: bench_download_client URL TARGET [SHA256].
// The extra CA comes from NIMBREL_CA_FILE, as in the program's settings. With a SHA-256 (64
// hexadecimal digits) the file is checked against it as it arrives.
#include <cstdio>
#include <cstdlib>

#include "download/DownloadFile.h"
#include "platform/TextConversion.h"

namespace {
nRet IgnoreProgress(void*, const DownloadProgress&) {
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL TARGET [SHA256]\n", argv[0]);
        return 2;
    }
    const auto url = platform::Utf8ToUtf16(argv[1]);
    const auto target = platform::Utf8ToUtf16(argv[2]);
    if (!url || !target) return 2;
    nimbrel::DownloadOptions options;
    if (const char* ca = std::getenv("NIMBREL_CA_FILE"); ca != nullptr && *ca != '\0')
        options.extraCaFile = ca;
    if (argc == 4) {
        options.expectedSha256 = nimbrel::Sha256FromHex(argv[3]);
        if (!options.expectedSha256) return 2;
    }
    CDownloadFile job(options);
    job.SetCallback(&IgnoreProgress, nullptr);
    const nRet result = job.Download(target->c_str(), url->c_str(), 0, 0, u"Mozilla/5.0 (compatible)");
    if (!IsSuccess(result))
        std::fprintf(stderr, "download failed: 0x%016llX\n", static_cast<unsigned long long>(result));
    return IsSuccess(result) ? 0 : 1;
}
