/*
 * Opens each service window against a simulated scanner described by kScanner and operates it as a
 * technician would. It then checks both the fields shown and what reached the scanner's memory,
 * counters, serial number or the profile. Each slot builds its own SimulatedTool, so scanner state
 * and profile entries do not carry over between tests. The user level given to the tool decides
 * which controls a window offers, as the counter tests show. Screenshots are saved once a window
 * shows its data.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>

#include "service/qt/CADConDlg.h"
#include "service/qt/CCheckDeviceDlg.h"
#include "service/qt/CCountersDlg.h"
#include "service/qt/CDumpDialog.h"
#include "service/qt/CDumpSaveDlg.h"
#include "service/qt/CHardwareDlg.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

namespace {
// The value 1200 under "4" is what the total count box shows. There are two components, and two
// error-log entries of which the second has no time. There are sixteen A/D channel values, of
// which the first (16) and the last (255) are checked as 10h and FFh.
constexpr const char* kScanner = R"({"serial": "SER-0123456789", "counters": {"4": 1200, "28": 5},
    "components": [{"name": "MAIN", "version": "1.20"}, {"name": "FPGA", "version": "2.03"}],
    "errorLog": [{"time": "2016-07-05 09:03:41", "code": "E020"}, {"code": "J001"}],
    "adChannels": [16, 17, 0, 0, 127, 60, 82, 145, 16, 32, 48, 64, 80, 96, 112, 255]})";
}  // namespace

class ServiceWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void counterSetWritesOnlyTheTotalCount();
    void counterShowsTheSecondCounterRowsOnlyToTheAdministrator();
    void hardwareReadsWritesAndRefusesBadHex();
    void memoryDumpShowsTheListing();
    void restoreSavesTheRangeToTheChosenFile();
    void adMonitorShowsAveragesAndSwitchesDfdOffOnClose();
    void checkDeviceListsComponentsAndErrorLog();
};

void ServiceWindowsTest::counterSetWritesOnlyTheTotalCount() {
    SimulatedTool tool(kScanner);
    // A copy of the service data page taken before the change, compared byte by byte afterwards.
    const CServiceData before = tool.Page();
    CCountersDlg window(tool.context);
    window.show();
    QCOMPARE(window.TotalCountBox()->value(), 1200);
    widget_test::SaveScreenshot(&window, "counter");

    window.TotalCountBox()->setValue(98765);
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Set(&R)"), Qt::LeftButton);

    const CServiceData after = tool.Page();
    QCOMPARE(after.TotalCount(), 98765u);
    // Bytes 4 to 7 change with the new total and are skipped; every other byte must match, so Set
    // writes nothing beyond the total count.
    for (std::size_t i = 0; i < CServiceData::kSize; ++i) {
        if (i < 4 || i > 7) QCOMPARE(after.GetByte(i), before.GetByte(i));
    }
}

void ServiceWindowsTest::counterShowsTheSecondCounterRowsOnlyToTheAdministrator() {
    SimulatedTool service(kScanner, UserLevel::Factory);
    CCountersDlg below(service.context);
    below.show();
    // At factory level only Close and Set(&R) are offered, and the second counter's label stays
    // hidden.
    QCOMPARE(widget_test::VisibleButtonTexts(&below), (QStringList{"&Close", "Set(&R)"}));
    QVERIFY(!below.findChild<QLabel*>("secondCounterLabel")->isVisible());

    // A separate tool with its own scanner state, at administrator level, for the window that
    // shows the second counter.
    SimulatedTool admin(kScanner, UserLevel::Administrator);
    CCountersDlg window(admin.context);
    window.show();
    QVERIFY(window.SecondCounterBox()->isVisible());
    // The box opens empty rather than filled from the scanner, so a value must be typed before
    // Set.
    QVERIFY(window.SecondCounterBox()->text().isEmpty());
    auto* label = window.findChild<QLabel*>("secondCounterLabel");
    QVERIFY(label != nullptr && label->isVisible());
    QCOMPARE(label->buddy(), static_cast<QWidget*>(window.SecondCounterBox()));
    QVERIFY(!label->text().isEmpty());
    widget_test::SaveScreenshot(&window, "counter_administrator");
    window.SecondCounterBox()->setText("77");
    // The second counter's button has a key of its own, so the key presses it instead of
    // only moving the focus between two buttons that share one.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
    // A key press shows the button going down before it clicks.
    QTRY_COMPARE(admin.Page().SecondCounter(), 77u);
    // The total count stays 1200, so Alt+W wrote only the second counter.
    QCOMPARE(admin.Page().TotalCount(), 1200u);
}

void ServiceWindowsTest::hardwareReadsWritesAndRefusesBadHex() {
    widget_test::MessageRecorder messages;
    SimulatedTool tool(kScanner, UserLevel::Factory);
    // The profile supplies the address that the word row (row 1) shows on opening.
    tool.profile.SetString("Hardware", "Address WORD(1)", "20000010");
    CHardwareDlg window(tool.context);
    window.show();
    const auto& word = window.RowAt(1);
    QCOMPARE(word.address->text(), QString("20000010"));
    word.value->setText("1FF");
    QTest::mouseClick(word.write, Qt::LeftButton);
    word.value->clear();
    QTest::mouseClick(word.read, Qt::LeftButton);
    // The value is read back padded to four hex digits: 1FF becomes 01FF.
    QCOMPARE(word.value->text(), QString("01FF"));
    QVERIFY(messages.texts.isEmpty());

    const auto& byte = window.RowAt(0);
    // The 0x prefix, which the memory dump window accepts, is refused here with exactly one
    // warning.
    byte.address->setText("0x20000010");
    QTest::mouseClick(byte.read, Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{"Invalid param"});
    QCOMPARE(messages.icons, QList<UiMessages::Icon>{UiMessages::Icon::Warning});
    byte.address->setText("20000011");
    QTest::mouseClick(byte.read, Qt::LeftButton);
    // The FF expected at 20000011 matches the low half of the 01FF written to 20000010.
    QCOMPARE(byte.value->text(), QString("FF"));
    widget_test::SaveScreenshot(&window, "hardware");

    window.RowAt(5).address->setText("20000020");
    // accept() stores each row's address in the profile. Row 5 is saved as DWORD(1), and row 0 as
    // BYTE(0) with the last address typed into it.
    window.accept();
    QCOMPARE(tool.profile.GetString("Hardware", "Address DWORD(1)", ""), std::string("20000020"));
    QCOMPARE(tool.profile.GetString("Hardware", "Address BYTE(0)", ""), std::string("20000011"));
}

void ServiceWindowsTest::memoryDumpShowsTheListing() {
    SimulatedTool tool(kScanner, UserLevel::Factory);
    // Twenty bytes, A0 to B3, from 0x20000000; the rest of the 256-byte listing reads 00.
    for (std::uint32_t i = 0; i < 20; ++i) {
        tool.scanner->WriteMemoryByte(0x20000000 + i, static_cast<Byte>(0xA0 + i));
    }
    tool.profile.SetString("DumpDialog", "Start Address", "20000000h");
    CDumpDialog window(tool.context);
    window.show();
    const QString listing = window.ListingField()->toPlainText();
    QVERIFY(
        listing.startsWith("A0 A1 A2 A3 A4 A5 A6 A7-A8 A9 AA AB AC AD AE AF\n"
                           "B0 B1 B2 B3 00 00 00 00-"));
    QCOMPARE(listing.count('\n'), 16);  // 256 bytes
    widget_test::SaveScreenshot(&window, "memory_dump");

    // Enter in the window loads.
    window.AddressField()->setText("0x20000010");
    // Offset 0x10 is the 17th byte written, so the listing now starts at B0.
    QTest::keyClick(window.AddressField(), Qt::Key_Return);
    QVERIFY(window.ListingField()->toPlainText().startsWith("B0 B1 B2 B3 00"));

    // A prefix with no digits loads nothing and leaves the listing empty.
    window.AddressField()->setText("0x");
    window.Load();
    QVERIFY(window.ListingField()->toPlainText().isEmpty());
}

void ServiceWindowsTest::restoreSavesTheRangeToTheChosenFile() {
    SimulatedTool tool(kScanner, UserLevel::Factory);
    // Byte i holds i mod 256, so byte 299 holds 43.
    for (std::uint32_t i = 0; i < 300; ++i) {
        tool.scanner->WriteMemoryByte(0x20000000 + i, static_cast<Byte>(i));
    }
    tool.profile.SetString("Restore", "InitalDir", tool.Folder().string() + "/");
    CDumpSaveDlg window(tool.context);
    window.show();
    // Start and end are entered in reverse order. The window orders them, naming the file
    // 20000000_2000012C and storing 20000000 as the start.
    window.StartField()->setText("2000012C");
    window.EndField()->setText("20000000");
    widget_test::SaveScreenshot(&window, "restore");
    QString proposed;
    // Records the path the window proposes and returns it as the chosen file, so no file dialog
    // opens.
    window.SetFileChooser([&](QWidget*, const QString& path) {
        proposed = path;
        return path;
    });
    QTest::mouseClick(widget_test::ButtonWithText(&window, "&Save"), Qt::LeftButton);

    QCOMPARE(proposed, QString::fromStdString((tool.Folder() / "20000000_2000012C.dat").string()));
    std::ifstream file(proposed.toStdString(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // 0x12C is 300 and exactly 300 bytes are written, so the end address itself is not included;
    // the last byte is 299 mod 256 = 43.
    QCOMPARE(bytes.size(), std::size_t{300});
    QCOMPARE(static_cast<Byte>(bytes[299]), Byte{43});
    QCOMPARE(tool.profile.GetString("Restore", "StartAddress", ""), std::string("20000000"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void ServiceWindowsTest::adMonitorShowsAveragesAndSwitchesDfdOffOnClose() {
    SimulatedTool tool(kScanner, UserLevel::Factory);
    {
        CADConDlg window(tool.context);
        window.show();
        // One tick reads the channels at once instead of waiting for the window's timer.
        window.Tick();
        QCOMPARE(window.ChannelField(0)->text(), QString("10h"));
        QCOMPARE(window.ChannelField(15)->text(), QString("FFh"));
        QTest::mouseClick(window.DfdButton(), Qt::LeftButton);
        QVERIFY(window.DfdButton()->isChecked());
        window.AverageField()->setValue(4);
        widget_test::SaveScreenshot(&window, "ad_converter_monitor");
        // Cleared last, so the log holds only what the window sends while it is being destroyed.
        tool.simulator->ClearCommandLog();
    }
    int offCommands = 0;
    for (const auto& entry : tool.simulator->CommandLog()) {
        // Counts commands with these header bytes and a zero first data byte; exactly one of them
        // must come from closing the window.
        if (entry.cdb[0] == 0xFF && entry.cdb[2] == 0xC9 && entry.dataOut.at(0) == 0) ++offCommands;
    }
    QCOMPARE(offCommands, 1);
    // The average of 4 set in the window outlives it in the profile.
    QCOMPARE(tool.profile.GetInt("AD Converter Monitor", "Chata Count", 0), 4);
}

void ServiceWindowsTest::checkDeviceListsComponentsAndErrorLog() {
    SimulatedTool tool(kScanner);
    std::vector<std::string> log;
    // Captures every line the window logs; four lines are expected from opening it.
    tool.context.log = [&](const std::string& line) { log.push_back(line); };
    CCheckDeviceDlg window(tool.context);
    window.show();
    QCOMPARE(window.DeviceList()->topLevelItemCount(), 2);
    QCOMPARE(window.DeviceList()->topLevelItem(1)->text(0), QString("FPGA"));
    QCOMPARE(window.DeviceList()->topLevelItem(1)->text(1), QString("2.03"));
    QCOMPARE(log.size(), std::size_t{4});
    QCOMPARE(window.SerialField()->text(), QString("SER-0123456789"));
    // The error list stays empty until Update reads it.
    QCOMPARE(window.ErrorList()->topLevelItemCount(), 0);

    QTest::mouseClick(widget_test::ButtonWithText(&window, "&Update"), Qt::LeftButton);
    QCOMPARE(window.ErrorList()->topLevelItemCount(), 2);
    QCOMPARE(window.ErrorList()->topLevelItem(0)->text(0), QString("E020"));
    // The second kScanner entry has no time and is listed as No Time.
    QCOMPARE(window.ErrorList()->topLevelItem(1)->text(1), QString("No Time"));
    QTest::qWait(20);
    widget_test::SaveScreenshot(&window, "check_device");

    // Enter in the serial number box neither sets the number nor closes the window.
    window.SerialField()->setText("NEW-SERIAL-NUMBER-19");
    window.SerialField()->setFocus();
    // Return in the serial box must neither write the number to the scanner nor close the window.
    QTest::keyClick(window.SerialField(), Qt::Key_Return);
    QVERIFY(window.isVisible());
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("SER-0123456789"));
    QTest::mouseClick(widget_test::ButtonWithText(&window, "&Set"), Qt::LeftButton);
    // After Set the field keeps 15 characters: NEW-SERIAL-NUMBER-19 is cut to NEW-SERIAL-NUMB.
    QCOMPARE(window.SerialField()->text(), QString("NEW-SERIAL-NUMB"));
}

QTEST_MAIN(ServiceWindowsTest)
#include "ServiceWindowsTest.moc"
