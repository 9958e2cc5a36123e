#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CtlRunner.h"
#include "base/CInterruptFlag.h"
#include "cli/CCtlApp.h"
#include "cli/CCtlGlobalOptions.h"
#include "cli/CtlDevice.h"
#include "support/FastWaitClock.h"
#include "support/FirmwareFiles.h"

namespace {

// A transport that passes everything on and, once the count-th command with the operation
// code has been answered, raises the interrupt flag as SIGINT would: the signal arrives while
// the scanner works, at a point the test chooses.
class CInterruptingTransport : public CCommandObject {
public:
    // Any command counts with this operation code.
    static constexpr int kAnyCommand = -1;
    // A vendor command (operation code FFh) counts by its sub-code in byte 2.
    static constexpr int Vendor(Byte subCode) { return 0x100 | subCode; }

    // left: the commands still to come before the interrupt, shared by the run's transports.
    CInterruptingTransport(std::unique_ptr<CCommandObject> inner, int opcode,
                           std::shared_ptr<std::atomic<int>> left,
                           std::function<void()> onInterrupt = {})
        : inner_(std::move(inner)),
          opcode_(opcode),
          left_(std::move(left)),
          onInterrupt_(std::move(onInterrupt)) {
        inner_->SetWantedNameProvider([this](int index) { return WantedDeviceName(index); });
    }
    bool Open() override {
        const bool open = inner_->Open();
        SetDeviceName(inner_->DeviceName());
        return open;
    }
    void Close() override {
        inner_->Close();
        SetDeviceName({});
    }
    // Commands answered through any such transport since the counter was last cleared.
    static inline std::atomic<int> sent{0};

    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override {
        return Counted(cdb, [&] { return inner_->DataIn(cdb, data, length); });
    }
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override {
        return Counted(cdb, [&] { return inner_->DataOut(cdb, data, length); });
    }
    int NoData(const CCDB& cdb) override {
        return Counted(cdb, [&] { return inner_->NoData(cdb); });
    }
    void Rescan() override { inner_->Rescan(); }
    std::uint32_t StatusWord() override { return inner_->StatusWord(); }
    bool WantedDevicePresent() override { return inner_->WantedDevicePresent(); }

private:
    template <typename Send>
    int Counted(const CCDB& cdb, Send&& send) {
        const int result = send();
        ++sent;
        if (Matches(cdb) && --*left_ == 0) {
            CInterruptFlag::Raise(SIGINT);
            if (onInterrupt_) {
                onInterrupt_();
            }
        }
        return result;
    }

    bool Matches(const CCDB& cdb) const {
        if (opcode_ == kAnyCommand) {
            return true;
        }
        if ((opcode_ & 0x100) != 0) {
            return cdb.OperationCode() == 0xFF && cdb.GetByte(2) == (opcode_ & 0xFF);
        }
        return cdb.OperationCode() == opcode_;
    }

    std::unique_ptr<CCommandObject> inner_;
    int opcode_;
    std::shared_ptr<std::atomic<int>> left_;
    std::function<void()> onInterrupt_;
};

class CtlInterrupt : public ::testing::Test {
protected:
    CtlInterrupt() {
        environment_.waitClock = &clock_;
        std::ofstream(folder_.Path() / "sim.json")
            << R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 20})";
    }
    ~CtlInterrupt() override { CInterruptFlag::Clear(); }

    // One hxd118ctl run against the simulated scanner; the interrupt comes after the count-th
    // command with the operation code (count 0: none).
    CtlRun Run(std::vector<std::string> args, int opcode = 0, int count = 0) {
        CInterruptFlag::Clear();
        std::vector<std::string> line = {"--device",     "sim",
                                         "--sim-state",  (folder_.Path() / "state").string(),
                                         "--sim-config", (folder_.Path() / "sim.json").string()};
        line.insert(line.end(), args.begin(), args.end());
        auto left = std::make_shared<std::atomic<int>>(count);
        auto factory = [this, opcode, left](const CCtlGlobalOptions& options) {
            return ctl::MakeScannerWith(
                options,
                [this, opcode, left](
                    std::unique_ptr<CCommandObject> transport) -> std::unique_ptr<CCommandObject> {
                    return std::make_unique<CInterruptingTransport>(std::move(transport), opcode,
                                                                    left, onInterrupt_);
                });
        };
        std::ostringstream out;
        std::ostringstream err;
        CCtlEnvironment environment = environment_;
        environment.keyFile = keyFile_;
        CCtlApp app(out, err, environment, factory);
        setenv("TMPDIR", folder_.Path().c_str(), 1);
        CtlRun run;
        run.status = app.Run(line);
        unsetenv("TMPDIR");
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    std::string Flash(std::uint32_t address, std::size_t length) {
        const auto file = folder_.Path() / "flash.bin";
        std::filesystem::remove(file);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", address);
        const CtlRun run = Run({"flash", "read", hex, std::to_string(length), file.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void UseAdministratorKey() {
        keyFile_ = folder_.Path() / "hxd118ctl.key";
        std::ofstream(keyFile_) << "EGRET\n";
    }

    TestPaths::ScopedTempDir folder_;
    FastWaitClock clock_;
    std::function<void()> onInterrupt_;  // called when the transport raises the interrupt
    CCtlEnvironment environment_;
    std::filesystem::path keyFile_ = folder_.Path() / "none.key";
};

constexpr Byte kRead10 = 0x28;
constexpr Byte kWriteFlash = 0x2D;
constexpr int kReset = CInterruptingTransport::Vendor(0xC7);

// An interrupted Dokotai run stops between two commands, says what it left and how to get
// back, exits 130; the next run writes the whole area.
TEST_F(CtlInterrupt, ADokotaiRunSaysWhatItLeftAndTheNextRunRecovers) {
    UseAdministratorKey();
    struct Case {
        const char* when;
        Byte opcode;
        int count;
        const char* left;
        bool bootProgram;  // left in its boot program: asked to stop, the run resets nothing
    };
    const Case cases[] = {
        {"while measuring", kRead10, 3,
         "This run wrote no Dokotai file and did not touch the adjustment flash area.", false},
        {"while writing the flash", kWriteFlash, 2,
         "The scanner is left in its boot program; 'hxd118ctl reset' brings back its firmware, "
         "then run adjust dokotai again",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const CtlRun run = Run({"adjust", "dokotai"}, c.opcode, c.count);
        EXPECT_EQ(run.status, 130) << run.out;
        EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.left)) << run.err;
        EXPECT_EQ(Run({"--json", "identify"}).Json()["boot_mode"], c.bootProgram);
        if (c.bootProgram) {
            ASSERT_EQ(Run({"reset"}).status, 0);
        }

        const CtlRun again = Run({"--json", "adjust", "dokotai"});
        ASSERT_EQ(again.status, 0) << again.err;
        const std::filesystem::path file = again.Json()["file"].get<std::string>();
        std::ifstream in(file, std::ios::binary);
        const std::string data(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(data.size(), 12u);
        EXPECT_EQ(Flash(0x10080000, data.size()), data);
    }
}

// Ctrl+C while the tool waits for the scanner to come back from a reset ends the wait at once
// with what it left, never with "No Devices Found." after the wait's two minutes; the scanner
// comes back by itself and the next run finds it.
TEST_F(CtlInterrupt, AnInterruptDuringTheWaitAfterAResetEndsItAtOnce) {
    UseAdministratorKey();
    struct Case {
        std::vector<std::string> command;
        const char* left;
    };
    const Case cases[] = {
        {{"reset"},
         "The scanner was reset and restarts on its own; 'hxd118ctl identify' shows when it is "
         "back."},
        {{"adjust", "dokotai"}, "The adjustment area was written whole."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.back());
        std::optional<IWaitClock::TimePoint> interruptedAt;
        onInterrupt_ = [&] { interruptedAt = clock_.Now(); };
        const CtlRun run = Run(c.command, kReset, 1);
        onInterrupt_ = nullptr;
        EXPECT_EQ(run.status, 130) << run.out;
        EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.left)) << run.err;
        EXPECT_FALSE(Contains(run.err, "No Devices Found.")) << run.err;
        ASSERT_TRUE(interruptedAt.has_value());
        // The tool's clock passes only when waited on: the time after the interrupt is all
        // the run still waited.
        EXPECT_LT(clock_.Now() - *interruptedAt, std::chrono::seconds(1));

        const CtlRun next = Run({"--json", "identify"});
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.Json()["boot_mode"], false);
    }
}

// An interrupted check is no tested scanner: whenever the request comes, the results file
// stays as it was (also when there was none), and the run says so.
TEST_F(CtlInterrupt, AnInterruptedCheckAppendsNothing) {
    UseAdministratorKey();
    constexpr int kReadSensorState = CInterruptingTransport::Vendor(0x52);
    const auto results = folder_.Path() / "line.jsonl";
    struct Case {
        const char* when;
        int count;
        std::optional<std::string> before;  // the file's content before the run, if any
    };
    const Case cases[] = {
        {"at the sensor check's first poll", 1, "{\"earlier\":\"record\"}\n"},
        {"a few polls later", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::filesystem::remove(results);
        if (c.before) {
            std::ofstream(results) << *c.before;
        }
        const CtlRun run =
            Run({"check", "all", "--results", results.string()}, kReadSensorState, c.count);
        EXPECT_EQ(run.status, 130) << run.out << run.err;
        EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
        EXPECT_TRUE(Contains(run.err, "nothing was appended to " + results.string())) << run.err;
        EXPECT_FALSE(Contains(run.out, "NG")) << run.out;
        ASSERT_EQ(std::filesystem::exists(results), c.before.has_value());
        if (c.before) {
            std::ifstream in(results, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *c.before);
        }
    }
}

// A results file that could not take the record is refused before the first scanner
// command, not after a whole check that would then go unrecorded.
TEST_F(CtlInterrupt, AResultsFileThatCannotBeAppendedToIsRefusedFirst) {
    UseAdministratorKey();
    const auto folder = folder_.Path() / "a-folder";
    std::filesystem::create_directories(folder);
    const auto fifo = folder_.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* why;
    };
    const Case cases[] = {
        {"a folder", folder, "cannot open it"},
        {"in a missing folder", folder_.Path() / "missing" / "line.jsonl", "cannot create it"},
        {"a FIFO", fifo, "cannot open it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInterruptingTransport::sent = 0;
        const CtlRun run =
            Run({"check", "firmware", "--expect", "1.20", "--results", c.file.string()});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Contains(run.err, "Line results file " + c.file.string())) << run.err;
        EXPECT_TRUE(Contains(run.err, c.why)) << run.err;
        EXPECT_EQ(CInterruptingTransport::sent, 0);
    }
}

// An interrupted firmware load stops between two flash pieces and says that the scanner is
// in its boot program and that a good load recovers it; the next load does.
TEST_F(CtlInterrupt, AFirmwareLoadSaysWhatItLeftAndTheNextLoadRecovers) {
    UseAdministratorKey();
    const auto good = folder_.Path() / "good.mot";
    firmware_test::MakeSRecordFile(good, {firmware_test::SimFirmware(0x24000, 3)}, 4, 32);

    const CtlRun run = Run({"firmware", "load", "--yes", good.string()}, kWriteFlash, 3);
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "The scanner is left in its boot program; loading a good file "
                         "recovers it."))
        << run.err;
    EXPECT_FALSE(Contains(run.out, "bytes written")) << run.out;

    const CtlRun again = Run({"--json", "firmware", "load", "--yes", good.string(), "--reset"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.Json()["boot_mode"], false);
}

// An interrupted support bundle is no bundle: nothing at the target, no temporary left.
TEST_F(CtlInterrupt, AnInterruptedSupportBundleLeavesNothing) {
    constexpr Byte kReadErrorLog = 0xFD;
    const auto out = folder_.Path() / "out";
    std::filesystem::create_directories(out);
    const CtlRun run = Run({"support-bundle", (out / "bundle.tar.gz").string()}, kReadErrorLog, 1);
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// A request to stop that comes after the scanner's last answer, while the bundle is still
// being put together, keeps the older bundle and says so, instead of replacing it and ending
// without a word.
TEST_F(CtlInterrupt, AnInterruptedSupportBundleKeepsTheOldOne) {
    const auto out = folder_.Path() / "out";
    std::filesystem::create_directories(out);
    const auto bundle = out / "bundle.tar.gz";
    // A scanner met before: the commands of a bundle are then the same from run to run.
    ASSERT_EQ(Run({"identify"}).status, 0);
    CInterruptingTransport::sent = 0;
    const CtlRun whole = Run({"support-bundle", (out / "first.tar.gz").string()});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const int commands = CInterruptingTransport::sent;
    ASSERT_GT(commands, 0);
    std::filesystem::remove(out / "first.tar.gz");

    const std::string old = "the bundle of yesterday";
    std::ofstream(bundle) << old;
    const CtlRun run =
        Run({"support-bundle", bundle.string()}, CInterruptingTransport::kAnyCommand, commands);
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
    EXPECT_TRUE(Contains(run.err, bundle.string() + " keeps its old content")) << run.err;
    std::ifstream in(bundle, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == old) << "replaced";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
}

}  // namespace
