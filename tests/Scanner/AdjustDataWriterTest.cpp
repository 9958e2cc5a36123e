/*
 * Tests the adjustment data writer against a fresh simulated unit. A write logs and posts its
 * steps in order and leaves the flash holding the file, and a file that cannot be read ends with
 * its error text and no flash write. The fixture collects every scanner log line. Its helpers make
 * patterned files, filter the log and the progress queue down to the writer's own steps, and
 * capture the text of a write's command error. kNoWaits sets both of the writer's waits to zero so
 * the tests do not pause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Scanner/CAddressData.h"
#include "Scanner/adjust/CAdjustDataWriter.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "device/CCmdError.h"

namespace scanner_test {
namespace {

constexpr CAdjustDataWriter::Waits kNoWaits{std::chrono::milliseconds(0),
                                            std::chrono::milliseconds(0)};

class AdjustDataWriterOnSimulator : public ScannerOnSimulator {
protected:
    void SetUp() override {
        StartFresh(UnitConfig(1).dump());
        Scanner().SetLogWriter([this](const std::string& line) { log_.push_back(line); });
    }

    static std::vector<std::uint8_t> Pattern(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The value is truncated to a byte: 1, 14, 27, … up to index 19 (248), then index 20
            // wraps to 5. Nearby bytes differ, so a shifted or misplaced byte fails the compare.
            bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
        }
        return bytes;
    }

    std::filesystem::path WriteFile(const char* name, std::size_t size) {
        const auto path = folder_.Path() / name;
        const auto bytes = Pattern(size);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(size));
        return path;
    }

    // The writer's own log lines, without the flash access's progress lines between them.
    std::vector<std::string> WriterLog() const {
        std::vector<std::string> lines;
        for (const std::string& line : log_) {
            // Writer lines end in CRLF, and lines without it are dropped.
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::vector<std::string> Progress() {
        std::vector<std::string> texts;
        // The loop drains the queue until Get yields nothing. It keeps only text messages whose
        // text starts with neither per-chunk prefix, so headings such as "Write Flash ..." remain.
        while (auto message = Scanner().ProgressQueue().Get(false)) {
            if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
                if (text->Text().rfind("Write Flash :", 0) != 0 &&
                    text->Text().rfind("Read Flash :", 0) != 0) {
                    texts.push_back(text->Text());
                }
            }
        }
        return texts;
    }

    // Returns the CCmdError text, or an empty string when Write returns; other exception types
    // propagate to the test.
    std::string ErrorOf(const std::filesystem::path& file) {
        try {
            CAdjustDataWriter(Scanner(), kNoWaits).Write(file);
        } catch (const CCmdError& error) {
            return error.Text();
        }
        return "";
    }

    std::vector<std::string> log_;
};

TEST_F(AdjustDataWriterOnSimulator, LogsAndPostsEveryStepInOrder) {
    ASSERT_FALSE(Scanner().IsBootMode());
    const auto file = WriteFile("adjust.dat", 3000);
    // Write returns the number of bytes it wrote, here the whole 3000-byte file.
    EXPECT_EQ(CAdjustDataWriter(Scanner(), kNoWaits).Write(file), 3000u);
    const std::vector<std::string> expectedLog = {
        "CScanner::WriteAdjustDataToScanner Start\r\n",
        "change boot mode\r\n",
        "change boot mode OK\r\n",
        "touch scanner OK\r\n",
        "AdjDataFile read OK\r\n",
        "make AdjData OK\r\n",
        "read AdjDataFile OK\r\n",
        "write flash OK\r\n",
        "read flash OK\r\n",
        "CScanner::WriteAdjustDataToScanner End\r\n",
    };
    EXPECT_EQ(WriterLog(), expectedLog);
    const std::vector<std::string> expectedProgress = {"Change Boot Mode...", "Touch Scanner...",
                                                       "Write Flash ...", "Read Flash ...",
                                                       "Compare data..."};
    EXPECT_EQ(Progress(), expectedProgress);

    // Reads the 3000 bytes at the writer's area start back from the flash and compares them with
    // the pattern the file was made from.
    CAddressData area(CAdjustDataWriter::kAreaStart, nullptr, 3000);
    Scanner().ReadFlash(area);
    EXPECT_EQ(std::vector<std::uint8_t>(area.Data(), area.Data() + 3000), Pattern(3000));

    // Already in its boot program, the scanner is only touched before the write.
    Scanner().Close();
    // The reopened scanner must come up in its boot program for the rest of the test to mean
    // anything.
    ASSERT_TRUE(Scanner().Open(0u));
    ASSERT_TRUE(Scanner().IsBootMode());
    log_.clear();
    CAdjustDataWriter(Scanner(), kNoWaits).Write(file);
    // With no boot-mode switch, the touch step is the second writer line, right after the start
    // line.
    EXPECT_EQ(WriterLog().at(1), "touch scanner OK\r\n");
    EXPECT_EQ(Progress().at(0), "Touch Scanner...");
}

TEST_F(AdjustDataWriterOnSimulator, FilesThatCannotBeWrittenGiveTheirTexts) {
    // Creates a zero-length file for the last case.
    std::ofstream(folder_.Path() / "empty.dat").close();
    struct Case {
        std::filesystem::path file;
        const char* error;
    };
    const Case cases[] = {
        {folder_.Path() / "missing.dat", "No such file or directory"},
        // A folder is refused as its open would be, not read as a file of endless length.
        {folder_.Path(), "Is a directory"},
        {folder_.Path() / "empty.dat", "no memory"},
    };
    for (const Case& c : cases) {
        // The log is cleared per case, so the counts below describe only this case's run.
        log_.clear();
        EXPECT_EQ(ErrorOf(c.file), c.error) << c.file;
        // Nothing reaches the flash, and the run does not claim to have ended.
        const auto lines = WriterLog();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "write flash OK\r\n"), 0) << c.file;
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "CScanner::WriteAdjustDataToScanner End\r\n"), 0)
            << c.file;
    }
}

}  // namespace
}  // namespace scanner_test
