#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "CtlRunner.h"
#include "device/CTraceLine.h"
#include "support/ExternalTool.h"
#include "support/HostileInputs.h"

namespace {

using nlohmann::json;

const char* const kBundleConfig = R"({
  "serial": "BUNDLE-0042",
  "counters": {"4": 777, "28": 3},
  "errorLog": [{"time": "2016-07-05 09:03:41", "code": "E020"}, {"code": "J001"}],
  "resetDelayMs": 20
})";

// The error log read (FDh) fails every time it is asked.
const char* const kErrorLogFails = R"({
  "serial": "BUNDLE-0043",
  "faults": [{"kind": "sense", "command": "FD", "use": 1, "times": 1000, "sense": [4, "44", 0]}],
  "resetDelayMs": 20
})";

constexpr const char* kSecretKey = "HERON-SECRET-7731";

std::string BundleFileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a support bundle takes from the computer, in the test's own folder: a profile with a
// user-level key in it, the tool's log and a trace.
struct BundleComputer {
    TestPaths::ScopedTempDir folder;
    CCtlEnvironment environment;

    BundleComputer() {
        environment.profile = folder.Path() / "HXD118 Tool.ini";
        std::ofstream(environment.profile)
            << "[General]\r\nWRITELOG=1\r\nKey=" << kSecretKey << "\r\n[Scanner]\r\nSleep=15\r\n";
        environment.toolLog = folder.Path() / "CorvidTool.log";
        std::ofstream(environment.toolLog) << "2026/12/14  1:00:00.000   ID(1) : started\r\n";
        environment.lastTrace = folder.Path() / "run.jsonl";
        std::ofstream(*environment.lastTrace) << TraceText();
    }

    static std::string TraceText() {
        CTraceHeader header;
        header.program = "hxd118ctl";
        header.version = "1.0";
        header.revision = "test";
        header.started = "2026-12-14T01:23:45.678Z";
        return CTraceLine::EncodeHeader(header) + "\n";
    }
};

// Sets an environment variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// How often the text occurs in the archive's uncompressed bytes.
std::string CountInArchive(const std::filesystem::path& archive, const std::string& text) {
    return ExternalTool::Run(
               "sh", {"-c", "gzip -dc \"$0\" | grep -c -a \"$1\" || true", archive.string(), text})
        .output;
}

// Unpacks the archive with tar into a folder of its own; answers the bundle's folder.
std::filesystem::path Unpack(const std::filesystem::path& archive,
                             const std::filesystem::path& into) {
    std::filesystem::create_directories(into);
    const auto result = ExternalTool::Run("tar", {"-xzf", archive.string(), "-C", into.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return into / archive.filename().string().substr(0, archive.filename().string().find('.'));
}

json PartsByFile(const json& index) {
    json byFile = json::object();
    for (const auto& part : index["parts"]) {
        byFile[part["file"].get<std::string>()] = part;
    }
    return byFile;
}

TEST(CtlSupportBundle, HoldsEveryListedPartOfASimulatedScanner) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    const auto out = scanner.Folder() / "bundle.tar.gz";
    const CtlRun run =
        scanner.Run({"--json", "support-bundle", out.string()}, computer.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["missing"], json::array());

    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "it holds customer data";

    const auto folder = Unpack(out, scanner.Folder() / "unpacked");
    const json index = json::parse(BundleFileContents(folder / "index.json"));
    const json parts = PartsByFile(index);
    for (const char* file :
         {"tool.json", "identification.json", "versions.json", "counters.json", "errorlog.json",
          "registration.json", "scale-rate.json", "adjustment-flash.bin", "system.txt",
          "CorvidTool.log", "HXD118 Tool.ini", "last-trace.jsonl"}) {
        ASSERT_TRUE(parts.contains(file)) << file;
        EXPECT_EQ(parts[file]["status"], "ok") << file;
        EXPECT_FALSE(parts[file]["what"].get<std::string>().empty()) << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << file;
    }
    EXPECT_EQ(index["parts"].size(), 12u);
    EXPECT_TRUE(std::filesystem::exists(folder / "README.txt"));

    // The parts say what the scanner and the computer say.
    EXPECT_EQ(json::parse(BundleFileContents(folder / "identification.json"))["serial"], "BUNDLE-0042");
    EXPECT_EQ(json::parse(BundleFileContents(folder / "counters.json"))["total_count"], 777);
    EXPECT_EQ(json::parse(BundleFileContents(folder / "errorlog.json"))["records"].size(), 2u);
    json versions = scanner.Run({"--json", "versions"}).Json();
    versions.erase("format");
    EXPECT_EQ(json::parse(BundleFileContents(folder / "versions.json")), versions);
    EXPECT_EQ(json::parse(BundleFileContents(folder / "scale-rate.json"))["scaleRate"], 32768);
    EXPECT_TRUE(json::parse(BundleFileContents(folder / "registration.json")).contains("centre"));
    const json tool = json::parse(BundleFileContents(folder / "tool.json"));
    EXPECT_EQ(tool["program"], "hxd118ctl");
    EXPECT_FALSE(tool["revision"].get<std::string>().empty());
    EXPECT_NE(BundleFileContents(folder / "system.txt").find("Kernel:"), std::string::npos);
    EXPECT_EQ(BundleFileContents(folder / "CorvidTool.log"), BundleFileContents(computer.environment.toolLog));
    EXPECT_EQ(BundleFileContents(folder / "last-trace.jsonl"), BundleComputer::TraceText());

    // The flash area as the scanner holds it.
    const auto reference = scanner.Folder() / "reference.bin";
    ASSERT_EQ(scanner.Run({"flash", "read", "10080000", "0x80000", reference.string()}).status, 0);
    EXPECT_EQ(BundleFileContents(folder / "adjustment-flash.bin").size(), 0x80000u);
    EXPECT_TRUE(BundleFileContents(folder / "adjustment-flash.bin") == BundleFileContents(reference));
}

TEST(CtlSupportBundle, AKeyInTheProfileNeverReachesTheBundle) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    // Also where the key hides in a commented-out line or under another name.
    std::ofstream(computer.environment.profile, std::ios::app)
        << "; Key = " << kSecretKey << "\r\nServicePassword=" << kSecretKey << "\r\n";
    const auto out = scanner.Folder() / "bundle.tar.gz";
    ASSERT_EQ(scanner.Run({"support-bundle", out.string()}, computer.environment).status, 0);

    // Neither in any file unpacked nor anywhere in the archive's uncompressed bytes.
    EXPECT_EQ(CountInArchive(out, kSecretKey), "0\n");
    const auto folder = Unpack(out, scanner.Folder() / "unpacked");
    const std::string profile = BundleFileContents(folder / "HXD118 Tool.ini");
    EXPECT_EQ(profile,
              "[General]\r\nWRITELOG=1\r\nKey=(removed)\r\n[Scanner]\r\nSleep=15\r\n"
              "; Key = (removed)\r\nServicePassword=(removed)\r\n");
}

TEST(CtlSupportBundle, AFailingErrorLogReadIsListedWithItsReason) {
    CtlSimScanner scanner(kErrorLogFails);
    BundleComputer computer;
    const auto out = scanner.Folder() / "bundle.tar.gz";
    const CtlRun run =
        scanner.Run({"--json", "support-bundle", out.string()}, computer.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["missing"], json::array({"errorlog.json"}));

    const auto folder = Unpack(out, scanner.Folder() / "unpacked");
    const json parts = PartsByFile(json::parse(BundleFileContents(folder / "index.json")));
    ASSERT_EQ(parts["errorlog.json"]["status"], "missing");
    // The scanner's own words for the failure, and the sense it reported.
    const std::string reason = parts["errorlog.json"]["reason"];
    EXPECT_EQ(reason, "Scanner hardware problem. (sense key 04h, ASC 44h, ASCQ 00h)");
    EXPECT_FALSE(std::filesystem::exists(folder / "errorlog.json"));
    EXPECT_NE(BundleFileContents(folder / "README.txt").find("MISSING: " + reason), std::string::npos);
    // The reads after it still went in.
    for (const char* file : {"registration.json", "scale-rate.json", "adjustment-flash.bin"}) {
        EXPECT_EQ(parts[file]["status"], "ok") << file;
    }
}

TEST(CtlSupportBundle, WithoutAScannerTheComputersPartsStillGoIn) {
    BundleComputer computer;
    const auto out = computer.folder.Path() / "bundle.tar.gz";
    // No USB scanner on the test machine.
    const CtlRun run =
        RunCtl({"--device", "sti", "--json", "support-bundle", out.string()}, computer.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("No Devices Found."), std::string::npos) << run.err;
    const json parts = PartsByFile(run.Json());
    EXPECT_EQ(parts["identification.json"]["reason"], "No Devices Found.");
    EXPECT_EQ(parts["adjustment-flash.bin"]["status"], "missing");
    EXPECT_EQ(parts["HXD118 Tool.ini"]["status"], "ok");
    EXPECT_EQ(parts["CorvidTool.log"]["status"], "ok");
}

TEST(CtlSupportBundle, AMissingLogOrTraceIsListedWithTheReason) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    std::filesystem::remove(*computer.environment.lastTrace);
    computer.environment.toolLog.clear();
    const auto out = scanner.Folder() / "bundle.tar.gz";
    const CtlRun run =
        scanner.Run({"--json", "support-bundle", out.string()}, computer.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const json parts = PartsByFile(run.Json());
    EXPECT_NE(parts["last-trace.jsonl"]["reason"].get<std::string>().find("run.jsonl"),
              std::string::npos);
    EXPECT_EQ(parts["CorvidTool.log"]["status"], "missing");

    // A record that could not be used says why instead of "no trace was recorded".
    computer.environment.lastTrace.reset();
    computer.environment.lastTraceProblem = "the record of the last trace /s/last-trace: why";
    const json again = PartsByFile(
        scanner.Run({"--json", "support-bundle", out.string()}, computer.environment).Json());
    EXPECT_EQ(again["last-trace.jsonl"]["reason"], computer.environment.lastTraceProblem);
}

// Anyone may plant a link named like the log in a shared temporary folder: pointed at the
// administrator's key file, it must not carry the key into the bundle.
TEST(CtlSupportBundle, ALinkPlantedAsTheLogCarriesNothingIntoTheBundle) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    const auto temp = computer.folder.Path() / "tmp";
    std::filesystem::create_directories(temp);
    const ScopedVariable tmpdir("TMPDIR", temp.string());
    computer.environment.toolLog = CCtlEnvironment::FromProcess().toolLog;
    ASSERT_EQ(computer.environment.toolLog, temp / "CorvidTool.log");
    const auto keyFile = computer.folder.Path() / "hxd118ctl.key";
    std::ofstream(keyFile) << "ADMIN-KEY-5521\n";
    std::filesystem::create_symlink(keyFile, computer.environment.toolLog);

    const auto out = scanner.Folder() / "bundle.tar.gz";
    const CtlRun run = scanner.Run({"support-bundle", out.string()}, computer.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("missing CorvidTool.log: " + computer.environment.toolLog.string() +
                           ": it is a symbolic link"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(CountInArchive(out, "ADMIN-KEY-5521"), "0\n");
    const auto folder = Unpack(out, scanner.Folder() / "unpacked");
    const json parts = PartsByFile(json::parse(BundleFileContents(folder / "index.json")));
    EXPECT_EQ(parts["CorvidTool.log"]["status"], "missing");
    EXPECT_NE(parts["CorvidTool.log"]["reason"].get<std::string>().find("symbolic link"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "CorvidTool.log"));
}

// Whatever stands as the log or as the trace the record names and is no file of the user's
// own (or, for the trace, no trace) is left out with the reason, and the bundle is made at once
// and without reading it.
TEST(CtlSupportBundle, WhatIsNoOwnFileIsLeftOutWithTheReasonAndAtOnce) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(computer.folder.Path());
    for (auto& planted : HostileInputs::MakePlanted(computer.folder.Path(), kSecretKey)) {
        cases.push_back(std::move(planted));
    }
    // A trace of many GB (sparse) with a proper header: beyond what a bundle takes.
    const auto huge = computer.folder.Path() / "huge.jsonl";
    std::ofstream(huge) << BundleComputer::TraceText();
    std::filesystem::resize_file(huge, (2ull << 30));
    // A results file where a trace should be.
    const auto results = computer.folder.Path() / "results.jsonl";
    std::ofstream(results) << "{\"serial\":\"" << kSecretKey << "\",\"verdict\":\"pass\"}\n";
    cases.push_back({"huge trace", huge, "too large"});
    cases.push_back({"results file", results, "not a trace"});

    const auto out = scanner.Folder() / "bundle.tar.gz";
    const long before = HostileInputs::PeakMemoryMb();
    for (const auto& input : cases) {
        CCtlEnvironment environment = computer.environment;
        environment.toolLog = input.path;
        environment.lastTrace = input.path;
        const auto start = std::chrono::steady_clock::now();
        const CtlRun run = scanner.Run({"--json", "support-bundle", out.string()}, environment);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << input.name;
        ASSERT_EQ(run.status, 0) << input.name << ": " << run.err;
        const json parts = PartsByFile(run.Json());
        for (const char* file : {"CorvidTool.log", "last-trace.jsonl"}) {
            const bool isLog = std::string(file) == "CorvidTool.log";
            // A results file is a file of the user's own: as the log it is taken.
            if (input.name == "results file" && isLog) {
                EXPECT_EQ(parts[file]["status"], "ok");
                continue;
            }
            // 300 MB is a size a trace may have, but a trace starts with its header.
            const std::string why = input.name == "300 MB file" && !isLog
                                        ? "not a trace"
                                        : HostileInputs::OwnFileWhy(input);
            EXPECT_EQ(parts[file]["status"], "missing") << input.name << " as " << file;
            const std::string reason = parts[file].value("reason", "");
            EXPECT_NE(reason.find(input.path.string()), std::string::npos) << reason;
            EXPECT_NE(reason.find(why), std::string::npos) << reason;
        }
        EXPECT_EQ(CountInArchive(out, kSecretKey), input.name == "results file" ? "1\n" : "0\n")
            << input.name;
    }
    // Under the address sanitizer the bundle's own buffers cost about a third more; a read of
    // the 300 MB file or of /dev/zero would still pass this bound by far.
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 250);
}

TEST(CtlSupportBundle, ATargetThatCannotBeWrittenLeavesNothingBehind) {
    CtlSimScanner scanner(kBundleConfig);
    BundleComputer computer;
    const auto folder = scanner.Folder() / "out";
    std::filesystem::create_directories(folder / "a-folder.tar.gz");
    std::ofstream(folder / "not-a-folder") << "x";
    const std::set<std::string> before = {"a-folder.tar.gz", "not-a-folder"};
    for (const auto& target : {folder / "a-folder.tar.gz", folder / "not-a-folder" / "b.tar.gz",
                               folder / "missing" / "b.tar.gz"}) {
        const CtlRun run = scanner.Run({"support-bundle", target.string()}, computer.environment);
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_NE(run.err.find(target.string()), std::string::npos) << run.err;
        std::set<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            after.insert(entry.path().filename().string());
        }
        EXPECT_EQ(after, before) << target;
    }
}

}  // namespace
