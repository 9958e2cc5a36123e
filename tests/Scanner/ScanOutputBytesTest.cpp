// The files a scan produces, byte for byte: every sheet scan, duplex scan and raw dump of a
// seeded simulated unit is written and hashed, and the hashes must stay what they are. A
// change to how pages are assembled, cut or stored may make the tool faster or smaller, but
// never change one byte of what the user gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Scanner/adjust/CRawAcquisition.h"
#include "ScannerFixture.h"
#include "base/CMemoryProfileStore.h"
#include "scan/BitmapFile.h"

namespace {

using scanner_test::ScannerOnSimulator;

// FNV-1a over the file's bytes, as 16 hex digits.
std::string FileHash(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    }
    std::ostringstream text;
    text << std::hex << std::setw(16) << std::setfill('0') << hash << ':' << std::dec
         << bytes.size();
    return text.str();
}

enum class Call { Sheet, DuplexSheet, Raw };

struct Case {
    const char* name;
    const char* config;
    Call call;
    int dpi;
    int samples;
    bool duplex;
    bool sensorCorrection;
    int width;   // sheet scans: requested width (0: the maximum)
    int length;  // sheet scans: lines (0: the whole sheet); raw: the profile's scan length
    std::vector<std::string> hashes;  // of the files, in the order they are written
};

class ScanOutputBytes : public ScannerOnSimulator {
protected:
    std::vector<std::string> Run(const Case& c) {
        Start(c.config);
        if (HasFatalFailure()) {
            return {};
        }
        CScannerCorvid& s = Scanner();
        s.dataOrder = 16;
        s.duplex = c.duplex ? 1 : 0;
        s.samplesPerPixel = static_cast<std::uint16_t>(c.samples);
        s.SetResolution(static_cast<std::uint16_t>(c.dpi));
        scanner_test::SetFixedLight(s, 120, 10, c.samples == 3 ? 1800 : 900);
        s.SendAdjustmentData();
        sim_->SetPaperOnTray(true);

        const auto out = folder_.Path() / c.name;
        std::filesystem::create_directories(out);
        std::vector<std::filesystem::path> files;
        auto save = [&](const CImage& image, const char* name) {
            std::string error;
            ASSERT_TRUE(imagefiles::SaveImageAsBitmap(image, out / name, &error)) << error;
            files.push_back(out / name);
        };
        CRawAcquisition& acquisition = s.Acquisition();
        if (c.call == Call::Sheet) {
            const int width = c.width > 0 ? c.width : s.MaxWidth();
            const auto image = acquisition.ScanSheet(0, 0, width, c.length, c.dpi, c.dpi,
                                                     c.length == 0, c.sensorCorrection, c.samples);
            save(*image, "sheet.bmp");
        } else if (c.call == Call::DuplexSheet) {
            CImage front;
            CImage back;
            acquisition.ScanDuplexSheet(front, back, c.sensorCorrection, c.samples);
            save(front, "front.bmp");
            if (c.sensorCorrection) {
                save(back, "back.bmp");
            }
        } else {
            CMemoryProfileStore profile;
            profile.SetInt("Scanner", "Scan Length", c.length);
            profile.SetInt("Scanner", "GetRawImage", 1);
            const auto temp = out / "temp";
            const auto work = out / "work";
            std::filesystem::create_directories(temp);
            std::filesystem::create_directories(work);
            acquisition.SetProfileStore(&profile);
            acquisition.SetTempFolder(temp);
            acquisition.SetWorkingFolder(work);
            files = acquisition.RawDump(out / "raw.tif");
            acquisition.SetProfileStore(nullptr);
        }
        std::vector<std::string> hashes;
        for (const auto& file : files) {
            hashes.push_back(FileHash(file));
        }
        return hashes;
    }
};

// Seeded units with a planted sensor distance each way; the chart's top edge is off by a
// few millimetres so that a cut in the wrong place shows. Their lamps do not age: each scan
// adds to the total count, and a lamp that dims with it would change the light the pages are
// made of, which is the simulator's business and not what the hashes hold.
constexpr const char* kBackLate =
    R"({"unitSeed": 11, "sensorPositionCorrection": 2540, "imaging": {"chart": {"topErrorMm": 3.0},
        "front": {"ledWearPer100k": [0, 0, 0]}, "back": {"ledWearPer100k": [0, 0, 0]}}})";
constexpr const char* kBackEarly =
    R"({"unitSeed": 12, "sensorPositionCorrection": -1693, "imaging": {"chart": {"topErrorMm": 2.0},
        "front": {"ledWearPer100k": [0, 0, 0]}, "back": {"ledWearPer100k": [0, 0, 0]}}})";
constexpr const char* kType2 =
    R"({"unitSeed": 13, "sensorType": 2, "sensorPositionCorrection": 847, "imaging":
        {"front": {"ledWearPer100k": [0, 0, 0]}, "back": {"ledWearPer100k": [0, 0, 0]}}})";

}  // namespace

TEST_F(ScanOutputBytes, EveryScanPathWritesTheSameBytesAsBefore) {
    // clang-format off
    const std::vector<Case> cases = {
        {"gray300-simplex-whole", kBackLate, Call::Sheet, 300, 1, false, false, 0, 0,
         {"26498c277b32533c:9157654"}},
        {"colour300-simplex-part", kBackLate, Call::Sheet, 300, 3, false, false, 1000, 500,
         {"4563ba1168bc172a:1500054"}},
        {"gray600-simplex-part", kBackEarly, Call::Sheet, 600, 1, false, false, 2000, 300,
         {"8549e524c9764bbd:601078"}},
        {"gray300-simplex-corrected", kBackEarly, Call::Sheet, 300, 1, false, true, 0, 400,
         {"b26c2d64eb578b33:945318"}},
        {"gray300-duplex-front-corrected", kBackLate, Call::Sheet, 300, 1, true, true, 2000, 0,
         {"cfed63116e81b1ad:7117078"}},
        {"colour300-duplex-front-corrected", kBackEarly, Call::Sheet, 300, 3, true, true, 0, 600,
         {"8e5e6f77748e5c28:4363974"}},
        {"colour300-duplex-uncorrected", kType2, Call::Sheet, 300, 3, true, false, 1500, 300,
         {"86d31a6d5e625811:1350054"}},
        {"gray300-both-late", kBackLate, Call::DuplexSheet, 300, 1, true, true, 0, 0,
         {"754c6ca192ce8e1c:11710438", "99fe346016811759:11710438"}},
        {"gray300-both-early", kBackEarly, Call::DuplexSheet, 300, 1, true, true, 0, 0,
         {"ea062bb1f4bcbfce:11710438", "1b34abe3c2520239:11710438"}},
        {"colour300-both-early", kBackEarly, Call::DuplexSheet, 300, 3, true, true, 0, 0,
         {"8c97c5aee108153e:35128134", "d9dae592ccc4aa7e:35128134"}},
        {"colour300-both-uncorrected", kType2, Call::DuplexSheet, 300, 3, true, false, 0, 0,
         {"b1d39f4bd3aa44d4:70761654"}},
        {"gray600-both-type2", kType2, Call::DuplexSheet, 600, 1, true, true, 0, 0,
         {"7152f7ea8bff026d:46838518", "666f92baf4414464:46838518"}},
        {"raw300-duplex", kBackLate, Call::Raw, 300, 1, true, false, 0, 40,
         {"518a2917c9710e22:449536", "518a2917c9710e22:449536",
          "723989c6ea215beb:225718", "723989c6ea215beb:225718"}},
        {"raw600-simplex", kBackEarly, Call::Raw, 600, 1, false, false, 0, 25,
         {"9390af30638ffa0a:281056", "9390af30638ffa0a:281056",
          "2ee5ccae3e1a1501:141478", "2ee5ccae3e1a1501:141478"}},
        {"raw300-colour-duplex", kType2, Call::Raw, 300, 3, true, false, 0, 30,
         {"a98861caa6d2263f:505696", "a98861caa6d2263f:505696",
          "014641a4b29cbd91:252774", "014641a4b29cbd91:252774"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> hashes = Run(c);
        ASSERT_FALSE(HasFatalFailure());
        std::string printed;
        for (const auto& hash : hashes) {
            printed += " \"" + hash + "\",";
        }
        EXPECT_EQ(hashes, c.hashes) << "now:" << printed;
    }
}
