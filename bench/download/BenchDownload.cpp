// Download benchmark: nginx (TLS) serves a random file, fetched in alternating runs by our engine
// (20 connections) and its peers: aria2c (-x16 -s16), axel (-n 16) and curl (one connection). Each
// client is timed to a file on disk (ours syncs at Close; every client's run ends with a sync of
// its output inside its timing and its CPU). For each it prints the median wall time, the
// throughput, CPU seconds per GiB and peak RSS, and our ratios to the peers, in four conditions:
//   unlimited  loopback, no limit (curl is the reference)
//   limited    loopback, nginx's limit_rate of 8 MiB/s per connection
//   rtt8       a relay holding each direction 20 ms (round trip 40 ms), 8 MiB/s per connection
//   rtt2       the same round trip, 2 MiB/s per connection
// Under a limit it also measures what 20 connections can carry there (20 curls at once), and at
// the end what the sync at Close costs. Our engine also runs with the SHA-256 check (the image's
// digest given, the file hashed as it arrives): the overhead is its time and peak RSS against
// the unverified run's, in the same conditions. And it continues a download stopped at 50 %: the
// continue's time against a whole download's, both timed the same way (sync included).
//
//   bench_download [--size-mib N] [--runs N] [--condition NAME[,NAME...]]
//   (BENCH_SIZE_MIB, BENCH_RUNS and BENCH_CONDITION work too; every condition runs by default)
//   make bench ARGS="--runs 5 --hold-free-pages" passes options on (bench/run.sh)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/download/Relay.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Nginx;
using testsupport::TempDir;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct Client {
    std::string name;
    bool peer;
    bool multiConnection;
    bool verified;  // given the image's SHA-256 as a last argument
    // The command line for one download of `url` into `target`.
    std::vector<std::string> (*command)(const std::string& url, const fs::path& target, const fs::path& ca);
};

const Client kClients[] = {
    {"nimbrel (20 conn.)", false, true, false,
     [](const std::string& url, const fs::path& target, const fs::path&) {
         return std::vector<std::string>{BENCH_CLIENT, url, target.string()};
     }},
    {"nimbrel + SHA-256", false, true, true,
     [](const std::string& url, const fs::path& target, const fs::path&) {
         return std::vector<std::string>{BENCH_CLIENT, url, target.string()};
     }},
    {"aria2c -x16 -s16", true, true, false,
     [](const std::string& url, const fs::path& target, const fs::path& ca) {
         return std::vector<std::string>{"aria2c",
                                         "-x16",
                                         "-s16",
                                         "-q",
                                         "--allow-overwrite=true",
                                         "--auto-file-renaming=false",
                                         "--ca-certificate=" + ca.string(),
                                         "-d",
                                         target.parent_path().string(),
                                         "-o",
                                         target.filename().string(),
                                         url};
     }},
    // axel 2.17 fails its host-name check on every local name (it checks the name with its port),
    // so it runs without verification: the handshake costs the same, only the check is skipped.
    {"axel -n 16", true, true, false,
     [](const std::string& url, const fs::path& target, const fs::path&) {
         return std::vector<std::string>{"axel", "-q", "-k", "-n", "16", "-o", target.string(), url};
     }},
    {"curl", true, false, false,
     [](const std::string& url, const fs::path& target, const fs::path& ca) {
         return std::vector<std::string>{"curl", "-sS", "--cacert", ca.string(), "-o", target.string(), url};
     }},
};

bool Installed(const std::string& program) {
    return program.find('/') != std::string::npos ||
           std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Measure {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long rssKiB = 0;  // peak resident set
};

// Runs a command to its end and measures it; its output goes to /dev/null. The file on the disk is
// what counts: every client's output is synced inside its timing, by a process of the measured
// tree, so that the writeback the sync starts is charged to the client that wrote the data (ours
// syncs at Close; the second sync then finds little to do). A small shell runs both: its own
// size stays below any client's, so the peak RSS is the client's.
Measure RunMeasured(const std::vector<std::string>& command, const fs::path& target,
                    const std::map<std::string, std::string>& environment) {
    std::vector<std::string> argv{"/bin/sh", "-c",
                                  "target=$1; shift; \"$@\" || exit $?; exec sync --data -- \"$target\"",
                                  "sh", target.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    const std::vector<std::string> env = testsupport::MergedEnvironment(environment);
    std::vector<char*> argp, envp;
    for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argp.push_back(nullptr);
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};  // the client's and the sync's: the shell reaps both
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + std::string(" failed"));
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

// What 20 connections can carry here under a condition: nginx's limit_rate gives a TLS connection
// less than its nominal rate, the less so the more connections share its worker, and no client
// can beat that. The reference is 20 curl processes at once, each fetching its twentieth of the
// image over one connection (handshakes included, as in every client's timing); the rate is the
// image's size over the time until the last one ended.
std::optional<double> TwentyConnectionsMiBps(const std::string& url, const fs::path& ca, uint64_t size) {
    constexpr uint64_t kConnections = 20;
    const uint64_t part = size / kConnections;
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (uint64_t j = 0; j < kConnections; ++j) {
        const uint64_t first = part * j;
        const uint64_t last = j + 1 == kConnections ? size - 1 : first + part - 1;
        const std::string range = std::to_string(first) + "-" + std::to_string(last);
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("curl", "curl", "-sS", "--cacert", ca.c_str(), "-r", range.c_str(), "-o", "/dev/null",
                   url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) children.push_back(pid);
    }
    bool ok = children.size() == kConnections;
    for (const pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok || seconds <= 0) return std::nullopt;
    return static_cast<double>(size) / (1024.0 * 1024.0) / seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double wall, cpuPerGiB, rssMiB, throughputMiB;
};

struct Condition {
    const char* name;
    const char* title;
    const char* serverConfig;
    std::chrono::milliseconds delay;  // each direction; 0: straight to nginx
    double limitMiB;                  // per connection; 0: none
};

const Condition kConditions[] = {
    {"unlimited", "loopback, unlimited", "", std::chrono::milliseconds(0), 0},
    {"limited", "loopback, limit_rate 8m per connection", "limit_rate 8m;", std::chrono::milliseconds(0), 8},
    {"rtt8", "round trip 40 ms, limit_rate 8m per connection", "limit_rate 8m;",
     std::chrono::milliseconds(20), 8},
    {"rtt2", "round trip 40 ms, limit_rate 2m per connection", "limit_rate 2m;",
     std::chrono::milliseconds(20), 2},
};

// Writes a file of the image's size beside the target and deletes it again, untimed, before each
// client's run: every client then finds the same amount of memory just freed by the kernel, rather
// than the first one after a pause paying for pages the host must fault in again (see
// ReportFreePageReporting; with free pages held back, the freed ones stay warm for the next run).
void WarmPageCache(const fs::path& source, const fs::path& directory) {
    const fs::path scratch = directory / "warm-up.bin";
    fs::copy_file(source, scratch, fs::copy_options::overwrite_existing);
    if (const int fd = open(scratch.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
    fs::remove(scratch);
}

void RunCondition(const Condition& condition, const fs::path& root, const std::string& sourceHash,
                  uint64_t size, int runs) {
    testsupport::NginxOptions options;
    options.serverConfig = condition.serverConfig;
    Nginx nginx(root, options);
    std::optional<benchrelay::Relay> relay;
    if (condition.delay.count() > 0) relay.emplace(nginx.port(), condition.delay);
    const std::string url =
        "https://127.0.0.1:" + std::to_string(relay ? relay->port() : nginx.port()) + "/image.iso";
    TempDir out;
    // Every client trusts the whole system store plus the test CA, as a real download would load it:
    // the peers take one bundle of both in place of their default, ours adds the test CA to the
    // system store it always loads.
    const fs::path ca = out / "ca-bundle.pem";
    testsupport::WriteFile(ca, testsupport::ReadFile(kSystemBundle) + testsupport::ReadFile(nginx.caFile()));
    // A single connection under a per-connection limit would take many minutes and say nothing
    // about the multi-connection race: curl runs where nothing limits it.
    std::vector<const Client*> clients;
    for (const auto& client : kClients)
        if ((client.multiConnection || condition.limitMiB == 0) && Installed(client.command("", "", "")[0]))
            clients.push_back(&client);
    std::map<std::string, std::vector<Measure>> measures;

    std::fprintf(stderr, "%s\n", condition.title);
    std::optional<double> twentyConnections;
    if (condition.limitMiB > 0 && Installed("curl"))
        twentyConnections = TwentyConnectionsMiBps(url, ca, size);
    for (int run = 0; run < runs; ++run) {
        // Alternate the order so that no client always runs right after the same one.
        for (size_t k = 0; k < clients.size(); ++k) {
            const Client& client = *clients[(k + static_cast<size_t>(run)) % clients.size()];
            const fs::path target = out / "image.iso";
            WarmPageCache(root / "image.iso", out.path());
            std::vector<std::string> command = client.command(url, target, ca);
            if (client.verified) {
                command.push_back("--sha256");
                command.push_back(sourceHash);
            }
            const Measure m =
                RunMeasured(command, target,
                            {{"NIMBREL_CA_FILE", nginx.caFile().string()}, {"SSL_CERT_FILE", ca.string()}});
            if (fs::file_size(target) != size) throw std::runtime_error(client.name + ": wrong size");
            if (run == 0 && testsupport::Sha256(target) != sourceHash)
                throw std::runtime_error(client.name + ": the file differs from the source");
            fs::remove(target);
            fs::remove(out / "image.iso.st");  // axel's state file
            measures[client.name].push_back(m);
            std::fprintf(stderr, "  %-20s run %d: %.2f s\n", client.name.c_str(), run + 1, m.wall);
        }
    }

    // A download stopped at 50 % (untimed), then continued (timed like the others).
    std::vector<double> continues;
    for (int run = 0; run < runs; ++run) {
        const fs::path target = out / "image.iso";
        const std::map<std::string, std::string> env = {{"NIMBREL_CA_FILE", nginx.caFile().string()}};
        WarmPageCache(root / "image.iso", out.path());
        const std::vector<std::string> half = {BENCH_CLIENT, url, target.string(), "--stop-at", "50"};
        if (testsupport::Run(half, env, std::chrono::minutes(30)).status != 3)
            throw std::runtime_error("the download to be continued did not stop at 50 %");
        const Measure m = RunMeasured({BENCH_CLIENT, url, target.string(), "--continue"}, target, env);
        if (run == 0 && testsupport::Sha256(target) != sourceHash)
            throw std::runtime_error("the continued file differs from the source");
        fs::remove(target);
        continues.push_back(m.wall);
        std::fprintf(stderr, "  %-20s run %d: %.2f s\n", "continue after 50 %", run + 1, m.wall);
    }

    const double gib = static_cast<double>(size) / kGiB;
    std::map<std::string, Summary> summary;
    for (const auto& [name, list] : measures) {
        std::vector<double> walls, cpus, rss;
        for (const auto& m : list) {
            walls.push_back(m.wall);
            cpus.push_back(m.cpu);
            rss.push_back(static_cast<double>(m.rssKiB));
        }
        const double wall = Median(walls);
        summary[name] = {wall, Median(cpus) / gib, *std::max_element(rss.begin(), rss.end()) / 1024.0,
                         static_cast<double>(size) / (1024.0 * 1024.0) / wall};
    }

    std::printf("\n%s (%.0f MiB over TLS, median of %d runs)\n", condition.title,
                static_cast<double>(size) / 1048576.0, runs);
    std::printf("  %-20s %12s %12s %12s %12s\n", "client", "wall s", "MiB/s", "CPU s/GiB", "peak RSS MiB");
    for (const Client* client : clients) {
        const Summary& s = summary[client->name];
        std::printf("  %-20s %12.2f %12.1f %12.2f %12.1f\n", client->name.c_str(), s.wall, s.throughputMiB,
                    s.cpuPerGiB, s.rssMiB);
    }
    const Summary& ours = summary[kClients[0].name];
    const Client* best = nullptr;
    const Client* leanest = nullptr;
    for (const Client* client : clients) {
        if (!client->peer) continue;
        const Summary& s = summary[client->name];
        if (client->multiConnection && (best == nullptr || s.wall < summary[best->name].wall)) best = client;
        if (leanest == nullptr || s.cpuPerGiB < summary[leanest->name].cpuPerGiB) leanest = client;
    }
    std::printf("  ours:");
    if (condition.limitMiB > 0)
        std::printf(" %.0f %% of 20 x %.0f MiB/s;", 100.0 * ours.throughputMiB / (20 * condition.limitMiB),
                    condition.limitMiB);
    if (twentyConnections)
        std::printf(" %.0f %% of the %.1f MiB/s that 20 single-connection curls carry at once;",
                    100.0 * ours.throughputMiB / *twentyConnections, *twentyConnections);
    if (best != nullptr)
        std::printf(" %.2fx the best multi-connection peer (%s);", summary[best->name].wall / ours.wall,
                    best->name.c_str());
    if (condition.limitMiB == 0 && summary.count("curl") != 0)
        std::printf(" %.2fx curl;", summary["curl"].wall / ours.wall);
    if (leanest != nullptr)
        std::printf(" CPU %.2fx the leanest peer (%s);", ours.cpuPerGiB / summary[leanest->name].cpuPerGiB,
                    leanest->name.c_str());
    std::printf(" peak RSS %.1f MiB\n", ours.rssMiB);
    if (summary.count(kClients[1].name) != 0) {
        const Summary& verified = summary[kClients[1].name];
        std::printf(
            "  verification: %.3fx the unverified time (goal <= %.2fx), CPU %.2fx, peak RSS %.1f MiB "
            "against %.1f MiB\n",
            verified.wall / ours.wall, condition.limitMiB > 0 ? 1.05 : 1.15,
            verified.cpuPerGiB / ours.cpuPerGiB, verified.rssMiB, ours.rssMiB);
    }
    std::printf("  continue after 50 %%: %.3fx a whole download's time (goal <= 0.55x)\n",
                Median(continues) / ours.wall);
    std::fflush(stdout);
}

// What the sync at Close costs: a file of the image's size written through the page cache (as a
// download writes it), then one fdatasync, timed alone. Medians of `runs`.
void ReportFlushCost(const fs::path& source, uint64_t size, int runs) {
    TempDir out;
    const std::string bytes = testsupport::ReadFile(source);
    std::vector<double> writes, syncs;
    for (int run = 0; run < runs; ++run) {
        const fs::path target = out / "flushed.iso";
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("flush bench: can't create the file");
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 1 << 20));
            if (n <= 0) throw std::runtime_error("flush bench: write failed");
            at += static_cast<size_t>(n);
        }
        const auto written = std::chrono::steady_clock::now();
        fdatasync(fd);
        const auto synced = std::chrono::steady_clock::now();
        close(fd);
        fs::remove(target);
        writes.push_back(std::chrono::duration<double>(written - start).count());
        syncs.push_back(std::chrono::duration<double>(synced - written).count());
    }
    std::printf("\nflush at Close (%.0f MiB written through the page cache, median of %d runs)\n",
                static_cast<double>(size) / 1048576.0, runs);
    std::printf("  write %.2f s, then fdatasync %.2f s (%.0f MiB/s to the disk)\n", Median(writes),
                Median(syncs), static_cast<double>(size) / 1048576.0 / Median(syncs));
    std::fflush(stdout);
}

// On a virtual machine that hands freed memory back to its host at once, each first write to a
// page of a new file makes the host fault the page in again: a cost that falls on whichever client
// runs after a pause, not on its own work, and that swings CPU seconds by a factor of two. The
// report says whether it was held back, so that CPU figures can be judged.
void ReportFreePageReporting() {
    const fs::path setting = "/sys/module/page_reporting/parameters/min_free_ms";
    if (!fs::exists(setting)) return;
    const int ms = std::atoi(testsupport::ReadFile(setting).c_str());
    if (ms >= 60000)
        std::printf("free memory goes back to the host after %d ms: held back for the run\n", ms);
    else
        std::printf(
            "free memory goes back to the host after %d ms: CPU figures carry the host's page "
            "faults (bench/run.sh --hold-free-pages holds them back)\n",
            ms);
}

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    int sizeMiB = EnvInt("BENCH_SIZE_MIB", 1024);
    int runs = EnvInt("BENCH_RUNS", 3);
    const char* conditionEnv = std::getenv("BENCH_CONDITION");
    std::string chosen = conditionEnv != nullptr ? conditionEnv : "";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size-mib") sizeMiB = std::atoi(argv[i + 1]);
        if (option == "--runs") runs = std::atoi(argv[i + 1]);
        if (option == "--condition") chosen = argv[i + 1];
    }
    std::vector<const Condition*> conditions;
    for (const auto& condition : kConditions)
        if (chosen.empty() ||
            ("," + chosen + ",").find("," + std::string(condition.name) + ",") != std::string::npos)
            conditions.push_back(&condition);
    if (sizeMiB <= 0 || runs <= 0 || conditions.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--size-mib N] [--runs N] [--condition unlimited,limited,rtt8,rtt2]\n",
                     argv[0]);
        return 2;
    }
    try {
        ReportFreePageReporting();
        TempDir root;
        const uint64_t size = static_cast<uint64_t>(sizeMiB) << 20;
        testsupport::WriteRandomFile(root / "image.iso", size, 2024);
        const std::string hash = testsupport::Sha256(root / "image.iso");
        for (const Condition* condition : conditions) RunCondition(*condition, root.path(), hash, size, runs);
        ReportFlushCost(root / "image.iso", size, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_download: %s\n", e.what());
        return 1;
    }
    return 0;
}
