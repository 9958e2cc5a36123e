#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A transport that passes everything on and, once the count-th command with the operation
// code has been answered, raises the interrupt flag as SIGINT would: the signal arrives while
// the scanner works, at a point the test chooses.
class CInterruptingTransport : public CCommandObject {
public:
    CInterruptingTransport(std::unique_ptr<CCommandObject> inner, Byte opcode, int count)
        : inner_(std::move(inner)), opcode_(opcode), left_(count) {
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
        if (cdb.OperationCode() == opcode_ && --left_ == 0) {
            CInterruptFlag::Raise(SIGINT);
        }
        return result;
    }

    std::unique_ptr<CCommandObject> inner_;
    Byte opcode_;
    int left_;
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
    CtlRun Run(std::vector<std::string> args, Byte opcode = 0, int count = 0) {
        CInterruptFlag::Clear();
        std::vector<std::string> line = {"--device",     "sim",
                                         "--sim-state",  (folder_.Path() / "state").string(),
                                         "--sim-config", (folder_.Path() / "sim.json").string()};
        line.insert(line.end(), args.begin(), args.end());
        auto factory = [opcode, count](const CCtlGlobalOptions& options) {
            return ctl::MakeScannerWith(options,
                                        [opcode, count](std::unique_ptr<CCommandObject> transport)
                                            -> std::unique_ptr<CCommandObject> {
                                            return std::make_unique<CInterruptingTransport>(
                                                std::move(transport), opcode, count);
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
    CCtlEnvironment environment_;
    std::filesystem::path keyFile_ = folder_.Path() / "none.key";
};

constexpr Byte kRead10 = 0x28;
constexpr Byte kWriteFlash = 0x2D;

// An interrupted Dokotai run stops between two commands, says what it left and how to get
// back, exits 130; the next run writes the whole area.
TEST_F(CtlInterrupt, ADokotaiRunSaysWhatItLeftAndTheNextRunRecovers) {
    UseAdministratorKey();
    struct Case {
        const char* when;
        Byte opcode;
        int count;
        const char* left;
    };
    const Case cases[] = {
        {"while measuring", kRead10, 3,
         "This run wrote no Dokotai file and did not touch the adjustment flash area."},
        {"while writing the flash", kWriteFlash, 2, "run adjust dokotai again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const CtlRun run = Run({"adjust", "dokotai"}, c.opcode, c.count);
        EXPECT_EQ(run.status, 130) << run.out;
        EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.left)) << run.err;
        EXPECT_EQ(Run({"--json", "identify"}).Json()["boot_mode"], false);

        const CtlRun again = Run({"--json", "adjust", "dokotai"});
        ASSERT_EQ(again.status, 0) << again.err;
        const std::filesystem::path file = again.Json()["file"].get<std::string>();
        std::ifstream in(file, std::ios::binary);
        const std::string data(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(data.size(), 12u);
        EXPECT_EQ(Flash(0x10080000, data.size()), data);
    }
}

// An interrupted firmware load stops between two flash pieces and says that the scanner is
// in its boot program and that a good load recovers it; the next load does.
TEST_F(CtlInterrupt, AFirmwareLoadSaysWhatItLeftAndTheNextLoadRecovers) {
    UseAdministratorKey();
    const auto good = folder_.Path() / "good.mot";
    firmware_test::MakeSRecordFile(good, {firmware_test::SimFirmware(0x24000, 3)}, 4, 32);

    const CtlRun run = Run({"firmware", "load", good.string()}, kWriteFlash, 3);
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_TRUE(Contains(run.err, "Interrupted by SIGINT")) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "The scanner is left in its boot program; loading a good file "
                         "recovers it."))
        << run.err;
    EXPECT_FALSE(Contains(run.out, "bytes written")) << run.out;

    const CtlRun again = Run({"--json", "firmware", "load", good.string(), "--reset"});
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

}  // namespace
