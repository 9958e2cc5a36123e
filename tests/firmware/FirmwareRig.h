#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "device/IWaitClock.h"
#include "firmware/CFirmLoadProcedure.h"
#include "sim/CSimScanner.h"
#include "support/FastWaitClock.h"
#include "support/FirmwareFiles.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace firmware_test {

using FastClock = FastWaitClock;

// A CScannerCorvid in front of a simulated HXD-118 in a private state folder, connected the
// way the tool connects, and a firmware load on it.
class FirmwareRig {
public:
    explicit FirmwareRig(const std::string& configJson = "{}",
                         std::chrono::milliseconds resetDelay = std::chrono::milliseconds(5))
        : resetDelay_(resetDelay) {
        configFile_ = folder_.Path() / "config.json";
        std::ofstream(configFile_) << configJson;
        StartScanner();
    }

    // A new scanner object and simulator on the same state folder, as a new process makes.
    void StartScanner() {
        scanner_.reset();
        sim_.reset();
        SimOptions options;
        options.resetDelay = resetDelay_;
        sim_ = std::make_unique<CSimScanner>(folder_.Path() / "state", configFile_, options);
        auto stillImage = std::make_unique<ScriptedTransport>();
        stillImage->SetOpenResult(false);
        scanner_ = std::make_unique<CScannerCorvid>(
            std::move(stillImage), std::make_unique<SimCommandObject>(*sim_, "ASPI HXD-118"));
        scanner_->SetDeviceNames({"STI\\NORVEL HXD-118 USB"});
        ASSERT_TRUE(scanner_->Open(0u));
    }

    CScannerCorvid& Scanner() { return *scanner_; }
    CSimScanner& Sim() { return *sim_; }
    FastClock& Clock() { return clock_; }
    std::filesystem::path Folder() const { return folder_.Path(); }

    // Runs a whole load as the window does: into the boot program, then the procedure.
    CFirmLoadProcedure::Outcome Load(const std::filesystem::path& file) {
        load_ = std::make_unique<CFirmLoadProcedure>(*scanner_, file, clock_);
        // As the window and hxd118ctl do: the file first, the boot program only for a good one.
        if (load_->ReadFile()) {
            CFirmLoadProcedure::EnterBootProgram(*scanner_);
        }
        load_->Start();
        load_->Wait();
        return load_->Result();
    }
    CFirmLoadProcedure& LastLoad() { return *load_; }

    // The flash as the scanner reports it, in pieces of at most 1024 bytes.
    Bytes ReadFlash(std::uint32_t address, std::size_t length) {
        CAddressData record(address, nullptr, length);
        scanner_->ReadFlash(record);
        return Bytes(record.Data(), record.Data() + record.Length());
    }

    // Resets the scanner and connects again; answers the revision it reports.
    std::string ResetAndIdentify() {
        scanner_->Reselect();
        scanner_->Close();
        WaitPresent();
        if (!scanner_->Open(0u)) {
            return "(not connected)";
        }
        return scanner_->FirmwareRevision();
    }

    // Connects again with a full identification, as a new session would.
    std::string Reidentify() {
        scanner_->Close();
        WaitPresent();
        if (!scanner_->Open(0u)) {
            return "(not connected)";
        }
        return scanner_->FirmwareRevision();
    }

    void WaitPresent() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sim_->Present() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    TestPaths::ScopedTempDir folder_;
    std::chrono::milliseconds resetDelay_;
    std::filesystem::path configFile_;
    std::unique_ptr<CSimScanner> sim_;
    std::unique_ptr<CScannerCorvid> scanner_;
    FastClock clock_;
    std::unique_ptr<CFirmLoadProcedure> load_;
};

}  // namespace firmware_test
