/*
 * Reads back the requests that the simulated site recorded, and builds the arguments and
 * environment that start the site and point the program at it. Requests parses the record file
 * into SimRequest values, and Header, Path and Query then answer questions about each request.
 * ClearRecord empties the file so a test sees only the requests made after it.
 */
#include "tests/support/SiteSimulator.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// ASCII-only case folding; bytes outside A–Z, including UTF-8 bytes, must be equal exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Returns the first header in received order whose name matches, ignoring case; "content-length"
// finds "Content-Length".
std::optional<std::string> SimRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

// The names keep their received spelling and order, duplicates included.
std::vector<std::string> SimRequest::HeaderNames() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
}

std::string SimRequest::Path() const {
    return target.substr(0, target.find('?'));
}

// No percent-decoding is done, and the first pair that matches wins. For "/api?x=1&flag", "x"
// gives "1", "flag" gives "", and "y" gives nullopt. A pair without '=' is compared whole against
// the name.
std::optional<std::string> SimRequest::Query(std::string_view name) const {
    const auto question = target.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::istringstream query(target.substr(question + 1));
    std::string pair;
    while (std::getline(query, pair, '&')) {
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    return std::nullopt;
}

// An empty option adds nothing, so the site keeps its own defaults for it.
std::vector<std::string> SiteSimulator::Arguments(const SiteSimulatorOptions& options) const {
    std::vector<std::string> argv = {"--cert", certificates_.serverCert.string(),
                                     "--key",  certificates_.serverKey.string(),
                                     "--api",  api_};
    if (!options.fault.empty()) argv.insert(argv.end(), {"--fault", options.fault});
    if (!options.faultOn.empty()) argv.insert(argv.end(), {"--fault-on", options.faultOn});
    if (!options.isoBase.empty()) argv.insert(argv.end(), {"--iso-base", options.isoBase});
    if (!options.image.empty()) argv.insert(argv.end(), {"--image", options.image.string()});
    if (!options.imageDir.empty()) argv.insert(argv.end(), {"--image-dir", options.imageDir.string()});
    if (!options.wrongSha256.empty()) argv.insert(argv.end(), {"--wrong-sha256", options.wrongSha256});
    return argv;
}

std::map<std::string, std::string> SiteSimulator::Environment() const {
    // Both spellings of no_proxy are set, so a proxy named in the environment is bypassed for the
    // loopback site.
    return {{"NIMBREL_SITE_HOST", SiteHost()},
            {"NIMBREL_TAG_HOST", TagHost()},
            {"NIMBREL_CHECK_HOST", CheckHost()},
            {"NIMBREL_SITE_API", api_},
            {"NIMBREL_CA_FILE", certificates_.ca.string()},
            {"no_proxy", "localhost,127.0.0.1"},
            {"NO_PROXY", "localhost,127.0.0.1"}};
}

// This sets the variables in the test process itself, for code that runs in-process.
void SiteSimulator::ExportEnvironment() const {
    for (const auto& [key, value] : Environment()) SetVariable(key, value);
}

std::vector<SimRequest> SiteSimulator::Requests() const {
    std::vector<SimRequest> requests;
    std::ifstream in(record_, std::ios::binary);
    std::string line;
    SimRequest current;
    // Each line is a key and a value separated by the first space. "request N" starts a fresh
    // request and "end" appends it, so a request with no "end" line is dropped. atoi gives 0 for a
    // number it cannot read.
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "request") {
            current = SimRequest{};
            current.number = std::atoi(value.c_str());
        } else if (key == "connection") {
            current.connection = std::atoi(value.c_str());
        } else if (key == "tls") {
            current.tls = value == "1";
        } else if (key == "kind") {
            current.kind = value;
        } else if (key == "verdict") {
            current.verdict = value;
        } else if (key == "method") {
            current.method = value;
        } else if (key == "target") {
            current.target = value;
        } else if (key == "header") {
            // The header is split at the first ": ". A line without one keeps the whole value as
            // the name, with an empty value.
            const auto colon = value.find(": ");
            current.headers.emplace_back(value.substr(0, colon),
                                         colon == std::string::npos ? "" : value.substr(colon + 2));
        } else if (key == "end") {
            requests.push_back(current);
        }
    }
    return requests;
}

void SiteSimulator::ClearRecord() const {
    // The temporary stream truncates the file and closes it again at the end of this statement.
    std::ofstream(record_, std::ios::trunc);
}

}  // namespace testsupport
