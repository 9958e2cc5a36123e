// hxd118tool as a whole, started as a process on the offscreen platform: unattended runs
// (HXD118_SCREENSHOT) end at every level, and a device it cannot use ends it with a message.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "device/CTraceLine.h"
#include "support/TestPaths.h"

namespace {

struct Run {
    int exitCode = -1;
    bool finished = false;
    QString err;
};

class Folder {
public:
    // A profile of its own (with the given lines in section General) and a simulator state
    // folder of its own.
    explicit Folder(const QString& general) {
        const auto profile =
            dir_.Path() / "config" / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini";
        std::filesystem::create_directories(profile.parent_path());
        std::ofstream(profile) << "[General]\n" << general.toStdString();
    }

    QString Path(const char* name) const {
        return QString::fromStdString((dir_.Path() / name).string());
    }

    Run Start(const QString& device, const QString& screenshot, const QStringList& arguments = {},
              const QStringList& extraEnvironment = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LANG", "C");
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        environment.insert("XDG_CONFIG_HOME", Path("config"));
        environment.insert("XDG_STATE_HOME", Path("state"));
        environment.insert("HOME", Path("home"));
        environment.remove("HXD118_DEVICE");
        if (!device.isEmpty()) environment.insert("HXD118_DEVICE", device);
        environment.remove("HXD118_SCREENSHOT");
        if (!screenshot.isEmpty()) environment.insert("HXD118_SCREENSHOT", screenshot);
        for (const QString& entry : extraEnvironment) {
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(HXD118_TOOL_PROGRAM, arguments);
        Run run;
        run.finished = tool.waitForStarted(10000) && tool.waitForFinished(60000);
        if (!run.finished) {
            tool.kill();  // the one process this test started
            tool.waitForFinished(5000);
        }
        run.exitCode = tool.exitCode();
        run.err = QString::fromLocal8Bit(tool.readAllStandardError());
        return run;
    }

private:
    TestPaths::ScopedTempDir dir_;
};

}  // namespace

class DesktopToolRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A key file beside the program would decide the level for every case.
        const std::filesystem::path program(HXD118_TOOL_PROGRAM);
        if (std::filesystem::exists(program.parent_path() / "hxd118tool.key")) {
            QSKIP("a key file lies beside the program");
        }
        if (std::filesystem::exists("/etc/hxd118tool/hxd118tool.key")) {
            QSKIP("the installation's key file /etc/hxd118tool/hxd118tool.key is there");
        }
    }

    void unattendedRunEndsAtEveryLevel_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("says");
        QTest::newRow("no key: the Password dialog") << "" << 0 << true << "";
        QTest::newRow("service") << "PLOVER" << 0 << true << "";
        // The picture is of the sensor monitor, which opens by itself over the main window.
        QTest::newRow("sensor monitor") << "DUNLINS" << 0 << true << "";
        QTest::newRow("administrator") << "EGRET" << 0 << true << "";
        // The checker wizard of the first scanner, and no wait for a second one.
        QTest::newRow("checker") << "BITTERN" << 0 << true << "";
        // No window, so no picture: the run says so and fails.
        // The factory window saves its picture and ends without sending anything.
        QTest::newRow("factory") << "WARBLER" << 0 << true << "";
    }

    void unattendedRunEndsAtEveryLevel() {
        QFETCH(QString, key);
        QFETCH(int, exitCode);
        QFETCH(bool, picture);
        QFETCH(QString, says);
        const Folder folder(key.isEmpty() ? QString() : "Key=" + key + "\n");
        const QString shot = folder.Path("shot.png");
        const Run run = folder.Start("sim", shot);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QFile::exists(shot), picture);
        if (!says.isEmpty()) {
            QVERIFY2(run.err.contains(says), qPrintable(run.err));
        }
        if (!picture) {
            QVERIFY2(run.err.contains("no picture was saved to " + shot), qPrintable(run.err));
        }
        // An unattended run leaves no factory result behind.
        QVERIFY(!QDir(folder.Path("home") + "/Desktop")
                     .exists("Factory inspection tool result_HXD118.csv"));
    }

    // The profile's trace records the start's exchanges; a trace named on the command line
    // wins over it. Neither holds the key the level came from, in any form.
    void aTraceHoldsTheExchangesButNoKey_data() {
        QTest::addColumn<bool>("fromCommandLine");
        QTest::newRow("profile value Trace") << false;
        QTest::newRow("--trace over the profile") << true;
    }

    void aTraceHoldsTheExchangesButNoKey() {
        QFETCH(bool, fromCommandLine);
        const Folder folder("");
        const QString profileTrace = folder.Path("profile.trace");
        {
            // The administrator's key and a trace file in the folder's own profile.
            const auto profile = std::filesystem::path(folder.Path("config").toStdString()) /
                                 "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini";
            std::ofstream(profile)
                << "[General]\nKey=EGRET\nTrace=" << profileTrace.toStdString() << "\n";
        }
        const QString lineTrace = folder.Path("line.trace");
        const Run run =
            folder.Start("sim", folder.Path("shot.png"),
                         fromCommandLine ? QStringList{"--trace", lineTrace} : QStringList{});
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.exitCode, 0);
        const QString written = fromCommandLine ? lineTrace : profileTrace;
        QCOMPARE(QFile::exists(profileTrace), !fromCommandLine);

        struct stat info {};
        QCOMPARE(::stat(written.toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0600u);
        std::ifstream in(written.toStdString());
        std::string line;
        std::getline(in, line);
        QCOMPARE(CTraceLine::DecodeHeader(line).program, std::string("hxd118tool"));
        std::string everything = line;
        bool inquiry = false;
        while (std::getline(in, line)) {
            const CTraceRecord record = CTraceLine::Decode(line);
            inquiry = inquiry || (record.cdb.size() == 6 && record.cdb[0] == 0x12);
            everything += line;
            for (const auto* data : {&record.cdb, &record.sent, &record.received}) {
                everything.append(data->begin(), data->end());
            }
        }
        QVERIFY(inquiry);
        QVERIFY2(!QString::fromStdString(everything).contains("egret", Qt::CaseInsensitive),
                 "the key is in the trace");
        QVERIFY(!QString::fromStdString(everything).contains("4547524554"));  // hex of EGRET
        // The last trace is remembered for a support bundle.
        QFile record(folder.Path("state") + "/hxd118tool/last-trace");
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(record.readAll()).trimmed(), written);
    }

    // On a screen that scales by 2 the picture has twice the pixels each way, the Virtual
    // Scanner panel beside the window included, and they are drawn at that size: a picture
    // drawn at 1x and blown up has every 2x2 block of one colour.
    void thePictureIsDrawnAtTheScreensScale() {
        const Folder folder("Key=PLOVER\n");
        QImage pictures[2];
        for (int scale : {1, 2}) {
            const QString shot = folder.Path(scale == 1 ? "shot-1x.png" : "shot-2x.png");
            const Run run =
                folder.Start("sim", shot, {}, {"QT_SCALE_FACTOR=" + QString::number(scale)});
            QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
            QVERIFY(pictures[scale - 1].load(shot));
        }
        const QImage& once = pictures[0];
        const QImage& twice = pictures[1];
        QCOMPARE(twice.size(), once.size() * 2);
        // The panel's half: the right third of the picture.
        int blocks = 0;
        int sharp = 0;
        for (int y = 0; y + 1 < twice.height(); y += 2) {
            for (int x = twice.width() * 2 / 3; x + 1 < twice.width(); x += 2) {
                const QRgb first = twice.pixel(x, y);
                ++blocks;
                if (twice.pixel(x + 1, y) != first || twice.pixel(x, y + 1) != first ||
                    twice.pixel(x + 1, y + 1) != first) {
                    ++sharp;
                }
            }
        }
        QVERIFY2(sharp * 50 > blocks,
                 qPrintable(QString("%1 of %2 blocks").arg(sharp).arg(blocks)));
        // Keep them for whoever looks at the window tests' pictures.
        const QString keep = qEnvironmentVariable("HXD118_SCREENSHOT_DIR");
        if (!keep.isEmpty() && QDir().mkpath(keep)) {
            twice.save(keep + "/tool-at-scale-2.png");
        }
    }

    void aPictureThatCannotBeSavedIsReported() {
        const Folder folder("Key=PLOVER\n");
        const QString shot = folder.Path("missing-folder") + "/shot.png";
        const Run run = folder.Start("sim", shot);
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot save the picture of the window to " + shot),
                 qPrintable(run.err));
    }

    void aDeviceItDoesNotKnowEndsItWithAMessage_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("says");
        QTest::newRow("environment") << "bogus"
                                     << ""
                                     << ""
                                     << "HXD118_DEVICE is \"bogus\"";
        QTest::newRow("environment, unattended") << "bogus"
                                                 << ""
                                                 << "shot.png"
                                                 << "HXD118_DEVICE is \"bogus\"";
        QTest::newRow("profile") << ""
                                 << "Device=bogus\n"
                                 << ""
                                 << "The profile value \"Device\"";
    }

    void aDeviceItDoesNotKnowEndsItWithAMessage() {
        QFETCH(QString, environment);
        QFETCH(QString, profile);
        QFETCH(QString, screenshot);
        QFETCH(QString, says);
        const Folder folder("Key=PLOVER\n" + profile);
        const Run run =
            folder.Start(environment, screenshot.isEmpty() ? QString() : folder.Path("shot.png"));
        QVERIFY2(run.finished, "it waited instead of ending");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY2(run.err.contains("bogus"), qPrintable(run.err));
    }
};

QTEST_MAIN(DesktopToolRunTest)
#include "DesktopToolRunTest.moc"
