#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "commands/Commands.h"
#include "scan/CMessageString.h"
#include "sim/CSimManualClock.h"
#include "sim/CSimScanner.h"
#include "sim/CSimWaitClock.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

// Helpers and a fixture shared by the scanner object's tests.
namespace scanner_test {

using Bytes = std::vector<Byte>;

// The texts the scanner object has posted for the user since the last call, oldest first.
inline std::vector<std::string> Notices(CScannerCorvid& scanner) {
    std::vector<std::string> texts;
    while (auto message = scanner.NoticeQueue().Get(false)) {
        if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
            texts.push_back(text->Text());
        }
    }
    return texts;
}

// The scan settings of a 300 dpi duplex read in line order.
inline void UseDuplexAt300(CScannerCorvid& s, std::uint16_t samplesPerPixel = 1) {
    s.dataOrder = 16;
    s.duplex = 1;
    s.samplesPerPixel = samplesPerPixel;
    s.SetResolution(300);
}

// Fixed working values in place of an adjustment: one gain and offset for every analog
// register, one drive for every LED of both sides.
inline void SetFixedLight(CScannerCorvid& s, Byte gain, Byte offset, std::uint16_t led) {
    for (int i = 0; i < 9; ++i) {
        s.gains[0][i] = gain;
        s.offsets[0][i] = offset;
    }
    for (tagLEDSET& set : s.workingLeds) {
        set.Red = set.Green = set.Blue = led;
    }
}

// Standard inquiry data with the given product field and revision.
inline Bytes InquiryData(const std::string& product, const std::string& revision) {
    Bytes data(36, 0);
    const std::string text =
        std::string("NORVEL  ") + product + std::string(16 - product.size(), ' ') + revision;
    std::copy(text.begin(), text.end(), data.begin() + 8);
    return data;
}

// A capabilities page: base resolutions 600, maximum width 5104 and length 8400 base units.
inline Bytes CapabilitiesPage() {
    CPageData page(30);
    page.Set16(5, 600);
    page.Set16(7, 600);
    page.Set32(20, 5104);
    page.Set32(24, 8400);
    page.SetByte(29, 0x5A);
    return page.Vector();
}

inline Bytes DiagnosticResult(std::uint32_t code) {
    CPageData result(8);
    result.Set32(4, code);
    return result.Vector();
}

// A scanner over two scripted transports that the test keeps pointers to.
class ScannerFixture : public ::testing::Test {
protected:
    ScannerFixture() {
        auto stillImage = std::make_unique<ScriptedTransport>();
        auto aspi = std::make_unique<ScriptedTransport>();
        sti = stillImage.get();
        scsi = aspi.get();
        sti->SetNameOnOpen("STI\\NORVEL HXD-118 USB");
        scsi->SetNameOnOpen("ASPI 0:1:0 NORVEL HXD-118");
        scanner = std::make_unique<CScannerCorvid>(std::move(stillImage), std::move(aspi));
        scanner->SetWaitClock(waitClock);
    }

    // Connects through the still-image transport to a scanner in normal firmware, then
    // forgets what identification sent.
    void Connect() {
        sti->Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
        sti->Always(commands::InquiryPageF0()).Reply(CapabilitiesPage());
        ASSERT_TRUE(scanner->Open(0u));
        sti->ClearLog();
    }

    // Time for the scanner's waits that moves only when they sleep. Declared first so that it
    // outlives the scanner that waits on it.
    std::shared_ptr<CSimManualClock> time = std::make_shared<CSimManualClock>();
    CSimWaitClock waitClock{time};
    ScriptedTransport* sti = nullptr;
    ScriptedTransport* scsi = nullptr;
    std::unique_ptr<CScannerCorvid> scanner;
};

// The scanner object in front of a simulated HXD-118 that the test configures. The still-
// image transport never opens, so the object connects through the ASPI side. Both run on one
// manual clock: time passes only while the tool waits (or as the configured command latency),
// so paper waits and time-outs take simulated seconds and no real ones.
class ScannerOnSimulator : public ::testing::Test {
protected:
    void Start(const std::string& configJson = "{}") {
        const auto configFile = folder_.Path() / "config.json";
        std::ofstream(configFile) << configJson;
        SimOptions options;
        options.resetDelay = std::chrono::milliseconds(5);
        options.clock = clock_;
        sim_ = std::make_unique<CSimScanner>(folder_.Path() / "state", configFile, options);
        auto stillImage = std::make_unique<ScriptedTransport>();
        stillImage->SetOpenResult(false);
        scanner_ = std::make_unique<CScannerCorvid>(
            std::move(stillImage), std::make_unique<SimCommandObject>(*sim_, "ASPI HXD-118"));
        scanner_->SetWaitClock(waitClock_);
        scanner_->SetDeviceNames({"STI\\NORVEL HXD-118 USB"});
        ASSERT_TRUE(scanner_->Open(0u));
    }

    // Another unit: nothing of the previous simulated scanner's state is kept.
    void StartFresh(const std::string& configJson) {
        scanner_.reset();
        sim_.reset();
        std::filesystem::remove_all(folder_.Path() / "state");
        Start(configJson);
    }

    CScannerCorvid& Scanner() { return *scanner_; }

    TestPaths::ScopedTempDir folder_;
    std::shared_ptr<CSimManualClock> clock_ = std::make_shared<CSimManualClock>();
    CSimWaitClock waitClock_{clock_};
    std::unique_ptr<CSimScanner> sim_;
    std::unique_ptr<CScannerCorvid> scanner_;
};

}  // namespace scanner_test
