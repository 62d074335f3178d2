// Download benchmark: nginx on loopback (TLS) serves a random file, fetched in alternating runs by
// our engine (20 connections), aria2c (-x16 -s16) and curl (one connection). For each client it
// prints the median wall time, the throughput, CPU seconds per GiB and peak RSS, and our ratios to
// the best peer; once unlimited and once with nginx's limit_rate of 8 MiB/s per connection.
//
//   bench_download [--size-mib N] [--runs N] [--condition unlimited|limited]
//   (BENCH_SIZE_MIB, BENCH_RUNS and BENCH_CONDITION work too; both conditions run by default)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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
    // The command line for one download of `url` into `target`.
    std::vector<std::string> (*command)(const std::string& url, const fs::path& target, const fs::path& ca);
};

const Client kClients[] = {
    {"nimbrel (20 conn.)", false,
     [](const std::string& url, const fs::path& target, const fs::path&) {
         return std::vector<std::string>{BENCH_CLIENT, url, target.string()};
     }},
    {"aria2c -x16 -s16", true,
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
    {"curl", true,
     [](const std::string& url, const fs::path& target, const fs::path& ca) {
         return std::vector<std::string>{"curl", "-sS", "--cacert", ca.string(), "-o", target.string(), url};
     }},
};

struct Measure {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long rssKiB = 0;  // peak resident set
};

// Runs a command to its end and measures it; its output goes to /dev/null.
Measure RunMeasured(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& environment) {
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
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + std::string(" failed"));
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double wall, cpuPerGiB, rssMiB, throughputMiB;
};

void RunCondition(const std::string& title, const std::string& serverConfig, const fs::path& root,
                  const std::string& sourceHash, uint64_t size, int runs) {
    testsupport::NginxOptions options;
    options.serverConfig = serverConfig;
    Nginx nginx(root, options);
    const std::string url = nginx.Url("/image.iso");
    TempDir out;
    // Every client trusts the whole system store plus the test CA, as a real download would load it.
    const fs::path ca = out / "ca-bundle.pem";
    testsupport::WriteFile(ca, testsupport::ReadFile(kSystemBundle) + testsupport::ReadFile(nginx.caFile()));
    std::map<std::string, std::vector<Measure>> measures;

    for (int run = 0; run < runs; ++run) {
        // Alternate the order so that no client always runs right after the same one.
        for (size_t k = 0; k < std::size(kClients); ++k) {
            const Client& client = kClients[(k + static_cast<size_t>(run)) % std::size(kClients)];
            const fs::path target = out / "image.iso";
            const Measure m =
                RunMeasured(client.command(url, target, ca), {{"NIMBREL_CA_FILE", ca.string()}});
            if (fs::file_size(target) != size) throw std::runtime_error(client.name + ": wrong size");
            if (run == 0 && testsupport::Sha256(target) != sourceHash)
                throw std::runtime_error(client.name + ": the file differs from the source");
            fs::remove(target);
            measures[client.name].push_back(m);
            std::fprintf(stderr, "  %-20s run %d: %.2f s\n", client.name.c_str(), run + 1, m.wall);
        }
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

    std::printf("\n%s (%.0f MiB over TLS, median of %d runs)\n", title.c_str(),
                static_cast<double>(size) / 1048576.0, runs);
    std::printf("  %-20s %12s %12s %12s %12s\n", "client", "wall s", "MiB/s", "CPU s/GiB", "peak RSS MiB");
    for (const auto& client : kClients) {
        const Summary& s = summary[client.name];
        std::printf("  %-20s %12.2f %12.1f %12.2f %12.1f\n", client.name.c_str(), s.wall, s.throughputMiB,
                    s.cpuPerGiB, s.rssMiB);
    }
    const Summary& ours = summary[kClients[0].name];
    const Client* best = nullptr;
    for (const auto& client : kClients)
        if (client.peer && (best == nullptr || summary[client.name].wall < summary[best->name].wall))
            best = &client;
    const Summary& aria = summary["aria2c -x16 -s16"];
    std::printf(
        "  ratios: throughput ours/best peer (%s) = %.2f; CPU per GiB ours/aria2c = %.2f; peak RSS %.1f "
        "MiB\n",
        best->name.c_str(), summary[best->name].wall / ours.wall, ours.cpuPerGiB / aria.cpuPerGiB,
        ours.rssMiB);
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

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    int sizeMiB = EnvInt("BENCH_SIZE_MIB", 1024);
    int runs = EnvInt("BENCH_RUNS", 3);
    const char* conditionEnv = std::getenv("BENCH_CONDITION");
    std::string condition = conditionEnv != nullptr ? conditionEnv : "";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size-mib") sizeMiB = std::atoi(argv[i + 1]);
        if (option == "--runs") runs = std::atoi(argv[i + 1]);
        if (option == "--condition") condition = argv[i + 1];
    }
    if (sizeMiB <= 0 || runs <= 0 ||
        !(condition.empty() || condition == "unlimited" || condition == "limited")) {
        std::fprintf(stderr, "usage: %s [--size-mib N] [--runs N] [--condition unlimited|limited]\n",
                     argv[0]);
        return 2;
    }
    try {
        TempDir root;
        const uint64_t size = static_cast<uint64_t>(sizeMiB) << 20;
        testsupport::WriteRandomFile(root / "image.iso", size, 2024);
        const std::string hash = testsupport::Sha256(root / "image.iso");
        if (condition != "limited") RunCondition("unlimited", "", root.path(), hash, size, runs);
        if (condition != "unlimited")
            RunCondition("limit_rate 8m per connection", "limit_rate 8m;", root.path(), hash, size, runs);
        ReportFlushCost(root / "image.iso", size, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_download: %s\n", e.what());
        return 1;
    }
    return 0;
}
