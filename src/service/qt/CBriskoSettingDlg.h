#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>

#include "service/CAdjustmentLogic.h"
#include "service/CBriskoSettingLogic.h"
#include "service/CScanningParameters.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class CProfileStore;
class CScannerCorvid;
struct CToolContext;

// "Brisko Setting", the engineering settings window: colour, resolution and sides for the
// scan settings, and the sensor adjustments, the raw dump and a test scan, each run in the
// adjustment window.
class CBriskoSettingDlg : public QDialog {
    Q_OBJECT
public:
    using Shading = CBriskoSettingLogic::Shading;

    CBriskoSettingDlg(const CToolContext& context, QWidget* parent = nullptr);

    // (parent, filter, default suffix, initial name) -> the chosen path, empty when
    // cancelled. Tests choose without a dialog.
    using FileChooser = std::function<QString(QWidget* parent, const QString& filter,
                                              const QString& suffix, const QString& initial)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Runs an adjustment window (flags or a callback) and answers its result. The default
    // shows the window and keeps it up with its results until the user closes it; tests
    // replace it to run the work without waiting for a person.
    using AdjustmentRunner =
        std::function<int(CScannerCorvid& scanner, const CAdjustmentLogic::Flags& flags,
                          const CAdjustmentLogic::Callback& callback)>;
    void SetAdjustmentRunner(AdjustmentRunner runner) { runAdjustment_ = std::move(runner); }
    // Opens the engineering scan window; tests record what it would be given.
    using ScanWindowOpener =
        std::function<void(QWidget* parent, const CScanningParameters& parameters)>;
    void SetScanWindowOpener(ScanWindowOpener opener) { openScanWindow_ = std::move(opener); }

    // The window's choices as they stand.
    CBriskoSettingLogic::Choices Choices() const;
    // Whether "&All Adjust..." has run since the window opened.
    bool SequenceRun() const { return sequenceRun_; }

    QRadioButton* ColourButton() const { return colour_; }
    QRadioButton* GrayButton() const { return gray_; }
    QListWidget* ResolutionList() const { return resolutions_; }
    QListWidget* SideList() const { return sides_; }
    // The shading options, each entry's data its Shading value.
    QComboBox* ShadingList() const { return shading_; }
    QPushButton* ButtonWithCaption(const QString& caption) const;

    // The buttons' work (the buttons call these).
    void AllAdjust();
    void LightAdjustment();
    void AnaproAdjustment();
    void ShadingAdjust();
    void ConnectCheck();
    void TestScan();
    void TestScan2();
    void Ok();

private:
    void CopyChoices();
    int RunAdjustment(const CAdjustmentLogic::Flags& flags,
                      const CAdjustmentLogic::Callback& callback);
    int RunOperation(void (CScannerCorvid::*operation)());
    QPushButton* AddButton(const char* caption, void (CBriskoSettingDlg::*action)());

    CScannerCorvid& scanner_;
    CProfileStore& profile_;
    FileChooser chooseFile_;
    AdjustmentRunner runAdjustment_;
    ScanWindowOpener openScanWindow_;
    bool sequenceRun_ = false;
    QRadioButton* colour_ = nullptr;
    QRadioButton* gray_ = nullptr;
    QListWidget* resolutions_ = nullptr;
    QListWidget* sides_ = nullptr;
    QComboBox* shading_ = nullptr;
    std::map<QString, QPushButton*> buttons_;
};
