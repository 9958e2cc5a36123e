// The About window's support bundle: the bundle of the connected scanner, written where the
// user says, with a clear word on what went in and what went wrong.
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/qt/CAboutDlg.h"
#include "support/ExternalTool.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::MessageRecorder;
using widget_test::SimulatedTool;

namespace {

// Written into the profile by initTestCase; the bundle's copy of the profile must not contain it.
constexpr const char* kSecretKey = "EGRET-4711-SECRET";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class SupportBundleWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savesTheBundleOfTheConnectedScanner();
    void aTargetThatCannotBeWrittenIsReportedAndLeavesNothing();
    void cancellingTheFileDialogDoesNothing();
    void withoutAScannerThereIsNoOffer();

private:
    // The user's folders: profile, log and state all in the test's own folder.
    TestPaths::ScopedTempDir home_;
};

// Runs once before all tests. It lays out the profile, log and temp folders and points
// XDG_CONFIG_HOME, XDG_STATE_HOME and TMPDIR at them, so the bundle collects these files.
void SupportBundleWindowTest::initTestCase() {
    const auto config = home_.Path() / "config";
    std::filesystem::create_directories(config / "Norvel" / "Corvid-ServiceTool");
    std::ofstream(config / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini")
        << "[General]\nKey=" << kSecretKey << "\nWRITELOG=1\n";
    std::filesystem::create_directories(home_.Path() / "tmp");
    std::ofstream(home_.Path() / "tmp" / "CorvidTool.log") << "a line of the log\r\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_.Path() / "state").c_str(), 1);
    ::setenv("TMPDIR", (home_.Path() / "tmp").c_str(), 1);
}

void SupportBundleWindowTest::savesTheBundleOfTheConnectedScanner() {
    SimulatedTool tool(R"({"serial": "ABOUT-0001"})");
    QVERIFY(tool.connected);
    MessageRecorder messages;
    CAboutDlg about(tool.context);
    const auto target = tool.Folder() / "case.tar.gz";
    QString proposed;
    // Records the name the window offers and answers with target, so the bundle is written there.
    about.SetFileNameChooser([&](QWidget*, const QString& offered) {
        proposed = offered;
        return QString::fromStdString(target.string());
    });
    about.show();
    QVERIFY(about.SupportBundleButton() != nullptr);
    QVERIFY(about.SupportBundleButton()->isVisible());
    QCOMPARE(about.SupportBundleButton()->text(), QString("Save &Support Bundle..."));
    widget_test::SaveScreenshot(&about, "about_support_bundle");

    QTest::mouseClick(about.SupportBundleButton(), Qt::LeftButton);
    QVERIFY2(proposed.endsWith(".tar.gz") && proposed.contains("hxd118-support-"),
             qPrintable(proposed));
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(messages.icons[0], UiMessages::Icon::Information);
    QVERIFY2(messages.texts[0].contains(QString::fromStdString(target.string())),
             qPrintable(messages.texts[0]));
    // No trace was recorded in these folders: said, not hidden.
    QVERIFY2(messages.texts[0].contains("last-trace.jsonl"), qPrintable(messages.texts[0]));
    QVERIFY2(!messages.texts[0].contains("identification.json"), qPrintable(messages.texts[0]));

    const auto unpacked = tool.Folder() / "unpacked";
    std::filesystem::create_directories(unpacked);
    // The bundle is a gzip tar. It unpacks into a folder named after the file without .tar.gz,
    // here case.
    const auto tar = ExternalTool::Run("tar", {"-xzf", target.string(), "-C", unpacked.string()});
    QVERIFY2(tar.exitCode == 0, tar.output.c_str());
    const auto folder = unpacked / "case";
    const auto index = nlohmann::json::parse(Contents(folder / "index.json"));
    QCOMPARE(QString::fromStdString(index["program"]), QString("hxd118tool"));
    QVERIFY(Contents(folder / "identification.json").find("ABOUT-0001") != std::string::npos);
    // The flash image must be 0x80000 bytes, that is 524288.
    QCOMPARE(Contents(folder / "adjustment-flash.bin").size(), std::size_t(0x80000));
    QCOMPARE(Contents(folder / "CorvidTool.log"), std::string("a line of the log\r\n"));
    const std::string profile = Contents(folder / "HXD118 Tool.ini");
    // The profile goes into the bundle with the key value replaced by (removed).
    QVERIFY2(profile.find(kSecretKey) == std::string::npos, profile.c_str());
    QVERIFY2(profile.find("Key=(removed)") != std::string::npos, profile.c_str());
}

void SupportBundleWindowTest::aTargetThatCannotBeWrittenIsReportedAndLeavesNothing() {
    SimulatedTool tool;
    MessageRecorder messages;
    CAboutDlg about(tool.context);
    const auto folder = tool.Folder() / "out";
    std::filesystem::create_directories(folder);
    // A folder is no file to write the bundle to.
    about.SetFileNameChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(folder.string()); });
    // Called directly, as the window is never shown.
    about.SaveSupportBundle();
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(messages.icons[0], UiMessages::Icon::Critical);
    QVERIFY2(messages.texts[0].startsWith("The support bundle could not be saved.\n"),
             qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(QString::fromStdString(folder.string())),
             qPrintable(messages.texts[0]));
    // A failed save leaves nothing behind in the chosen folder.
    QVERIFY(std::filesystem::is_empty(folder));
}

void SupportBundleWindowTest::cancellingTheFileDialogDoesNothing() {
    SimulatedTool tool;
    MessageRecorder messages;
    CAboutDlg about(tool.context);
    // An empty name ends the save: no file and no message.
    about.SetFileNameChooser([](QWidget*, const QString&) { return QString(); });
    about.SaveSupportBundle();
    QVERIFY(messages.texts.isEmpty());
}

void SupportBundleWindowTest::withoutAScannerThereIsNoOffer() {
    // Built without a context, the window has no scanner and creates no bundle button.
    CAboutDlg about;
    QVERIFY(about.SupportBundleButton() == nullptr);
}

QTEST_MAIN(SupportBundleWindowTest)
#include "SupportBundleWindowTest.moc"
