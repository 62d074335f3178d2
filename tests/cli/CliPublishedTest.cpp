// nimbrel-cli against the SHA-256 the product pages publish, on both site APIs: a download is
// checked against it as it arrives, and verify checks a file on disk against it. nginx answers
// every link with one image; the simulator publishes that image's digest, a wrong one for a
// language, or none.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Nginx.h"
#include "tests/support/SiteSimulator.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

constexpr char kMismatch[] = "The downloaded file does not match the SHA-256 published by Microsoft.(0x";
constexpr char kNonePublished[] = "Microsoft publishes no SHA-256 for this image.\n";

// The digest with its first digit changed: well-formed, but another file's.
std::string Other(std::string hex) {
    hex[0] = hex[0] == '0' ? '1' : '0';
    return hex;
}

// What the simulator's table publishes for the image.
enum class Published { kImage, kWrongForEnglish, kNothing };

class CliPublished : public testing::TestWithParam<const char*> {
  protected:
    CliPublished() {
        fs::create_directories(empty_);
        WriteRandomFile(root_ / "image.iso", (3u << 20) + 5, 11);
        digest_ = Sha256(root_ / "image.iso");
    }

    // A simulator for `published` whose links lead to nginx's one image.
    std::unique_ptr<SiteSimulator> Simulator(Published published) const {
        SiteSimulatorOptions options{
            .api = GetParam(), .isoBase = nginx_.Url("/any/"), .certificates = certificates_.certificates()};
        if (published == Published::kNothing) {
            options.imageDir = empty_;
        } else {
            options.image = root_ / "image.iso";
        }
        if (published == Published::kWrongForEnglish) options.wrongSha256 = "English";
        return std::make_unique<SiteSimulator>(options);
    }

    RunResult Cli(const SiteSimulator& sim, std::vector<std::string> args) const {
        args.insert(args.begin(), NIMBREL_CLI);
        auto env = sim.Environment();
        env["NIMBREL_CA_FILE"] = bundle_.string();
        env["LC_ALL"] = "C";
        env["XDG_STATE_HOME"] = state_.path().string();
        return testsupport::Run(args, env);
    }

    static fs::path MakeBundle(const fs::path& file, const fs::path& a, const fs::path& b) {
        WriteFile(file, ReadFile(a) + ReadFile(b));
        return file;
    }

    TempDir root_, state_, work_, dir_;
    fs::path empty_ = dir_ / "empty";
    // Every path under /any/ is the one image, as a file server that answers every name with it.
    Nginx nginx_{root_.path(),
                 {.serverConfig = "location /any/ { try_files /image.iso =404; }", .httpConfig = {}}};
    // Only lends its certificates to the simulators of each case, which need no new ones.
    SiteSimulator certificates_{{.api = GetParam()}};
    fs::path bundle_ = MakeBundle(dir_ / "bundle.pem", nginx_.caFile(), certificates_.certificates().ca);
    std::string digest_;
};

struct Case {
    const char* name;
    Published published;
    bool giveDigest;  // --sha256 with the image's own digest (false: none)
    bool giveOther;   // --sha256 with another digest
    int status;
    std::string message;  // on stderr; "DIGEST" stands for the image's digest
};

std::string WithDigest(std::string text, const std::string& digest) {
    if (const size_t at = text.find("DIGEST"); at != std::string::npos) text.replace(at, 6, digest);
    return text;
}

TEST_P(CliPublished, ADownloadIsCheckedAgainstThePublishedDigest) {
    const Case kCases[] = {
        {"the published digest matches", Published::kImage, false, false, 0,
         "The file matches the SHA-256 DIGEST."},
        {"a wrong digest is published", Published::kWrongForEnglish, false, false, 1, kMismatch},
        {"nothing is published", Published::kNothing, false, false, 0, kNonePublished},
        {"nothing is published, said at the end", Published::kNothing, false, false, 0,
         "\nThe file was not checked: there was no SHA-256 to compare it with.\n"},
        {"a given digest wins over a wrong published one", Published::kWrongForEnglish, true, false, 0,
         "The file matches the SHA-256 DIGEST."},
        {"a given digest wins over the right published one", Published::kImage, false, true, 1, kMismatch},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto sim = Simulator(c.published);
        const fs::path output = work_ / "win11.iso";
        std::vector<std::string> args = {"download", "--windows", "11", "--output", output.string()};
        if (c.giveDigest || c.giveOther)
            args.insert(args.end(), {"--sha256", c.giveDigest ? digest_ : Other(digest_)});
        const auto result = Cli(*sim, args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(WithDigest(c.message, digest_)), std::string::npos) << result.err;
        EXPECT_EQ(Sha256(output), digest_) << "a file that does not match is kept as it arrived";
    }
}

TEST_P(CliPublished, VerifyChecksAFileAgainstThePublishedDigest) {
    const fs::path file = root_ / "image.iso";
    const Case kCases[] = {
        {"the published digest matches", Published::kImage, false, false, 0,
         "The file matches the SHA-256 DIGEST."},
        {"a wrong digest is published", Published::kWrongForEnglish, false, false, 1, kMismatch},
        {"nothing is published", Published::kNothing, false, false, 1, kNonePublished},
        {"a given digest wins over a wrong published one", Published::kWrongForEnglish, true, false, 0,
         "The file matches the SHA-256 DIGEST."},
        {"a given digest wins over the right published one", Published::kImage, false, true, 1, kMismatch},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto sim = Simulator(c.published);
        std::vector<std::string> args = {"verify", file.string(), "--windows", "11", "--language", "English"};
        if (c.giveDigest || c.giveOther)
            args.insert(args.end(), {"--sha256", c.giveDigest ? digest_ : Other(digest_)});
        const auto result = Cli(*sim, args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(WithDigest(c.message, digest_)), std::string::npos) << result.err;
        if (c.published == Published::kNothing) {
            EXPECT_NE(result.err.find("there is nothing to verify the file against"), std::string::npos)
                << result.err;
            EXPECT_EQ(result.err.find('%'), std::string::npos) << "nothing is hashed: " << result.err;
        }
        const bool asked = !sim->Requests().empty();
        EXPECT_EQ(asked, !c.giveDigest && !c.giveOther) << "a given digest leaves the site alone";
        if (asked) {
            EXPECT_NE(result.err.find("Verifying " + file.string() + " against "), std::string::npos)
                << result.err;
        }
    }
}

// verify takes the same defaults as download, the architecture too; a file that is not there
// fails with the engine's message before the road.
TEST_P(CliPublished, VerifyChoosesAsDownloadDoes) {
    const auto sim = Simulator(Published::kImage);
    const auto byDefault = Cli(*sim, {"verify", (root_ / "image.iso").string(), "--windows", "11"});
    EXPECT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_NE(byDefault.err.find(", English, 64-bit\n"), std::string::npos) << byDefault.err;

    // A file that cannot be read fails before the site is asked anything.
    for (const fs::path& unreadable : {work_ / "missing.iso", work_.path()}) {
        SCOPED_TRACE(unreadable);
        sim->ClearRecord();
        const auto result = Cli(*sim, {"verify", unreadable.string(), "--windows", "11", "--arch", "64"});
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Failed to open file.(0x"), std::string::npos) << result.err;
        EXPECT_TRUE(sim->Requests().empty());
    }

    const auto noArch =
        Cli(*sim, {"verify", (root_ / "image.iso").string(), "--windows", "11", "--arch", "32"});
    EXPECT_EQ(noArch.status, 2) << noArch.err;
}

INSTANTIATE_TEST_SUITE_P(BothApis, CliPublished, testing::Values("connector", "contentinclude"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
