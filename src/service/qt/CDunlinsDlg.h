#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "service/CDunlinsMonitor.h"

class CDrawGraph;
class CGainOffsetScarollBar;
class CLEDScrollBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
struct CToolContext;

// The sensor monitor ("HXD118Tool"): live strips of the image sensor in a graph with their
// statistics per side and colour, scroll bars on the working gains, offsets and LED values,
// and buttons that read, write, keep and save those values, adjust the light and move
// paper. The reading runs on the monitor's worker; the window's 100 ms timer only takes a
// strip that is ready, so the window never waits for the scanner while monitoring.
class CDunlinsDlg : public QDialog {
    Q_OBJECT
public:
    CDunlinsDlg(const CToolContext& context, QWidget* parent = nullptr);
    ~CDunlinsDlg() override;

    static constexpr int kTimerInterval = 100;
    static constexpr int kFullScale = 4096;
    static constexpr int kGridDivisions = 2;

    CDunlinsMonitor& Monitor() { return *monitor_; }
    CDrawGraph* Graph() const { return graph_; }
    QLabel* FrontText() const { return frontText_; }
    QLabel* BackText() const { return backText_; }
    QCheckBox* MonitorBox() const { return monitorBox_; }
    QCheckBox* ShadingBox() const { return shadingBox_; }
    QCheckBox* BlackBox() const { return blackBox_; }
    QComboBox* ResolutionList() const { return resolutionList_; }
    QComboBox* ColourList() const { return colourList_; }
    // side 0 front, 1 back; register 0..2 (P1..P3).
    CGainOffsetScarollBar* GainBar(int side, int reg) const { return gainBars_[side * 3 + reg]; }
    CGainOffsetScarollBar* OffsetBar(int side, int reg) const {
        return offsetBars_[side * 3 + reg];
    }
    // colour 0..2 (red, green, blue) of a side; opposite: the "Opposite LED" group.
    CLEDScrollBar* LedBar(int side, int colour, bool opposite) const {
        return ledBars_[(opposite ? 6 : 0) + side * 3 + colour];
    }
    // How many strips the window has drawn.
    int StripsShown() const { return stripsShown_; }

    // Asks for the file "Save To File..." writes; an empty answer cancels. Tests replace the
    // file dialog with this.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // One tick of the monitor's timer.
    void Tick();

    void done(int result) override;

private:
    QWidget* MakeGainOffsetGroup();
    QWidget* MakeLedGroup(const char* title, bool opposite);
    QLayout* MakeSwitches();
    QLayout* MakeButtons();
    template <typename Action>
    QPushButton* AddButton(const char* text, Action action);
    void Rebind();
    void Show(const CDunlinsMonitor::Strip& strip);
    void SetMonitoring(bool on);
    void ShadingClicked(bool on);
    void SaveToFile();
    void SaveLed();
    void ReadLed();
    void LightAdjust();
    void SaveToFlash();

    std::unique_ptr<CDunlinsMonitor> monitor_;
    CDrawGraph* graph_ = nullptr;
    QLabel* frontText_ = nullptr;
    QLabel* backText_ = nullptr;
    QCheckBox* monitorBox_ = nullptr;
    QCheckBox* shadingBox_ = nullptr;
    QCheckBox* blackBox_ = nullptr;
    QComboBox* resolutionList_ = nullptr;
    QComboBox* colourList_ = nullptr;
    std::array<CGainOffsetScarollBar*, 6> gainBars_{};
    std::array<CGainOffsetScarollBar*, 6> offsetBars_{};
    std::array<CLEDScrollBar*, 12> ledBars_{};
    QTimer timer_;
    int stripsShown_ = 0;
    FileChooser chooseFile_;
};
