/*
 * Turns nimbrel-cli's arguments into Options or a UsageError. The first argument picks the command
 * from a fixed table. Each later argument is either the command's one positional argument (URL for
 * fetch, FILE for verify) or an option that is checked against what that command uses. Flags take
 * no value; the other options take the next argument and check it at once. After the loop, the
 * options each command cannot do without are required.
 */
#include "cli/Options.h"

#include <algorithm>
#include <string_view>

namespace nimbrel {

const char kUsage[] =
    "Usage:\n"
    "  nimbrel-cli editions  --windows VER [--json]\n"
    "  nimbrel-cli languages --windows VER [--edition ID] [--json]\n"
    "  nimbrel-cli links     --windows VER [--edition ID] [--language LANG] [--json]\n"
    "  nimbrel-cli download  --windows VER [--edition ID] [--language LANG] [--arch 64|32|arm64]\n"
    "                        --output FILE\n"
    "                        [--sha256 HEX] [--continue]\n"
    "  nimbrel-cli fetch URL --output FILE [--sha256 HEX] [--continue]\n"
    "  nimbrel-cli verify FILE --sha256 HEX\n"
    "  nimbrel-cli verify FILE --windows VER [--edition ID] [--language LANG] [--arch 64|32|arm64]\n"
    "  nimbrel-cli --help | --version\n"
    "\n"
    "VER is 8.1, 10, 11 or 11-arm64 (Windows 11 for Arm64 devices; its links say arm64). Without a\n"
    "choice, the first edition (the site's main image), the preferred language (else the first) and the\n"
    "first architecture are taken. LANG is a language (\"English International\") or a language id.\n"
    "Listings are tab-separated lines, or JSON with --json. HEX is a SHA-256 in 64 hexadecimal digits:\n"
    "a download checks the file against it as it arrives, verify checks a file already on disk.\n"
    "verify with --windows checks it against the SHA-256 that Microsoft publishes for the image chosen\n"
    "as download chooses it; none published is a failure. A --sha256 given wins over the site's.\n"
    "--continue goes on with what an interrupted download of the same image left in FILE (its record\n"
    "is FILE.nimbrel); without it the download starts over.\n"
    "Exit status: 0 success, 1 failure, 2 usage error, 130 cancelled by Ctrl-C.\n";

namespace {

struct CommandName {
    std::string_view name;
    Command command;
};
// Names are matched exactly, with no prefixes, so "-h" and "--help" both give kHelp and "edit" is
// an unknown command.
constexpr CommandName kCommands[] = {
    {"editions", Command::kEditions}, {"languages", Command::kLanguages},
    {"links", Command::kLinks},       {"download", Command::kDownload},
    {"fetch", Command::kFetch},       {"verify", Command::kVerify},
    {"--help", Command::kHelp},       {"-h", Command::kHelp},
    {"--version", Command::kVersion},
};

// The indices follow Options::versionIndex's encoding; any other text, e.g. "11.0", gives nullopt
// and becomes a usage error.
std::optional<int32_t> VersionIndex(std::string_view version) {
    if (version == "8.1") return 0;
    if (version == "10") return 1;
    if (version == "11") return 2;
    if (version == "11-arm64") return 3;
    return std::nullopt;
}

// "road" marks the commands that walk from a version towards its links. So editions takes
// --windows but not --edition, since it lists the editions one would choose from. An option name
// not tested here gives false, and the parser then reports it as "not an option of" the command.
bool Uses(Command command, std::string_view option) {
    const bool listing =
        command == Command::kEditions || command == Command::kLanguages || command == Command::kLinks;
    // verify walks the road to the link whose published digest it checks, as download does.
    const bool toLink = command == Command::kDownload || command == Command::kVerify;
    const bool road = listing || toLink;
    if (option == "--windows") return road;
    if (option == "--json") return listing;
    if (option == "--edition") return road && command != Command::kEditions;
    if (option == "--language") return command == Command::kLinks || toLink;
    if (option == "--arch") return toLink;
    if (option == "--output") return command == Command::kDownload || command == Command::kFetch;
    if (option == "--continue") return command == Command::kDownload || command == Command::kFetch;
    if (option == "--sha256")
        return command == Command::kDownload || command == Command::kFetch || command == Command::kVerify;
    return false;
}

}  // namespace

std::variant<Options, UsageError> ParseCommandLine(std::span<const char* const> args) {
    if (args.empty()) return UsageError{"a command is needed"};
    Options options;
    const std::string_view first = args[0];
    const auto* named = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const CommandName& c) { return c.name == first; });
    if (named == std::end(kCommands)) return UsageError{"unknown command \"" + std::string(first) + "\""};
    options.command = named->command;
    // --help and --version refuse anything after them, e.g. "--help links".
    if (options.command == Command::kHelp || options.command == Command::kVersion) {
        if (args.size() > 1) return UsageError{std::string(first) + " takes no arguments"};
        return options;
    }

    bool haveUrl = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Any argument not starting with "--" counts as positional, so a stray "-h" after a
        // command is an unexpected argument.
        if (!arg.starts_with("--")) {
            const bool takesOne = options.command == Command::kFetch || options.command == Command::kVerify;
            // A second positional argument is refused, and so is any positional argument for the
            // listings and download.
            if (!takesOne || haveUrl) return UsageError{"unexpected argument \"" + std::string(arg) + "\""};
            (options.command == Command::kFetch ? options.url : options.file) = arg;
            haveUrl = true;
            continue;
        }
        if (!Uses(options.command, arg))
            return UsageError{std::string(arg) + " is not an option of " + std::string(first)};
        // The two flags set their field and consume no value.
        if (arg == "--json" || arg == "--continue") {
            (arg == "--json" ? options.json : options.continueEarlier) = true;
            continue;
        }
        // The next argument is taken as the value whatever it looks like. An option given twice
        // keeps its last value.
        if (i + 1 >= args.size()) return UsageError{std::string(arg) + " needs a value"};
        const std::string value = args[++i];
        if (arg == "--windows") {
            const auto index = VersionIndex(value);
            if (!index)
                return UsageError{"unknown Windows version \"" + value + "\" (use 8.1, 10, 11 or 11-arm64)"};
            options.versionIndex = *index;
        } else if (arg == "--edition") {
            options.edition = value;
        } else if (arg == "--language") {
            options.language = value;
        } else if (arg == "--arch") {
            // Only these three spellings pass; ChooseLink later matches them exactly against the
            // link rows' arch.
            if (value != "64" && value != "32" && value != "arm64")
                return UsageError{"--arch is 64, 32 or arm64, not \"" + value + "\""};
            options.arch = value;
        } else if (arg == "--output") {
            if (value.empty()) return UsageError{"--output needs a file name"};
            options.output = value;
        } else if (arg == "--sha256") {
            // A value that does not parse leaves sha256 empty, which is the test below.
            options.sha256 = Sha256FromHex(value);
            if (!options.sha256)
                return UsageError{"--sha256 takes 64 hexadecimal digits, not \"" + value + "\""};
        }
    }

    // verify takes its digest from --sha256 (which wins when both are given) or from the site.
    const bool givenDigest = options.command == Command::kVerify && options.sha256;
    // verify may run on --sha256 alone, e.g. "verify f.iso --sha256 HEX"; the listings and
    // download always need --windows.
    if (Uses(options.command, "--windows") && options.versionIndex < 0 && !givenDigest) {
        if (options.command == Command::kVerify)
            return UsageError{"verify needs --sha256 HEX or --windows VER"};
        return UsageError{"--windows VER is needed"};
    }
    // Only download and fetch get here; --output with an empty value was already refused in the
    // loop.
    if (Uses(options.command, "--output") && options.output.empty())
        return UsageError{"--output FILE is needed"};
    if (options.command == Command::kFetch && !haveUrl) return UsageError{"fetch needs a URL"};
    if (options.command == Command::kVerify && !haveUrl) return UsageError{"verify needs a FILE"};
    return options;
}

}  // namespace nimbrel
