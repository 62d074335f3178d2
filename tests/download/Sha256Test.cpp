/*
 * Checks the SHA-256 helpers. These cover parsing and printing hex digests, hashing bytes in
 * memory, hashing a file on disk with a progress hook, and PrefixHasher. PrefixHasher runs a
 * thread that hashes a file as it is written. The caller opens the file, calls Start, reports each
 * new prefix end with PrefixGrew, and then calls Finish with the full size to get the digest.
 * Calling Stop before the end leaves Finish with no digest.
 */
#include "download/Sha256.h"

#include <gtest/gtest.h>

#include "download/FileIOWin32.h"
#include "download/PrefixHasher.h"
#include "platform/TextConversion.h"
#include "tests/support/TestSupport.h"

namespace {

using nimbrel::Sha256Digest;

// FIPS 180-2's examples.
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Byte i is i*131 mod 251, so the pattern repeats every 251 bytes: bytes 0, 1, 2 are 0, 131, 11. A
// byte read at the wrong offset or out of order changes the digest.
std::string RepeatedPattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

// The reference digest for the file tests, computed in one Update; Final's value() is taken as
// present.
Sha256Digest DigestOf(std::string_view bytes) {
    nimbrel::Sha256 digest;
    EXPECT_TRUE(digest.Update(bytes.data(), bytes.size()));
    return digest.Final().value();
}

// Sha256FromHex accepts exactly 64 hex digits in either case; anything shorter, longer or with
// another character gives no value.
TEST(Sha256Test, HexadecimalInEitherCaseAndNothingElse) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const Case kCases[] = {
        {"lower case", kAbcDigest, true},
        {"upper case, as the site writes it", upper, true},
        {"one digit short", upper.substr(1), false},
        {"one digit more", upper + "0", false},
        {"a letter that is no digit", "g" + upper.substr(1), false},
        {"a blank", " " + upper.substr(1), false},
        {"empty", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto digest = nimbrel::Sha256FromHex(c.text);
        // ASSERT ends the case before a missing digest could be dereferenced.
        ASSERT_EQ(digest.has_value(), c.valid);
        if (c.valid) {
            // Sha256Hex prints lower case, so the upper-case input comes back as kAbcDigest.
            EXPECT_EQ(nimbrel::Sha256Hex(*digest), kAbcDigest);
        }
    }
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(nimbrel::Sha256Hex(DigestOf("abc")), kAbcDigest);
    EXPECT_EQ(nimbrel::Sha256Hex(DigestOf("")), kEmptyDigest);
}

// The digest of a file on disk, with a progress report after each read that ends at the size.
TEST(Sha256Test, TheDigestOfAFileReportsItsProgress) {
    testsupport::TempDir dir;
    const auto path = dir / "image.iso";
    // Three full reads and a fourth of 17 bytes, so four progress reports are expected, the last
    // at the full size.
    const std::string bytes = RepeatedPattern(3 * nimbrel::kHashReadBytes + 17);
    testsupport::WriteFile(path, bytes);
    std::vector<int64_t> reports;
    Sha256Digest digest{};
    const nRet result = nimbrel::DigestOfFile(
        platform::Utf8ToUtf16(path.string())->c_str(),
        [&](int64_t done, int64_t total) {
            EXPECT_EQ(total, static_cast<int64_t>(bytes.size()));
            reports.push_back(done);
            // Returning 0 lets the digest go on; any other result stops it.
            return nRet{0};
        },
        digest);
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(digest, DigestOf(bytes));
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.back(), static_cast<int64_t>(bytes.size()));

    // The hook's failure stops the work and is the result; a missing file can't be opened.
    const nRet stopped = nimbrel::DigestOfFile(
        platform::Utf8ToUtf16(path.string())->c_str(),
        [](int64_t, int64_t) { return MakeResult(1, kMsgCanceled, 0); }, digest);
    EXPECT_EQ(MessageIndexOf(stopped), kMsgCanceled);
    // An empty hook is accepted; a missing file fails at opening with kMsgOpenFile.
    EXPECT_EQ(MessageIndexOf(nimbrel::DigestOfFile(platform::Utf8ToUtf16((dir / "missing").string())->c_str(),
                                                   {}, digest)),
              kMsgOpenFile);
}

// The hasher follows the whole part as it is written and told, in steps of any size, and ignores
// news of a shorter part (a segment that starts again from byte 0).
TEST(Sha256Test, ThePrefixHasherFollowsTheWholePrefix) {
    testsupport::TempDir dir;
    const auto path = dir / "image.iso";
    // About two and a half read sizes, so the prefix ends partway through a read.
    const std::string bytes = RepeatedPattern(5 * nimbrel::kHashReadBytes / 2 + 3);
    CFileIOWin32 file;
    ASSERT_EQ(file.Open(platform::Utf8ToUtf16(path.string())->c_str(), nimbrel::kOpenCreateAlways), 0u);
    nimbrel::PrefixHasher hasher(file);
    ASSERT_EQ(hasher.Start(), 0u);
    // Steps of very different sizes. 600000 after 700000 reports a shorter prefix, and 2000000 can
    // jump past several reads at once.
    const int64_t steps[] = {1, 4096, 700000, 600000, 1, 2000000, static_cast<int64_t>(bytes.size())};
    int64_t written = 0;
    for (const int64_t end : steps) {
        const int64_t count = end - written;
        // When a step does not pass what is written, nothing is written, but the hasher is still
        // told of that end.
        if (count > 0) {
            uint32_t done = 0;
            ASSERT_EQ(file.WriteAt(written, bytes.data() + written, static_cast<uint32_t>(count), &done), 0u);
            written = end;
        }
        hasher.PrefixGrew(end);
    }
    Sha256Digest digest{};
    // Finish is told the full size and fills the digest once the hasher has read that far.
    ASSERT_EQ(hasher.Finish(static_cast<int64_t>(bytes.size()), digest), 0u);
    EXPECT_EQ(digest, DigestOf(bytes));
    EXPECT_EQ(file.Close(), 0u);
}

// Stopped before the end, the hasher gives no digest and its thread ends.
TEST(Sha256Test, AStoppedHasherEndsWithoutADigest) {
    testsupport::TempDir dir;
    CFileIOWin32 file;
    ASSERT_EQ(file.Open(platform::Utf8ToUtf16((dir / "f").string())->c_str(), nimbrel::kOpenCreateAlways),
              0u);
    nimbrel::PrefixHasher hasher(file);
    ASSERT_EQ(hasher.Start(), 0u);
    // Only an empty prefix is reported before Stop, so Finish for 10 bytes fails with
    // kMsgNotInitialized and gives no digest.
    hasher.PrefixGrew(0);
    hasher.Stop();
    Sha256Digest digest{};
    EXPECT_EQ(MessageIndexOf(hasher.Finish(10, digest)), kMsgNotInitialized);
}

}  // namespace
