// nimbrel-cli end to end, as a user scripts it: against the site simulator for the road (as the
// site answers today, and with its older contentinclude API) and an nginx for the images, both
// over TLS on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Nginx.h"
#include "tests/support/SiteSimulator.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Splits each line at every tab and keeps empty fields, so "64\tURL\t" gives three fields with an
// empty last one (the unpublished digest checked further down). Tracing "a\tb": the tab at 1
// pushes "a", start becomes 2, no tab follows and "b" is pushed. Empty text gives no rows, and a
// final newline adds no empty row.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Asks python3's json module to load the text from a file. Only an exit status of 0 counts as
// JSON.
bool IsJson(const std::string& text) {
    TempDir dir;
    WriteFile(dir / "in.json", text);
    return Run({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", (dir / "in.json").string()})
               .status == 0;
}

std::string FileName(const std::string& url) {
    const std::string path = url.substr(0, url.find('?'));
    return path.substr(path.rfind('/') + 1);
}

// These are also the test parameters. Sim() and Connector() compare GetParam() with kConnector as
// strings, so every other value means the contentinclude simulator.
constexpr char kConnector[] = "connector";
constexpr char kContentInclude[] = "contentinclude";

// The parameter names the site API the simulator answers and the tool walks.
class CliRoad : public testing::TestWithParam<const char*> {
  protected:
    // The servers are built once for each test suite, not once per test; tests share them and get
    // only state_ and work_ of their own.
    static void SetUpTestSuite() { shared_ = new Shared(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    // The servers (a simulator for each API), the CA bundle that trusts them, and the images'
    // document root.
    struct Shared {
        // Members are initialized in declaration order and each uses those above it: root needs
        // dir, nginx needs root, the simulators need nginx's URL, contentInclude borrows
        // connector's certificates, and bundle needs both CAs. Moving one up would read a member
        // not yet built.
        TempDir dir;
        fs::path root = MakeRoot(dir.path());
        Nginx nginx{root,
                    {.serverConfig = "location /slow/ { alias " + root.string() + "/; limit_rate 256k; }",
                     .httpConfig = {}}};
        // The product pages publish the SHA-256 of the images put into the root.
        SiteSimulator connector{{.api = kConnector, .isoBase = nginx.Url("/"), .imageDir = root}};
        // Reuses connector's certificates, so the one simulator CA in the bundle lets the tool
        // trust either simulator.
        SiteSimulator contentInclude{{.api = kContentInclude,
                                      .isoBase = nginx.Url("/"),
                                      .imageDir = root,
                                      .certificates = connector.certificates()}};
        // One file holding nginx's CA followed by the simulators' CA, given to the tool as
        // NIMBREL_CA_FILE so that it trusts both servers.
        fs::path bundle = MakeBundle(dir.path(), nginx.caFile(), connector.certificates().ca);

        // Static because it runs in a member initializer before nginx starts. It creates the
        // document root that nginx serves.
        static fs::path MakeRoot(const fs::path& base) {
            fs::create_directories(base / "root");
            return base / "root";
        }
        static fs::path MakeBundle(const fs::path& base, const fs::path& a, const fs::path& b) {
            WriteFile(base / "bundle.pem", ReadFile(a) + ReadFile(b));
            return base / "bundle.pem";
        }
    };

    // The parameter chooses which of the two running simulators a test talks to.
    const SiteSimulator& Sim() const {
        return std::string(GetParam()) == kConnector ? shared_->connector : shared_->contentInclude;
    }
    bool Connector() const { return std::string(GetParam()) == kConnector; }

    // The simulator's own variables, then the trust bundle, the C locale (which the languages
    // check expects to mean the site's en-us) and a per-test XDG_STATE_HOME, where the trace log
    // is later read from.
    std::map<std::string, std::string> Environment() const {
        auto env = Sim().Environment();
        env["NIMBREL_CA_FILE"] = shared_->bundle.string();
        env["LC_ALL"] = "C";
        env["XDG_STATE_HOME"] = (state_.path()).string();
        return env;
    }

    // The entries in `extra` are applied last, so they replace the defaults. For example,
    // NIMBREL_SITE_HOST points the tool at a closed host, or NIMBREL_CA_FILE drops the simulator's
    // CA.
    RunResult Cli(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) const {
        args.insert(args.begin(), NIMBREL_CLI);
        auto env = Environment();
        for (auto& [k, v] : extra) env[k] = v;
        return testsupport::Run(args, env);
    }

    // Puts an image of `size` random bytes behind the file name of `url`.
    fs::path Publish(const std::string& url, uint64_t size, uint32_t seed) const {
        // The simulators publish the SHA-256 of images in this root, so publishing also changes
        // what later `links` runs report. A file already under that name is overwritten.
        const fs::path file = shared_->root / FileName(url);
        WriteRandomFile(file, size, seed);
        return file;
    }

    // Null outside a suite run; set by SetUpTestSuite.
    static Shared* shared_;
    TempDir state_;
    TempDir work_;
};
CliRoad::Shared* CliRoad::shared_ = nullptr;

// What does not depend on the site's API runs once, against today's site.
class CliTool : public CliRoad {};

// Walks editions, languages, links and download for each version, using what each step printed as
// the next step's choice.
TEST_P(CliRoad, ListsPicksAndDownloadsForEveryVersion) {
    // Each version gets a different image: the first is (3 << 20) + 1 = 3145729 random bytes from
    // seed 1, the next one byte longer from seed 2.
    uint32_t seed = 1;
    // Today's site no longer offers Windows 8.1 and has a page of its own for Arm64.
    const auto versions = Connector() ? std::vector<std::string>{"10", "11", "11-arm64"}
                                      : std::vector<std::string>{"8.1", "10", "11"};
    for (const std::string& version : versions) {
        SCOPED_TRACE("Windows " + version);
        const auto editions = Cli({"editions", "--windows", version});
        ASSERT_EQ(editions.status, 0) << editions.err;
        const auto editionRows = Rows(editions.out);
        ASSERT_FALSE(editionRows.empty());
        EXPECT_TRUE(IsJson(Cli({"editions", "--windows", version, "--json"}).out));
        // The first field of an edition row is the id that --edition takes.
        const std::string edition = editionRows.front()[0];

        const auto languages = Cli({"languages", "--windows", version, "--edition", edition});
        ASSERT_EQ(languages.status, 0) << languages.err;
        std::string preferred;
        // A language row has four fields; "*" in the fourth marks the preferred language, and its
        // second field is the name passed to --language.
        for (const auto& row : Rows(languages.out)) {
            ASSERT_EQ(row.size(), 4u);
            if (row[3] == "*") preferred = row[1];
        }
        EXPECT_EQ(preferred, "English") << "the C locale means the site's en-us";
        EXPECT_TRUE(IsJson(Cli({"languages", "--windows", version, "--edition", edition, "--json"}).out));

        const auto links =
            Cli({"links", "--windows", version, "--edition", edition, "--language", preferred});
        ASSERT_EQ(links.status, 0) << links.err;
        const auto linkRows = Rows(links.out);
        ASSERT_FALSE(linkRows.empty());
        const std::string arch = version == "11-arm64" ? "arm64" : "64";
        EXPECT_EQ(linkRows.front()[0], arch);
        EXPECT_TRUE(linkRows.front()[1].starts_with(shared_->nginx.Url("/")));
        if (Connector()) {
            EXPECT_GT(linkRows.front()[1].size(), 512u) << "today's links are long";
        }

        // Stored under the link's file name so that nginx serves it at that very link.
        const fs::path image = Publish(linkRows.front()[1], (3u << 20) + seed, seed);
        ++seed;
        const fs::path output = work_ / ("Win" + version + ".iso");
        const auto download = Cli({"download", "--windows", version, "--edition", edition, "--language",
                                   preferred, "--arch", arch, "--output", output.string()});
        ASSERT_EQ(download.status, 0) << download.err;
        EXPECT_EQ(Sha256(output), Sha256(image));
        // Progress goes to stderr, and a finished download reaches 100%.
        EXPECT_NE(download.err.find("100%"), std::string::npos) << download.err;
    }
}

TEST_P(CliRoad, DefaultChoicesTakeTheFirstEditionAndAreSaidBeforeADownload) {
    // Without choices: the first edition (on Windows 11 the last is the Chinese-only image), the
    // preferred language, the first architecture.
    const auto editions = Rows(Cli({"editions", "--windows", "11"}).out);
    // Windows 11 has two editions here, so taking the first one is an actual choice between them.
    ASSERT_EQ(editions.size(), 2u);
    const auto languages = Cli({"languages", "--windows", "11"});
    // Output identical to that for the first edition named explicitly shows that the first edition
    // is the default.
    const auto explicitLanguages = Cli({"languages", "--windows", "11", "--edition", editions.front()[0]});
    EXPECT_EQ(languages.out, explicitLanguages.out);
    EXPECT_EQ(Rows(languages.out).size(), 38u);

    const auto links = Rows(Cli({"links", "--windows", "11", "--language", "English"}).out);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links[0][1].find("Win11_English_x64.iso"), std::string::npos);
    const fs::path image = Publish(links.front()[1], 1234567, 99);
    const fs::path output = work_ / "default.iso";
    const auto download = Cli({"download", "--windows", "11", "--output", output.string()});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(Sha256(output), Sha256(image));
    // The choice is stated first, before any progress: name (id), language, architecture, target,
    // then a newline.
    const std::string choice = "Downloading " + editions.front()[1] + " (" + editions.front()[0] +
                               "), English, 64-bit, to " + output.string() + "\n";
    EXPECT_TRUE(download.err.starts_with(choice)) << download.err;
}

TEST_P(CliRoad, LinksCarryThePublishedSha256AndADownloadSaysIt) {
    // Both named otherwise in the page's table; one per API, as the two share the images' root.
    const std::string language = Connector() ? "English International" : "Chinese Simplified";
    const auto before = Cli({"links", "--windows", "10", "--language", language});
    ASSERT_EQ(before.status, 0) << before.err;
    const auto rows = Rows(before.out);
    ASSERT_EQ(rows.size(), 2u);
    // Nothing is published for an image the server does not have.
    for (const auto& row : rows) {
        // Three fields each: architecture, URL, and the digest, which is empty while the image is
        // absent.
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[2], "");
    }
    const auto noneJson = Cli({"links", "--windows", "10", "--language", language, "--json"});
    EXPECT_TRUE(IsJson(noneJson.out));
    // In JSON an unpublished digest is null, not an empty string.
    EXPECT_NE(noneJson.out.find("\"sha256\":null}"), std::string::npos) << noneJson.out;

    // Rows come 64-bit first, then 32-bit, as the checks below expect; each gets a distinct image
    // so the digests differ.
    const fs::path x64 = Publish(rows[0][1], 300000, 7);
    const fs::path x32 = Publish(rows[1][1], 200000, 8);
    const auto after = Cli({"links", "--windows", "10", "--language", language});
    const auto published = Rows(after.out);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0][0], "64");
    EXPECT_EQ(published[0][2], Sha256(x64));
    EXPECT_EQ(published[1][0], "32");
    EXPECT_EQ(published[1][2], Sha256(x32));
    const auto json = Cli({"links", "--windows", "10", "--language", language, "--json"});
    EXPECT_TRUE(IsJson(json.out));
    EXPECT_NE(json.out.find("\"sha256\":\"" + Sha256(x64) + "\"}"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"sha256\":\"" + Sha256(x32) + "\"}"), std::string::npos) << json.out;

    const fs::path output = work_ / "published.iso";
    const auto download = Cli(
        {"download", "--windows", "10", "--language", language, "--arch", "32", "--output", output.string()});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(Sha256(output), Sha256(x32));
    EXPECT_NE(download.err.find("Microsoft publishes the SHA-256 " + Sha256(x32) + " for this image.\n"),
              std::string::npos)
        << download.err;
}

TEST_P(CliTool, ListingThatCannotBeWrittenIsAFailure) {
    // sh receives NIMBREL_CLI as $0, and the unquoted command is split into arguments by the
    // shell. Writing to /dev/full fails, and even --help must then exit 1 with the write error.
    for (const std::string command : {"editions --windows 11", "languages --windows 11 --json", "--help"}) {
        SCOPED_TRACE(command);
        const auto result = testsupport::Run(
            {"sh", "-c", std::string("exec \"$0\" ") + command + " >/dev/full", NIMBREL_CLI}, Environment());
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Failed to write file.(0x"), std::string::npos) << result.err;
    }
}

TEST_P(CliTool, TargetIsCheckedBeforeTheSiteIsAsked) {
    const fs::path readOnly = work_ / "read-only";
    fs::create_directories(readOnly);
    // Owner read and execute but no write, so creating a file inside must fail. Permissions are
    // restored at the end so the temporary directory can be removed.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // A path the system could never open, and one whose last name is longer than a file system holds.
    std::string tooLongPath = work_.path().string();
    while (tooLongPath.size() < 4096) tooLongPath += "/" + std::string(200, 'x');
    // 256 x's plus ".iso" make a final name of 260 bytes.
    const std::string tooLongName = (work_ / (std::string(256, 'x') + ".iso")).string();
    struct Case {
        const char* name;
        std::string output;
        uint32_t error;
    };
    // Each expected errno appears in stderr as eight uppercase hex digits and ')': ENOENT, 2 on
    // Linux, becomes "00000002)".
    std::vector<Case> cases = {
        {"missing directory", (work_ / "no-such-dir" / "w.iso").string(), ENOENT},
        {"path of 4096 units", tooLongPath, ENAMETOOLONG},
        {"name of 260 bytes", tooLongName, ENAMETOOLONG},
        {"not UTF-8", (work_ / "bad\xff.iso").string(), EINVAL},
        {"a directory", work_.path().string(), EISDIR},
    };
    // Root bypasses permission bits, so the read-only case could not fail for root and is added
    // only for other users.
    if (geteuid() != 0) cases.push_back({"directory not writable", (readOnly / "w.iso").string(), EACCES});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the simulator's record of earlier requests, so that the emptiness check below
        // covers only this run.
        Sim().ClearRecord();
        const auto result = Cli({"download", "--windows", "11", "--output", c.output});
        EXPECT_EQ(result.status, 1);
        char code[16];
        // "%08X)" makes nine characters plus the terminator, which fits the 16-byte buffer.
        std::snprintf(code, sizeof code, "%08X)", c.error);
        EXPECT_NE(result.err.find("Failed to open file.(0x"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(code), std::string::npos) << result.err;
        EXPECT_TRUE(Sim().Requests().empty()) << "no request before the target is known good";
    }
    fs::permissions(readOnly, fs::perms::owner_all);
}

// 260 units is a limit of another system: a path of 300 units under a deep folder is downloaded,
// by a walk of the road as by a fetch.
TEST_P(CliTool, APathOf300UnitsUnderADeepFolderIsDownloaded) {
    // Deepened in 40-character steps until the directory path reaches at least 220 characters.
    fs::path deep = work_.path();
    while (deep.string().size() < 220) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    const auto links = Rows(Cli({"links", "--windows", "11", "--language", "English"}).out);
    ASSERT_FALSE(links.empty());
    const fs::path image = Publish(links.front()[1], 1234567, 42);
    // download finds the link by walking the site; fetch takes the link directly. Both must write
    // to the same 300-character path.
    for (const std::string command : {"download", "fetch"}) {
        SCOPED_TRACE(command);
        // Padding makes the total exactly 300: directory, '/', command, n's and ".iso". With a
        // 230-character directory, download gets 300 - 230 - 1 - 8 - 4 = 57 n's.
        const std::string name =
            command + std::string(300 - deep.string().size() - 1 - command.size() - 4, 'n');
        const fs::path output = deep / (name + ".iso");
        ASSERT_EQ(output.string().size(), 300u);
        const auto result = command == "download"
                                ? Cli({"download", "--windows", "11", "--output", output.string()})
                                : Cli({"fetch", links.front()[1], "--output", output.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Sha256(output), Sha256(image));
    }
}

TEST_P(CliTool, EndlessPageFailsWithBoundedMemory) {
    // A product page that never ends. Only a cap on what the tool reads can end the run, and that
    // cap shows as invalid data.
    SiteSimulator endless(
        {.fault = "endless", .faultOn = "product", .certificates = shared_->connector.certificates()});
    const auto result = Cli({"editions", "--windows", "11"}, endless.Environment());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("The data is invalid.(0x"), std::string::npos) << result.err;
    rusage usage{};
    // RUSAGE_CHILDREN reports the largest resident size among all children this process has waited
    // for, so earlier children such as python3 count too.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own shadow memory would count too
    // Linux reports ru_maxrss in KiB; 64 * 1024 KiB is 64 MiB.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB resident at the most";
#endif
}

// Unknown choices exit 2, and stderr lists the valid ones as "id\tname", in the same form as the
// listing's first row.
TEST_P(CliRoad, UnknownChoicesAreUsageErrorsThatListTheChoices) {
    const auto editions = Rows(Cli({"editions", "--windows", "11"}).out);
    ASSERT_FALSE(editions.empty());
    const auto edition = Cli({"languages", "--windows", "11", "--edition", "no-such-edition"});
    EXPECT_EQ(edition.status, 2);
    EXPECT_NE(edition.err.find(editions.front()[0] + "\t" + editions.front()[1]), std::string::npos)
        << edition.err;

    const auto languages = Rows(Cli({"languages", "--windows", "11"}).out);
    ASSERT_FALSE(languages.empty());
    const auto language = Cli({"links", "--windows", "11", "--language", "Klingon"});
    EXPECT_EQ(language.status, 2);
    EXPECT_NE(language.err.find(languages.front()[0] + "\t" + languages.front()[1]), std::string::npos)
        << language.err;

    const auto arch =
        Cli({"download", "--windows", "11", "--arch", "32", "--output", (work_ / "x").string()});
    EXPECT_EQ(arch.status, 2) << "Windows 11 has no 32-bit image";
    EXPECT_NE(arch.err.find("64"), std::string::npos) << arch.err;
    // The usage error comes before the target is created.
    EXPECT_FALSE(fs::exists(work_ / "x"));

    // A version the tool does not know is a usage error as well.
    EXPECT_EQ(Cli({"editions", "--windows", "7"}).status, 2);
}

// Each failure exits 1 and prints its message with the code; stdout stays empty.
TEST_P(CliTool, FailuresPrintTheirMessageAndCodeAndExitOne) {
    const std::string closed = kClosedLoopbackHost;
    const std::string network = "Network failure, please make sure network works properly and try again.(0x";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string message;
    };
    const Case kCases[] = {
        {"site unreachable", {"editions", "--windows", "11"}, {{"NIMBREL_SITE_HOST", closed}}, network},
        {"untrusted site",
         {"editions", "--windows", "11"},
         {{"NIMBREL_CA_FILE", shared_->nginx.caFile().string()}},
         network},
        {"image missing",
         {"fetch", shared_->nginx.Url("/missing.iso"), "--output", (work_ / "m.iso").string()},
         {},
         network},
        {"target not writable",
         {"fetch", shared_->nginx.Url("/present.iso"), "--output", "/nonexistent-dir/x.iso"},
         {},
         "Failed to open file.(0x"},
    };
    // The image exists, so the last case can fail only because of its target directory.
    WriteRandomFile(shared_->root / "present.iso", 1000, 7);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto result = Cli(c.args, c.env);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// The product step is faulted with "empty", the other steps with "refuse".
TEST_P(CliRoad, RefusalsOfTheSiteAreInvalidData) {
    for (const std::string step : {"product", "skus", "links"}) {
        SCOPED_TRACE(step);
        SiteSimulator refusing({.api = GetParam(),
                                .fault = step == "product" ? "empty" : "refuse",
                                .faultOn = step,
                                .certificates = shared_->connector.certificates()});
        auto env = refusing.Environment();
        const auto result = Cli({"links", "--windows", "11"}, env);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("The data is invalid.(0x"), std::string::npos) << result.err;
        // The site's own words follow the message and code, when it gave any.
        const std::string words =
            Connector()
                ? "The site refused the request: Sentinel marked this request as rejected.\n"
                : "The site refused the request: We are unable to complete your request at this time. "
                  "Some users, entities and locations are banned from using this service. Message "
                  "code: fault\n";
        // The site's words appear only for the refusing steps, and then after the message and
        // code.
        EXPECT_EQ(result.err.find(words) != std::string::npos, step != "product") << result.err;
        if (step != "product") {
            EXPECT_LT(result.err.find("The data is invalid."), result.err.find(words));
        }
    }
}

// Only the connector API is faulted here; the JSON answer carries the refusal while the request
// itself succeeds.
TEST_P(CliTool, ARefusalInsideTheValidationContainerIsTheSitesRefusalToo) {
    // {"ValidationContainer":{"Errors":[<the refusal>]},"Skus":[]}, and the same beside the links.
    struct Case {
        const char* step;
        std::vector<std::string> args;
    };
    const Case kCases[] = {
        {"skus", {"languages", "--windows", "11"}},
        {"skus", {"links", "--windows", "10"}},
        {"links", {"links", "--windows", "11", "--language", "English"}},
        {"links", {"download", "--windows", "11-arm64", "--output", (work_ / "arm.iso").string()}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.step) + ": " + c.args[0] + " " + c.args[2]);
        SiteSimulator refusing({.api = kConnector,
                                .fault = "refuse-container",
                                .faultOn = c.step,
                                .certificates = shared_->connector.certificates()});
        const auto result = Cli(c.args, refusing.Environment());
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.empty()) << result.out;
        const std::string message = "The data is invalid.(0x";
        const std::string words =
            "\nThe site refused the request: Sentinel marked this request as rejected.\n";
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
        // The exact length leaves no room for any line besides the message, its code and the
        // site's words.
        EXPECT_EQ(result.err.size(), message.size() + 17 + words.size()) << result.err;
        EXPECT_TRUE(result.err.ends_with(words)) << result.err;
        // Every request at the faulting step was accepted by the simulator; the refusal lives only
        // in the body.
        for (const auto& r : refusing.Requests()) {
            if (r.kind == c.step) {
                EXPECT_TRUE(r.accepted()) << "the site itself refused nothing";
            }
        }
        // The download case stops before creating its target.
        EXPECT_FALSE(fs::exists(work_ / "arm.iso"));
    }
}

// The two APIs differ: only the connector site has dropped Windows 8.1.
TEST_P(CliRoad, AVersionWithoutEditionsSaysTheSiteOffersNoImage) {
    const auto result = Cli({"editions", "--windows", "8.1"});
    if (!Connector()) {
        EXPECT_EQ(result.status, 0) << "the older site still lists Windows 8.1";
        return;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("The data is invalid.(0x"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("The site offers no image for Windows 8.1."), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
}

TEST_P(CliTool, CtrlCCancelsTheDownloadAndKeepsThePartialFile) {
    const fs::path image = shared_->root / "big.iso";
    // 64 MiB behind /slow/, which nginx limits to 256k per second, takes minutes, so the signal
    // always arrives mid-download.
    WriteRandomFile(image, 64u << 20, 5);
    const fs::path output = work_ / "partial.iso";
    auto env = Environment();
    ChildProcess cli({NIMBREL_CLI, "fetch", shared_->nginx.Url("/slow/big.iso"), "--output", output.string()},
                     env, work_ / "out", work_ / "err");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits until data has reached the file, so the signal interrupts a transfer and not the
    // start-up.
    while (std::chrono::steady_clock::now() < deadline && !(fs::exists(output) && fs::file_size(output) > 0))
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(output) && fs::file_size(output) > 0) << "the download never began";

    cli.Signal(SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const int status = cli.Wait(10s);
    const auto took = std::chrono::steady_clock::now() - sent;
    // 130 is 128 + SIGINT, the status a shell gives a run ended by Ctrl-C.
    EXPECT_EQ(status, 130);
    EXPECT_LT(took, 3s);
    EXPECT_NE(ReadFile(work_ / "err").find("The operation was canceled."), std::string::npos);
    ASSERT_TRUE(fs::exists(output)) << "the partial file stays";
    EXPECT_NE(Sha256(output), Sha256(image)) << "it is not complete";
}

TEST_P(CliTool, TraceLogIsWrittenOnlyWithTheLibraryBesideTheTool) {
    const std::string closed = kClosedLoopbackHost;
    const auto failed = Cli({"editions", "--windows", "11"}, {{"NIMBREL_SITE_HOST", closed}});
    ASSERT_EQ(failed.status, 1);
    // The log lands under XDG_STATE_HOME, which Environment() sets to this test's state_.
    const std::string log = ReadFile(state_ / "nimbrel/Nimbrel.log");
    EXPECT_NE(log.find(" .\\main main "), std::string::npos) << log;
    EXPECT_NE(log.find(" Start...\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" End...\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" .\\DownlaodWinISO "), std::string::npos) << log;
    EXPECT_NE(log.find(" nRet=0x"), std::string::npos) << log;
    EXPECT_NE(log.find(" Locale Name:en-us\n"), std::string::npos) << log;

    // The same tool alone in a directory: it works as before and writes no trace.
    TempDir alone, quietState;
    // Copied by itself into an empty directory, without anything that sits beside the built tool.
    fs::copy_file(NIMBREL_CLI, alone / "nimbrel-cli");
    auto env = Environment();
    env["NIMBREL_SITE_HOST"] = closed;
    env["XDG_STATE_HOME"] = quietState.path().string();
    const auto quiet =
        testsupport::Run({(alone / "nimbrel-cli").string(), "editions", "--windows", "11"}, env);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.err.find("Network failure"), std::string::npos);
    // An untouched state directory shows that no trace file was written.
    EXPECT_TRUE(fs::is_empty(quietState.path()));
}

// CliRoad runs against both APIs, CliTool only against connector, and each suite builds its own
// shared servers.
INSTANTIATE_TEST_SUITE_P(Sites, CliRoad, testing::Values(kConnector, kContentInclude),
                         [](const auto& row) { return std::string(row.param); });
INSTANTIATE_TEST_SUITE_P(Sites, CliTool, testing::Values(kConnector),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
