#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "CtlRunner.h"
#include "support/ExternalTool.h"

namespace {

using nlohmann::json;

const char* const kConfig = R"({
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

std::string Contents(const std::filesystem::path& path) {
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
        std::ofstream(*environment.lastTrace) << "{\"hxd118trace\":1}\n";
    }
};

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
    CtlSimScanner scanner(kConfig);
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
    const json index = json::parse(Contents(folder / "index.json"));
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
    EXPECT_EQ(json::parse(Contents(folder / "identification.json"))["serial"], "BUNDLE-0042");
    EXPECT_EQ(json::parse(Contents(folder / "counters.json"))["total_count"], 777);
    EXPECT_EQ(json::parse(Contents(folder / "errorlog.json"))["records"].size(), 2u);
    json versions = scanner.Run({"--json", "versions"}).Json();
    versions.erase("format");
    EXPECT_EQ(json::parse(Contents(folder / "versions.json")), versions);
    EXPECT_EQ(json::parse(Contents(folder / "scale-rate.json"))["scaleRate"], 32768);
    EXPECT_TRUE(json::parse(Contents(folder / "registration.json")).contains("centre"));
    const json tool = json::parse(Contents(folder / "tool.json"));
    EXPECT_EQ(tool["program"], "hxd118ctl");
    EXPECT_FALSE(tool["revision"].get<std::string>().empty());
    EXPECT_NE(Contents(folder / "system.txt").find("Kernel:"), std::string::npos);
    EXPECT_EQ(Contents(folder / "CorvidTool.log"), Contents(computer.environment.toolLog));
    EXPECT_EQ(Contents(folder / "last-trace.jsonl"), "{\"hxd118trace\":1}\n");

    // The flash area as the scanner holds it.
    const auto reference = scanner.Folder() / "reference.bin";
    ASSERT_EQ(scanner.Run({"flash", "read", "10080000", "0x80000", reference.string()}).status, 0);
    EXPECT_EQ(Contents(folder / "adjustment-flash.bin").size(), 0x80000u);
    EXPECT_TRUE(Contents(folder / "adjustment-flash.bin") == Contents(reference));
}

TEST(CtlSupportBundle, AKeyInTheProfileNeverReachesTheBundle) {
    CtlSimScanner scanner(kConfig);
    BundleComputer computer;
    // Also where the key hides in a commented-out line or under another name.
    std::ofstream(computer.environment.profile, std::ios::app)
        << "; Key = " << kSecretKey << "\r\nServicePassword=" << kSecretKey << "\r\n";
    const auto out = scanner.Folder() / "bundle.tar.gz";
    ASSERT_EQ(scanner.Run({"support-bundle", out.string()}, computer.environment).status, 0);

    // Neither in any file unpacked nor anywhere in the archive's uncompressed bytes.
    const auto tarBytes = ExternalTool::Run(
        "sh", {"-c", "gzip -dc \"$0\" | grep -c -a \"$1\" || true", out.string(), kSecretKey});
    EXPECT_EQ(tarBytes.output, "0\n");
    const auto folder = Unpack(out, scanner.Folder() / "unpacked");
    const std::string profile = Contents(folder / "HXD118 Tool.ini");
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
    const json parts = PartsByFile(json::parse(Contents(folder / "index.json")));
    ASSERT_EQ(parts["errorlog.json"]["status"], "missing");
    // The scanner's own words for the failure, and the sense it reported.
    const std::string reason = parts["errorlog.json"]["reason"];
    EXPECT_EQ(reason, "Scanner hardware problem. (sense key 04h, ASC 44h, ASCQ 00h)");
    EXPECT_FALSE(std::filesystem::exists(folder / "errorlog.json"));
    EXPECT_NE(Contents(folder / "README.txt").find("MISSING: " + reason), std::string::npos);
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
    CtlSimScanner scanner(kConfig);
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
}

TEST(CtlSupportBundle, ATargetThatCannotBeWrittenLeavesNothingBehind) {
    CtlSimScanner scanner(kConfig);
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
