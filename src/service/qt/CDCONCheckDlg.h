#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

#include "service/CDconCheckLogic.h"

class CSensorInputPicture;
class QComboBox;
class QLabel;
class QPushButton;
struct CToolContext;

// "Dcon Check": a quick bench test of the scanner's controller. Four pictures follow the
// stop, start and power keys and the registration sensor every 100 ms; "&R", "&G" and "&B"
// switch the first side's LEDs; "&Start" scans one sheet of the front at the chosen
// resolution and colour mode into "PreViewFront.bmp" in the temporary folder.
class CDCONCheckDlg : public QDialog {
    Q_OBJECT
public:
    enum Picture { StopKey, StartKey, PowerKey, RegistrationSensor };

    CDCONCheckDlg(const CToolContext& context, QWidget* parent = nullptr);
    ~CDCONCheckDlg() override;

    CSensorInputPicture* PictureFor(Picture picture) const { return pictures_.at(picture); }
    QPushButton* LedButton(CLED::Colour colour) const;
    QPushButton* StartButton() const { return start_; }
    QComboBox* ResolutionList() const { return resolutions_; }
    QComboBox* ColourList() const { return colours_; }
    CDconCheckLogic& Logic() { return logic_; }

    // One tick of the window's timer: the pictures, and the end of a running preview.
    void Tick();

    // A running preview keeps the window open: it is waited for, not cut off.
    void reject() override;

private:
    void ToggleLed(CLED::Colour colour);
    void StartPreview();
    void ShowPreviewRunning(bool running);

    CDconCheckLogic logic_;
    std::array<CSensorInputPicture*, 4> pictures_{};
    std::array<QPushButton*, 3> leds_{};
    QComboBox* resolutions_ = nullptr;
    QComboBox* colours_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* progress_ = nullptr;
    QTimer timer_;
    bool previewShown_ = false;
};
