// How a link becomes a file: the name it proposes and the texts the engine takes.
#include <gtest/gtest.h>

#include <string>

#include "core/ResultCode.h"
#include "download/LinkToFile.h"

namespace {

using nimbrel::FileNameFromLink;

// Each case names the file the link proposes: the last path segment, with query and fragment
// dropped, percent-decoded and made legal on Windows. A decoded separator, forbidden character,
// control character or byte that is not UTF-8 becomes one '_' each, so "%E9%FF" gives "__". A
// broken escape is kept as written. Trailing dots and blanks are dropped, and a device name gets a
// leading '_'. An empty result means the link proposes no name.
TEST(LinkToFile, TheLinkProposesItsOwnFileName) {
    struct Case {
        const char* name;
        std::string url, want;
    };
    // 300 letters plus ".iso" is 304; the expected name keeps 251 letters so that, with the
    // extension, it is 255 long.
    const std::string longStem(300, 'a');
    const Case kCases[] = {
        {"the site's link",
         "https://software.download.prss.microsoft.com/dbazure/Win11_25H2_English_x64.iso?t=2b6c&P1=1&P2=6",
         "Win11_25H2_English_x64.iso"},
        {"no query", "https://host/iso/Win10_22H2_German_x64v1.iso", "Win10_22H2_German_x64v1.iso"},
        {"a fragment", "https://host/a/b.iso#part", "b.iso"},
        {"percent-decoded", "https://host/Win11%20Pro%E2%80%93N.iso?x=%2F", "Win11 Pro\xE2\x80\x93N.iso"},
        {"a slash and a backslash decoded are no folders", "https://host/a%2Fb%5Cc.iso", "a_b_c.iso"},
        {"what Windows forbids", "https://host/a%3Ab%2A%3F%22%3C%3E%7C.iso", "a_b______.iso"},
        {"control characters", "https://host/a%0Ab%09c%7F.iso", "a_b_c_.iso"},
        {"bytes that are not UTF-8", "https://host/caf%E9%FF.iso", "caf__.iso"},
        {"a broken escape stays", "https://host/100%25%zz%4.iso", "100%%zz%4.iso"},
        {"trailing dots and blanks", "https://host/image.iso.%20.", "image.iso"},
        {"a device name of Windows", "https://host/con.iso", "_con.iso"},
        {"COM1 without extension", "https://host/COM1", "_COM1"},
        {"not a device name", "https://host/console.iso", "console.iso"},
        {"too long: shortened before the extension", "https://host/" + longStem + ".iso",
         std::string(251, 'a') + ".iso"},
        {"no file in the path", "https://host/iso/", ""},
        {"no path", "https://host", ""},
        {"only a query", "https://host/?name=x.iso", ""},
        {"only dots", "https://host/..", ""},
    };
    for (const auto& c : kCases) {
        // Tags any failure below with the case's name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNameFromLink(c.url), c.want);
    }
}

// LinkAndFileOf turns both UTF-8 texts into UTF-16 in the job. Length is not limited, but an empty
// text or one that is not UTF-8 is refused with kMsgInvalidString.
TEST(LinkToFile, TheEngineTakesAnyLengthButNoEmptyOrBrokenText) {
    struct Case {
        const char* name;
        std::string url, path;
        bool ok;
    };
    const std::string longUrl = "https://host/x.iso?" + std::string(5000, 'q');
    const std::string longPath = "/tmp/" + std::string(1000, 'p');
    const Case kCases[] = {
        {"ordinary", "https://host/x.iso", "/tmp/x.iso", true},
        {"a link of 5000 bytes and a path of 1000", longUrl, longPath, true},
        {"no link", "", "/tmp/x.iso", false},
        {"no path", "https://host/x.iso", "", false},
        {"a path that is not UTF-8", "https://host/x.iso", "/tmp/\xFF.iso", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Seeded with "before" so a refusal can be seen to leave the job untouched.
        nimbrel::LinkAndFile job{u"before", u"before"};
        const nRet r = nimbrel::LinkAndFileOf(c.url, c.path, job);
        if (c.ok) {
            EXPECT_EQ(r, 0u);
            // Both texts are ASCII, so each byte becomes one UTF-16 unit and the sizes match.
            EXPECT_EQ(job.linkUrl.size(), c.url.size());
            EXPECT_EQ(job.savePath.size(), c.path.size());
        } else {
            EXPECT_EQ(MessageIndexOf(r), kMsgInvalidString);
            // Holds even in the "no path" case, where the link itself was valid: nothing is stored
            // unless both texts convert.
            EXPECT_EQ(job.linkUrl, u"before");
        }
    }
}

}  // namespace
