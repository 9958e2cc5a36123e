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
#include "support/ExternalTool.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace firmware_test {

using Bytes = std::vector<Byte>;

// Time that passes as fast as it is slept on, and remembers every sleep, so that the 4 s ready
// wait and the 2 s settle take milliseconds while the simulated scanner restarts in real time.
class FastClock : public IWaitClock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += duration;
        slept_.push_back(duration);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<std::chrono::milliseconds>& Slept() const { return slept_; }

private:
    TimePoint now_ = std::chrono::steady_clock::now();
    std::vector<std::chrono::milliseconds> slept_;
};

// Deterministic bytes that look like nothing in particular.
inline Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (Byte& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<Byte>(x);
    }
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

// One stretch of a firmware file: bytes at an address.
struct Piece {
    std::uint32_t address;
    Bytes bytes;
};

// Writes an S-record file with srec_cat: addressBytes 2, 3 or 4 (S1, S2, S3 data records),
// dataPerLine bytes per record, an end record with the first piece's address.
inline void MakeSRecordFile(const std::filesystem::path& target, const std::vector<Piece>& pieces,
                            int addressBytes, int dataPerLine) {
    std::string arguments;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto bin =
            target.parent_path() / (target.stem().string() + "-" + std::to_string(i) + ".bin");
        WriteFile(bin, pieces[i].bytes);
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%X", pieces[i].address);
        arguments += " '" + bin.string() + "' -binary -offset " + offset;
    }
    char start[16];
    std::snprintf(start, sizeof start, "0x%X", pieces.front().address);
    const std::string command = "srec_cat" + arguments + " -o '" + target.string() +
                                "' -motorola -address-length=" + std::to_string(addressBytes) +
                                " -obs=" + std::to_string(dataPerLine) +
                                " -execution-start-address=" + start + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What objcopy makes of the file: the bytes from the lowest address the file sets, gaps FFh.
inline Bytes ObjcopyBinary(const std::filesystem::path& mot) {
    const auto bin = mot.parent_path() / (mot.stem().string() + "-objcopy.bin");
    const auto result = ExternalTool::Run("objcopy", {"-I", "srec", "-O", "binary", "--gap-fill",
                                                      "0xFF", mot.string(), bin.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadBytes(bin);
}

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
        CFirmLoadProcedure::EnterBootProgram(*scanner_);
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
