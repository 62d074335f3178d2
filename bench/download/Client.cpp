// Our engine as a plain command for the benchmark:
//   bench_download_client URL TARGET [--sha256 HEX] [--stop-at PERCENT] [--continue]
// The extra CA comes from NIMBREL_CA_FILE, as in the program's settings. --sha256 checks the file
// against the digest as it arrives; --stop-at cancels the download once that percent is written
// (the exit status is then 3), leaving the target and its control file for a later --continue.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download/DownloadFile.h"
#include "platform/TextConversion.h"

namespace {

nRet StopAt(void* context, const DownloadProgress& progress) {
    const auto stopAt = *static_cast<const uint32_t*>(context);
    return progress.percent >= stopAt ? MakeResult(__LINE__, kMsgCanceled, 0) : 0;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s URL TARGET [--sha256 HEX] [--stop-at PERCENT] [--continue]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage(argv[0]);
    const auto url = platform::Utf8ToUtf16(argv[1]);
    const auto target = platform::Utf8ToUtf16(argv[2]);
    if (!url || !target) return 2;
    nimbrel::DownloadOptions options;
    if (const char* ca = std::getenv("NIMBREL_CA_FILE"); ca != nullptr && *ca != '\0')
        options.extraCaFile = ca;
    uint32_t stopAt = 101;  // never
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--continue") {
            options.continueEarlier = true;
        } else if (option == "--sha256" && i + 1 < argc) {
            options.expectedSha256 = nimbrel::Sha256FromHex(argv[++i]);
            if (!options.expectedSha256) return Usage(argv[0]);
        } else if (option == "--stop-at" && i + 1 < argc) {
            stopAt = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else {
            return Usage(argv[0]);
        }
    }
    CDownloadFile job(options);
    job.SetCallback(&StopAt, &stopAt);
    const nRet result = job.Download(target->c_str(), url->c_str(), 0, 0, u"Mozilla/5.0 (compatible)");
    if (MessageIndexOf(result) == kMsgCanceled && stopAt <= 100) return 3;
    if (!IsSuccess(result))
        std::fprintf(stderr, "download failed: 0x%016llX\n", static_cast<unsigned long long>(result));
    return IsSuccess(result) ? 0 : 1;
}
