#pragma once

#include <QDialog>

class QLineEdit;
struct CToolContext;

// The scanner's registration data as the one-position layout holds them, read when the
// window opens; nothing here writes.
class CRegistDataDlg : public QDialog {
    Q_OBJECT
public:
    CRegistDataDlg(const CToolContext& context, QWidget* parent = nullptr);

    QLineEdit* OffField() const { return off_; }
    QLineEdit* OnField() const { return on_; }

private:
    QLineEdit* off_ = nullptr;
    QLineEdit* on_ = nullptr;
};
