// The site simulator (tests/sim/site_sim.py) on a free loopback port, with its own throw-away
// certificates, stopped when the fixture goes; and the requests it recorded.
//
//   testsupport::SiteSimulator sim;              // or SiteSimulator({.fault = "empty", .faultOn =
//   "product"}) sim.ExportEnvironment();                     // NIMBREL_SITE_HOST / _TAG_HOST / _CA_FILE for
//   this process
//   ... run the client, or a program with sim.Environment() ...
//   for (const auto& r : sim.Requests()) EXPECT_TRUE(r.tls);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Settings.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// One recorded request.
struct SimRequest {
    int number = 0;
    int connection = 0;  // the connection it came on, numbered in order of arrival
    bool tls = false;
    std::string kind;     // product, tags, check-script, check, skus, links, iso, other
    std::string verdict;  // "accepted" or "refused: <reason>"
    std::string method;
    std::string target;                                        // raw request target: path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received

    bool accepted() const { return verdict == "accepted"; }
    // The first header of that name (any letter case).
    std::optional<std::string> Header(std::string_view name) const;
    std::vector<std::string> HeaderNames() const;
    std::string Path() const;
    // A query parameter as sent (not percent-decoded).
    std::optional<std::string> Query(std::string_view name) const;
};

struct SiteSimulatorOptions {
    std::string api = "connector";  // the site today; "contentinclude": the site until late 2024
    std::string fault = {};         // see site_sim.py --help; empty for none
    std::string faultOn = {};       // kinds the fault applies to; empty for all
    std::string isoBase = {};       // base URL of the ISO links; empty for https://<host>/iso/
    // What the product pages' SHA-256 table is computed from: the one image every link serves, or
    // a directory of the images by their file names; neither: the stand-ins served under /iso/.
    fs::path image = {};
    fs::path imageDir = {};
    std::string wrongSha256 = {};                             // a language whose published SHA-256 is wrong
    std::optional<Certificates> certificates = std::nullopt;  // reuse these instead of making new ones
};

// The simulator's process as each system starts it (SiteSimulatorPosix.cpp, SiteSimulatorWin32.cpp).
struct RunningSimulator;

class SiteSimulator {
  public:
    explicit SiteSimulator(SiteSimulatorOptions options = {});
    ~SiteSimulator();
    SiteSimulator(const SiteSimulator&) = delete;
    SiteSimulator& operator=(const SiteSimulator&) = delete;

    uint16_t port() const { return port_; }
    // The site answers as "localhost:<port>", the tag service and the check step as
    // "127.0.0.1:<port>" (one server, two host names, so cookies for the site are seen not to
    // reach the tag service).
    std::string SiteHost() const { return "localhost:" + std::to_string(port_); }
    std::string TagHost() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string CheckHost() const { return TagHost(); }
    // "connector" or "contentinclude": the API it answers, and the SiteApi a client needs for it.
    const std::string& api() const { return api_; }
    const Certificates& certificates() const { return certificates_; }

    // The settings value that points a client at this simulator, walks the API it answers and
    // trusts its CA.
    nimbrel::Settings ClientSettings() const {
        return {.siteHost = SiteHost(),
                .tagHost = TagHost(),
                .caFile = certificates_.ca.string(),
                .siteApi = api_ == "contentinclude" ? nimbrel::SiteApi::kContentInclude
                                                    : nimbrel::SiteApi::kConnector,
                .checkHost = CheckHost()};
    }
    // Settings that point a program at this simulator, with the API it answers (and keep proxies
    // out of loopback).
    std::map<std::string, std::string> Environment() const;
    // Puts Environment() into this process's environment.
    void ExportEnvironment() const;

    std::vector<SimRequest> Requests() const;
    // Forgets what was recorded so far.
    void ClearRecord() const;

  private:
    // The simulator's arguments for the options, but its port and record file.
    std::vector<std::string> Arguments(const SiteSimulatorOptions& options) const;

    std::unique_ptr<TempDir> dir_;
    Certificates certificates_;
    uint16_t port_ = 0;
    std::string api_;
    fs::path record_;  // the file the simulator appends its requests to
    std::unique_ptr<RunningSimulator> running_;
};

}  // namespace testsupport
