// The console's polling figures on a real pseudo-terminal, through the
// orvell binary: for each tight polling loop (BDOS 11, BDOS 6 with E = FFh,
// the BIOS status entry) the CPU share over 3 s of waiting and the latency
// of a key typed during the wait; for the programs that compute about 200
// and about 2,000 instructions between BDOS 11 polls, the share of their
// run spent in the kernel.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int master = -1;
};

std::string directory;

// orvell /C command on a pseudo-terminal, drive A: the benchmark's directory.
Child Start(const std::string& command) {
    Child c;
    c.pid = forkpty(&c.master, nullptr, nullptr, nullptr);
    if (c.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (c.pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        setenv("ORVELL_DRIVE_A", directory.c_str(), 1);
        for (const char* v : {"DEBUG", "BREAK", "TERMINAL", "KEYS"}) unsetenv(v);
        execl(ORVELL_BINARY, "orvell", "/C", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return c;
}

// Reads until text has come (true) or the time is up or the child is gone.
bool ReadUntil(const Child& c, const std::string& text, std::chrono::milliseconds limit, std::string& seen) {
    auto end = Clock::now() + limit;
    for (;;) {
        if (seen.find(text) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{c.master, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(c.master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
}

void Drain(const Child& c) {
    std::string seen;
    ReadUntil(c, "\x01never", std::chrono::milliseconds(20'000), seen);
}

// User and system CPU time of a running process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void WaitingLoop(const char* name, const char* mode) {
    Child c = Start(std::string("pollb ") + mode);
    std::string seen;
    ReadUntil(c, "Version", std::chrono::milliseconds(5000), seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpu0 = CpuSeconds(c.pid);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double cpu = CpuSeconds(c.pid) - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();

    // Keys at random moments of the wait, each after 30 to 80 ms.
    std::mt19937 random(42);
    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 50));
        seen.clear();
        auto start = Clock::now();
        if (write(c.master, "x", 1) != 1) break;
        if (!ReadUntil(c, ".", std::chrono::milliseconds(2000), seen)) break;
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (write(c.master, "q", 1) != 1) std::perror("write");
    Drain(c);
    waitpid(c.pid, nullptr, 0);
    close(c.master);
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) latencies.push_back(-1);
    std::printf("%-28s CPU %5.2f%% of a core over %.1f s; key latency median %.2f ms, max %.2f ms (%zu keys)\n",
                name, 100.0 * cpu / wall, wall, latencies[latencies.size() / 2], latencies.back(), latencies.size());
}

void ComputingRun(const char* name, const char* mode) {
    auto t0 = Clock::now();
    Child c = Start(std::string("pollb ") + mode);
    Drain(c);
    int status = 0;
    rusage usage{};
    wait4(c.pid, &status, 0, &usage);
    close(c.master);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    double system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    std::printf("%-28s %.2f s (user %.3f s, kernel %.3f s): %.2f%% of the run in the kernel\n", name, wall, user,
                system, 100.0 * system / (user + system));
}

}  // namespace

int main() {
    char pattern[] = "/tmp/orvell-console-pty-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    directory = pattern;
    {
        std::ifstream in(ORVELL_POLL_BENCH_COM, std::ios::binary);
        std::ofstream out(directory + "/POLLB.COM", std::ios::binary);
        out << in.rdbuf();
    }
    WaitingLoop("BDOS 11 loop", "C");
    WaitingLoop("BDOS 6 (E = FFh) loop", "D");
    WaitingLoop("BIOS status loop", "T");
    ComputingRun("200 instructions per poll", "2");
    ComputingRun("2,000 instructions per poll", "3");
    std::string remove = "rm -rf '" + directory + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
