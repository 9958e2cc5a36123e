#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// "Password": one masked edit box for the user-level key, under a line saying what to type.
class CPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit CPasswordDialog(QWidget* parent = nullptr);

    // The text typed, after OK.
    const QString& Key() const { return key_; }
    QLineEdit* KeyField() const { return field_; }

    void accept() override;

private:
    QLineEdit* field_ = nullptr;
    QString key_;
};
