// A 1 MiB S3 firmware file against `objcopy -I srec -O binary` on the same file in the same
// run, twice: `hxd118ctl firmware check` as a whole process against objcopy's (start, read,
// convert, write; the time a user waits and the processor time both pay), and reading,
// converting and cutting into block images in this process against objcopy's process, as the
// desktop tool's firmware load pays it. HXD118_CTL names another hxd118ctl to measure (an
// older build, say); by default it is the one built beside this benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Scanner/CCorvidFlash.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CSRecordReader.h"

extern char** environ;

#ifndef HXD118_CTL_PROGRAM
#define HXD118_CTL_PROGRAM "hxd118ctl"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// What a process cost: the time until it ended, and its processor time (user and system).
struct ProcessTime {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
};

// Runs a program with arguments without a shell, its output to /dev/null; ok when it exited
// with 0.
ProcessTime Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ProcessTime result;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return result;
    }
    result.wall = Seconds(start);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    result.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// A 1 MiB S3 file (the program area, 32 data bytes a line as srec_cat writes by default).
struct Files {
    std::filesystem::path folder;
    std::filesystem::path mot;
    std::filesystem::path bin;

    Files() {
        folder = std::filesystem::temp_directory_path() /
                 ("hxd118-fwbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto raw = folder / "image.bin";
        std::vector<char> bytes(1 << 20);
        std::mt19937 random(11);
        for (char& b : bytes) b = static_cast<char>(random());
        std::ofstream(raw, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        mot = folder / "image.mot";
        bin = folder / "objcopy.bin";
        if (!Spawn({"srec_cat", raw.string(), "-binary", "-offset", "0x10000000", "-o",
                    mot.string(), "-motorola", "-address-length=4",
                    "-execution-start-address=0x10000000"})
                 .ok) {
            std::fprintf(stderr, "srec_cat is needed (Debian package srecord)\n");
            std::exit(1);
        }
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

ProcessTime Objcopy(const Files& files) {
    return Spawn({"objcopy", "-I", "srec", "-O", "binary", files.mot.string(), files.bin.string()});
}

void FirmwareFile1MiB(benchmark::State& state) {
    static const Files files;
    const CCorvidFlash map;
    double oursTotal = 0;
    double objcopyTotal = 0;
    for (auto _ : state) {
        const ProcessTime objcopy = Objcopy(files);
        if (!objcopy.ok) {
            state.SkipWithError("objcopy failed");
            break;
        }
        objcopyTotal += objcopy.wall;

        const auto start = Clock::now();
        CSRecordFile records;
        CSRecordReader::ReadFile(files.mot, records);
        auto images = CFirmwareImageBuilder::Build(records, map, "image.mot");
        benchmark::DoNotOptimize(images.totalSize);
        const double seconds = Seconds(start);
        oursTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(files.mot)));
    // Above 1 means faster than objcopy on the same file.
    state.counters["objcopy/ours ratio"] = objcopyTotal / oursTotal;
}
BENCHMARK(FirmwareFile1MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::string CtlProgram() {
    const char* chosen = std::getenv("HXD118_CTL");
    return chosen != nullptr && *chosen != '\0' ? chosen : HXD118_CTL_PROGRAM;
}

// The two programs take turns, so that a busy moment of the machine falls on both alike.
void FirmwareCheckProcess1MiB(benchmark::State& state) {
    static const Files files;
    const std::string ctl = CtlProgram();
    double ctlWall = 0;
    double ctlCpu = 0;
    double objcopyWall = 0;
    double objcopyCpu = 0;
    for (auto _ : state) {
        const ProcessTime objcopy = Objcopy(files);
        const ProcessTime check = Spawn({ctl, "firmware", "check", files.mot.string()});
        if (!objcopy.ok || !check.ok) {
            state.SkipWithError(!objcopy.ok ? "objcopy failed" : "hxd118ctl firmware check failed");
            break;
        }
        objcopyWall += objcopy.wall;
        objcopyCpu += objcopy.cpu;
        ctlWall += check.wall;
        ctlCpu += check.cpu;
        state.SetIterationTime(check.wall);
    }
    state.SetLabel(ctl);
    // Above 1 means faster than objcopy on the same file.
    state.counters["objcopy/check ratio"] = objcopyWall / ctlWall;
    state.counters["objcopy/check cpu ratio"] = objcopyCpu / ctlCpu;
}
BENCHMARK(FirmwareCheckProcess1MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
