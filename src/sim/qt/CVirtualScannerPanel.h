#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "sim/CSimOperatorPanel.h"

class CSimScanner;
class QComboBox;
class QLabel;
class QPushButton;

// "Virtual Scanner": the simulated scanner's operator by hand, beside the tool. The stop,
// start and power keys are held while their button is held down; the registration sensor can
// be held covered and the cover opened; sheets go onto the tray and come off; the sheets are
// the test chart or blank paper. The lower half shows the inputs as the scanner reports them,
// every 100 ms, whoever set them.
//
// The tool's windows are modal; the panel stays usable beside whichever of them is on top.
class CVirtualScannerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CVirtualScannerPanel(std::shared_ptr<CSimScanner> simulator,
                                  QWidget* parent = nullptr);
    ~CVirtualScannerPanel() override;

    QPushButton* KeyButton(CSimOperatorPanel::Key key) const;
    QPushButton* RegistrationButton() const { return registration_; }
    QPushButton* CoverButton() const { return cover_; }
    QPushButton* AddSheetButton() const { return addSheet_; }
    QPushButton* AddTenSheetsButton() const { return addTen_; }
    QPushButton* TakeOffButton() const { return takeOff_; }
    QComboBox* SheetKindList() const { return sheetKind_; }
    // The live texts: keys held, registration sensor, cover, tray, sheets.
    QLabel* StateLabel() const { return state_; }

    // One tick of the timer: due operator steps played, the live state shown, and the panel
    // kept beside (and usable from) the tool's modal window on top.
    void Tick();

private:
    void Show(const CSimOperatorPanel::View& view);
    void FollowModalWindow();

    std::shared_ptr<CSimScanner> simulator_;
    CSimOperatorPanel panel_;
    std::array<QPushButton*, 3> keys_{};
    QPushButton* registration_ = nullptr;
    QPushButton* cover_ = nullptr;
    QPushButton* addSheet_ = nullptr;
    QPushButton* addTen_ = nullptr;
    QPushButton* takeOff_ = nullptr;
    QComboBox* sheetKind_ = nullptr;
    QLabel* state_ = nullptr;
    QTimer timer_;
    QPointer<QWidget> followed_;
    QPointer<QWidget> placedBeside_;
};
