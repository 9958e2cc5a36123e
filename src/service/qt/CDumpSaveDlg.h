#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "service/CRestoreLogic.h"

class QLineEdit;
struct CToolContext;

// "Restore": saves an address range of scanner memory to a file of raw bytes.
class CDumpSaveDlg : public QDialog {
    Q_OBJECT
public:
    CDumpSaveDlg(const CToolContext& context, QWidget* parent = nullptr);

    QLineEdit* StartField() const { return start_; }
    QLineEdit* EndField() const { return end_; }

    // Asks for the file to write, given the proposed path; an empty answer cancels. Tests
    // replace the file dialog with this.
    using FileChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    void Save();

private:
    CRestoreLogic logic_;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    FileChooser chooseFile_;
};
