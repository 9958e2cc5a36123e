#pragma once

#include <QDialog>

#include "service/CCheckDeviceLogic.h"

class QLineEdit;
class QTreeWidget;
struct CToolContext;

// "Check Device": the scanner's components and versions, its serial number and its error
// log.
class CCheckDeviceDlg : public QDialog {
    Q_OBJECT
public:
    CCheckDeviceDlg(const CToolContext& context, QWidget* parent = nullptr);

    QTreeWidget* DeviceList() const { return devices_; }
    QTreeWidget* ErrorList() const { return errors_; }
    QLineEdit* SerialField() const { return serial_; }

    void UpdateErrorLog();
    void SetSerialNumber();

protected:
    // Enter in the serial number box neither sets the number nor closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CCheckDeviceLogic logic_;
    QTreeWidget* devices_ = nullptr;
    QTreeWidget* errors_ = nullptr;
    QLineEdit* serial_ = nullptr;
};
