/*
 * Checks ParseCommandLine on whole command lines. ValidCommandLines and UsageErrors split a string
 * on whitespace through Parse. ValuesArriveWhole and TheDigestAndTheFileToVerify pass argument
 * arrays directly, so values that contain spaces reach the parser as single arguments. Each
 * accepted line is checked for its command, the version index its --windows value resolves to (-1
 * when no version is named) and its json flag. Each rejected line must give a UsageError with a
 * non-empty message.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace {

using namespace nimbrel;

// Splitting on whitespace means a value here can hold no spaces; the two-character word '' stands
// for an empty argument. The words live in a function-static vector because args holds pointers
// into them. Clearing it on the next call ends those pointers' validity.
std::variant<Options, UsageError> Parse(const std::string& line) {
    std::istringstream words(line);
    static std::vector<std::string> storage;
    storage.clear();
    for (std::string w; words >> w;) storage.push_back(w == "''" ? "" : w);
    std::vector<const char*> args;
    for (const auto& w : storage) args.push_back(w.c_str());
    return ParseCommandLine(args);
}

// Each case pairs a line with its command, the version index and whether --json was set. From the
// cases: 8.1 gives 0, 10 gives 1, 11 gives 2 and 11-arm64 gives 3. Lines without --windows give
// -1.
TEST(Options, ValidCommandLines) {
    struct Case {
        const char* line;
        Command command;
        int32_t version;
        bool json;
    };
    // Option order does not matter: fetch and verify take their URL or file before or after the
    // options. Verify accepts a digest, a --windows choice, or both.
    const Case kCases[] = {
        {"editions --windows 8.1", Command::kEditions, 0, false},
        {"editions --windows 10 --json", Command::kEditions, 1, true},
        {"languages --json --windows 11 --edition 3113", Command::kLanguages, 2, true},
        {"links --windows 11 --edition 3113 --language English", Command::kLinks, 2, false},
        {"links --windows 11-arm64", Command::kLinks, 3, false},
        {"download --windows 11-arm64 --arch arm64 --output x.iso", Command::kDownload, 3, false},
        {"download --windows 10 --arch 32 --output x.iso", Command::kDownload, 1, false},
        {"fetch https://host/file.iso --output x.iso", Command::kFetch, -1, false},
        {"fetch --output x.iso https://host/file.iso", Command::kFetch, -1, false},
        {"fetch https://host/file.iso --output x.iso --sha256 "
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         Command::kFetch, -1, false},
        {"download --windows 11 --output x.iso --sha256 "
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         Command::kDownload, 2, false},
        {"verify x.iso --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         Command::kVerify, -1, false},
        {"verify --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD x.iso",
         Command::kVerify, -1, false},
        {"verify x.iso --windows 11", Command::kVerify, 2, false},
        {"verify x.iso --windows 10 --edition 2618 --language English --arch 32", Command::kVerify, 1, false},
        {"verify --windows 11-arm64 --arch arm64 x.iso", Command::kVerify, 3, false},
        // A digest given wins: the site is not asked, whatever else names the image.
        {"verify x.iso --windows 11 --sha256 "
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         Command::kVerify, 2, false},
        {"download --windows 11 --output x.iso --continue", Command::kDownload, 2, false},
        {"fetch https://host/file.iso --continue --output x.iso", Command::kFetch, -1, false},
        {"--help", Command::kHelp, -1, false},
        {"-h", Command::kHelp, -1, false},
        {"--version", Command::kVersion, -1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        const auto parsed = Parse(c.line);
        // ASSERT ends the test on the first rejected line and prints the parser's message;
        // otherwise std::get<Options> below would throw.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
        const auto& o = std::get<Options>(parsed);
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(o.versionIndex, c.version);
        EXPECT_EQ(o.json, c.json);
    }
}

// An array is used instead of Parse, so a language name and a path containing spaces arrive as one
// argument each and must come out unchanged. Edition and arch stay the strings given.
TEST(Options, ValuesArriveWhole) {
    const char* args[] = {
        "download", "--windows", "11",       "--edition",    "3113", "--language", "English International",
        "--arch",   "64",        "--output", "/tmp/w 11.iso"};
    const auto parsed = ParseCommandLine(args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const auto& o = std::get<Options>(parsed);
    EXPECT_EQ(o.edition, "3113");
    EXPECT_EQ(o.language, "English International");
    EXPECT_EQ(o.arch, "64");
    EXPECT_EQ(o.output, "/tmp/w 11.iso");
}

// The digest arrives as its bytes, whatever the case of its digits; verify names its file.
TEST(Options, TheDigestAndTheFileToVerify) {
    // The digest mixes lower- and upper-case digits. Sha256Hex of the parsed bytes gives all lower
    // case, so case is lost once the text becomes bytes.
    const char* args[] = {"verify", "/tmp/w 11.iso", "--sha256",
                          "ba7816bf8f01cfea414140de5dae2223B00361A396177A9CB410FF61F20015AD"};
    const auto parsed = ParseCommandLine(args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const auto& o = std::get<Options>(parsed);
    EXPECT_EQ(o.file, "/tmp/w 11.iso");
    ASSERT_TRUE(o.sha256.has_value());
    EXPECT_EQ(Sha256Hex(*o.sha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // --continue stays off unless it is given; the fetch below turns it on.
    EXPECT_FALSE(o.continueEarlier);

    const char* again[] = {"fetch", "https://host/x.iso", "--output", "x.iso", "--continue"};
    const auto continued = ParseCommandLine(again);
    ASSERT_TRUE(std::holds_alternative<Options>(continued));
    EXPECT_TRUE(std::get<Options>(continued).continueEarlier);
}

// Each line must be rejected. The lines cover: no command, an unknown command or version, and a
// missing --windows value. They also cover options a command does not take (--edition on editions,
// --json on download or verify, --continue on links or verify). Digest faults are a digest one
// digit too long or with a non-hex digit. Verify faults are no file, no digest and no --windows,
// or two files. Help and version faults are stray words after them.
TEST(Options, UsageErrors) {
    const char* const kLines[] = {
        "",
        "burn --windows 11",
        "editions",
        "editions --windows 7",
        "editions --windows arm64",
        "editions --windows 11-ARM64",
        "editions --windows",
        "editions --windows 11 --edition 1",
        "languages --windows 11 --language English",
        "links --windows 11 --arch 64",
        "download --windows 11",
        "download --windows 11 --arch 86 --output x",
        "download --windows 11 --output x --json",
        "fetch --output x",
        "fetch a b --output x",
        "fetch url",
        "fetch url --output x --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD0",
        "fetch url --output x --sha256 GA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
        "verify x.iso",
        "verify x.iso --edition 3113 --language English",
        "verify x.iso --windows 12",
        "verify x.iso --windows 11 --arch 86",
        "verify --windows 11",
        "verify x.iso --windows 11 --json",
        "verify x.iso --windows 11 --output y",
        "verify --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
        "verify a b --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
        "verify x.iso --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD --output y",
        "links --windows 11 --continue",
        "verify x.iso --continue --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
        "editions --windows 11 --sha256 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
        "editions --windows 11 stray",
        "--help extra",
        "--version --json",
    };
    for (const char* line : kLines) {
        SCOPED_TRACE(line);
        const auto parsed = Parse(line);
        // ASSERT rather than EXPECT, because std::get<UsageError> on the next line would throw on
        // an accepted line.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_FALSE(std::get<UsageError>(parsed).message.empty());
    }
}

}  // namespace
