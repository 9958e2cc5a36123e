// The factory result file as a spreadsheet or a script reads it back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/DesktopFolder.h"
#include "qa/CFactoryResultFile.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

// Reads in binary mode so the \r\n line ends come back byte for byte for the exact comparison
// below.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FactoryResultFileTest, TwoScannersInARowReadBackWithPythonsCsv) {
    TestPaths::ScopedTempDir folder;
    // The path lies inside the temporary folder under the class's fixed file name, so nothing
    // outside the test is touched.
    const CFactoryResultFile file(folder.Path() / CFactoryResultFile::kFileName);
    CFactoryResults first;
    first.registration = 0.762f;
    first.analogOn = 120;
    first.analogOff = 18;
    // tm_year counts from 1900 and tm_mon from zero, so 11 is the twelfth month; the fields left
    // at zero give the first record's minutes and seconds.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 13;
    time.tm_hour = 18;
    // The first Append also writes the header; the expected text puts \r\n before each line rather
    // than after it, so the file starts with a blank line and ends with no line end.
    ASSERT_TRUE(file.Append(CFactoryResultFile::Record(&time, "Serial No : B1234567", first)));
    // The same tm is reused with only the minute changed, so the second record is four minutes
    // later.
    time.tm_min = 4;
    // An empty serial and default results give an empty second column and zeros in the fixed
    // decimal counts: one place for registration, three for each analog value.
    ASSERT_TRUE(file.Append(CFactoryResultFile::Record(&time, "", {})));

    const std::string text = ReadAll(file.Path());
    // Every line, the header included, ends in a comma, which a CSV reader sees as one more, empty
    // column.
    EXPECT_EQ(text,
              "\r\nTime,Serial number,Registration adjustment value (mm),Analog value (On),"
              "Analog value (Off),"
              "\r\n2026/12/13 18:00:00,Serial No : B1234567,0.8,120.000,18.000,"
              "\r\n2026/12/13 18:04:00,,0.0,0.000,0.000,");

    // The byte-for-byte check above has already run; only the read-back through Python's csv
    // module needs the interpreter, so its absence skips the rest rather than failing.
    if (!ExternalTool::Available("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The script checks the raw framing first, then reads with newline='' so csv handles the \r\n
    // itself; it drops the empty row from the leading line end and expects the trailing comma as a
    // sixth, empty field.
    const auto read = ExternalTool::RunPython(
        "import csv, sys\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "assert raw.startswith(b'\\r\\n') and not raw.endswith(b'\\n'), raw[-4:]\n"
        "lines = raw.split(b'\\r\\n')[1:]\n"
        "assert all(line.endswith(b',') for line in lines), lines\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
        "rows = [r for r in rows if r]\n"
        "assert len(rows) == 3, rows\n"
        "assert rows[0][:5] == ['Time', 'Serial number', 'Registration adjustment value (mm)',"
        " 'Analog value (On)', 'Analog value (Off)'], rows[0]\n"
        "assert rows[1] == ['2026/12/13 18:00:00', 'Serial No : B1234567', '0.8', '120.000',"
        " '18.000', ''], rows[1]\n"
        "assert rows[2][1] == '' and rows[2][2] == '0.0', rows[2]\n"
        "print('ok')\n",
        {file.Path().string()});
    // A failed assert makes Python exit non-zero with the assert's value in its output, which the
    // streamed message shows.
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, "ok\n");
}

TEST(FactoryResultFileTest, AFileThatCannotBeWrittenGetsNoLineAndSaysWhy) {
    TestPaths::ScopedTempDir folder;
    std::filesystem::create_directories(folder.Path() / "taken");
    // A folder stands where the file should be, so opening it for writing fails.
    const CFactoryResultFile file(folder.Path() / "taken");
    std::string error;
    // Append reports failure through its return value and fills the error text, which must name
    // the path.
    EXPECT_FALSE(file.Append("x,", &error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
}

TEST(DesktopFolderTest, UserDirsFileNamesTheFolder) {
    struct Case {
        const char* text;
        const char* folder;
    };
    // $HOME is expanded against the home passed as the second argument, alone or as a prefix; an
    // absolute path is taken as it is; a relative path, or text with no desktop entry, yields an
    // empty path.
    const Case cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/op/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/line/desk\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "/srv/line/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/op"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", ""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopFolderFromUserDirs(c.text, "/home/op"), std::filesystem::path(c.folder))
            << c.text;
    }
}

// The environment is the process's: each case sets what it needs and puts it back.
class ScopedVariable {
public:
    // Only a variable that was set is remembered, so the destructor can tell unset apart from set
    // to empty.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or removes the variable if there was none, so later tests see the
    // environment as it was.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Points at the caller's string, which must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DesktopFolderTest, FollowsTheUserDirsFileElseHomeDesktopAndMakesIt) {
    TestPaths::ScopedTempDir home;
    // HOME and XDG_CONFIG_HOME both point into the temporary folder, so the user's own user-dirs
    // file is never read.
    const ScopedVariable homeVariable("HOME", home.Path().string());
    const ScopedVariable config("XDG_CONFIG_HOME", (home.Path() / "config").string());
    // With no user-dirs file yet, the desktop is HOME/Desktop, and DesktopFolder creates it.
    EXPECT_EQ(DesktopFolder(), home.Path() / "Desktop");
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Desktop"));
    std::filesystem::create_directories(home.Path() / "config");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // DesktopFolder reads it.
    std::ofstream(home.Path() / "config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n";
    EXPECT_EQ(DesktopFolder(), home.Path() / "Arbeitsfläche");
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Arbeitsfläche"));
}

// The file is read only as the user's own bounded regular file: a FIFO there does not stall
// the factory result file, and a link or a huge file counts as no file.
TEST(DesktopFolderTest, AUserDirsFileThatIsNoOwnFileCountsAsNone) {
    TestPaths::ScopedTempDir home;
    const ScopedVariable homeVariable("HOME", home.Path().string());
    const ScopedVariable config("XDG_CONFIG_HOME", (home.Path() / "config").string());
    std::filesystem::create_directories(home.Path() / "config");
    const auto userDirs = home.Path() / "config" / "user-dirs.dirs";
    const auto elsewhere = home.Path() / "elsewhere.dirs";
    std::ofstream(elsewhere) << "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";
    // Each lambda plants one kind of file that is not the user's own at the user-dirs path: a
    // FIFO, a symbolic link, a hard link to the other file, and a regular file grown to 100u << 20
    // = 104,857,600 bytes.
    const std::vector<std::function<void()>> plant = {
        [&] { ASSERT_EQ(::mkfifo(userDirs.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink(elsewhere, userDirs); },
        [&] { std::filesystem::create_hard_link(elsewhere, userDirs); },
        [&] {
            std::ofstream(userDirs) << "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";
            std::filesystem::resize_file(userDirs, 100u << 20);
        },
    };
    for (std::size_t i = 0; i < plant.size(); ++i) {
        // Removing first clears the previous case; before the last case this also drops the hard
        // link, so its ofstream makes a new file instead of truncating elsewhere.dirs through the
        // link.
        std::filesystem::remove(userDirs);
        plant[i]();
        // An open that blocked on the FIFO would show up here as a call lasting more than a
        // second.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DesktopFolder(), home.Path() / "Desktop") << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << i;
    }
    // No case may follow the planted file to its Elsewhere entry, so that folder must never have
    // been created.
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Elsewhere"));
}

}  // namespace
