// nimbrel-cli's SHA-256 checks end to end: a fetch checked as it arrives, and a file on disk
// checked by verify, against an nginx on loopback.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/Nginx.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

constexpr char kMismatch[] = "The downloaded file does not match the SHA-256 published by Microsoft.(0x";

// The digest with its first digit changed: well-formed, but another file's.
std::string Other(std::string hex) {
    hex[0] = hex[0] == '0' ? '1' : '0';
    return hex;
}

class CliVerify : public testing::Test {
  protected:
    RunResult Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), NIMBREL_CLI);
        return testsupport::Run(args, {{"NIMBREL_CA_FILE", nginx_.caFile().string()},
                                       {"LC_ALL", "C"},
                                       {"XDG_STATE_HOME", state_.path().string()}});
    }

    TempDir root_, state_, work_;
    Nginx nginx_{root_.path()};
};

// A fetch with the image's digest says so; with another it fails with the mismatch's message and
// keeps the file as it arrived. Both on one unranged segment and on several ranged ones.
TEST_F(CliVerify, AFetchIsCheckedAgainstTheGivenDigest) {
    for (const uint64_t size : {uint64_t{1234567}, uint64_t{40 << 20} + 3}) {
        SCOPED_TRACE(size);
        WriteRandomFile(root_ / "image.iso", size, 5);
        const std::string digest = Sha256(root_ / "image.iso");
        const fs::path output = work_ / "image.iso";

        const auto same =
            Cli({"fetch", nginx_.Url("/image.iso"), "--output", output.string(), "--sha256", digest});
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_NE(same.err.find("The file matches the SHA-256 " + digest), std::string::npos) << same.err;

        const auto other =
            Cli({"fetch", nginx_.Url("/image.iso"), "--output", output.string(), "--sha256", Other(digest)});
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.err.find(kMismatch), std::string::npos) << other.err;
        EXPECT_EQ(Sha256(output), digest) << "the file is kept as it arrived";
    }
}

TEST_F(CliVerify, VerifyChecksAFileOnDisk) {
    WriteRandomFile(work_ / "disk.iso", 3 * 1024 * 1024 + 1, 9);
    const std::string digest = Sha256(work_ / "disk.iso");
    struct Case {
        const char* name;
        std::string file, hex;
        int status;
        std::string message;
    };
    const Case kCases[] = {
        {"the same digest", (work_ / "disk.iso").string(), digest, 0,
         "The file matches the SHA-256 " + digest},
        {"the same digest in upper case", (work_ / "disk.iso").string(),
         [&] {
             std::string upper = digest;
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(),
         0, "The file matches the SHA-256 " + digest},
        {"another digest", (work_ / "disk.iso").string(), Other(digest), 1, kMismatch},
        {"no such file", (work_ / "missing.iso").string(), digest, 1, "Failed to open file.(0x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto result = Cli({"verify", c.file, "--sha256", c.hex});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
