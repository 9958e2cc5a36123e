// Reading, converting and cutting into block images a 1 MiB S3 firmware file, as a ratio to
// `objcopy -I srec -O binary` on the same file in the same run. objcopy's time includes
// starting its process, as a user running it would pay; ours includes reading the file.
#include <benchmark/benchmark.h>

#include <spawn.h>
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

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Runs a program with arguments without a shell; true when it exited with 0.
bool Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
                    "-execution-start-address=0x10000000"})) {
            std::fprintf(stderr, "srec_cat is needed (Debian package srecord)\n");
            std::exit(1);
        }
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void FirmwareFile1MiB(benchmark::State& state) {
    static const Files files;
    const CCorvidFlash map;
    double oursTotal = 0;
    double objcopyTotal = 0;
    for (auto _ : state) {
        const auto objcopyStart = Clock::now();
        if (!Spawn({"objcopy", "-I", "srec", "-O", "binary", files.mot.string(),
                    files.bin.string()})) {
            state.SkipWithError("objcopy failed");
            break;
        }
        objcopyTotal += Seconds(objcopyStart);

        const auto start = Clock::now();
        CAddressDataList records;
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

}  // namespace
