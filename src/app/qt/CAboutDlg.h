#pragma once

#include <QDialog>

class QLabel;

// "HXD-118 Tool": the product line with the version and the copyright line of the build.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* ProductLine() const { return product_; }
    QLabel* LegalLine() const { return legal_; }

private:
    QLabel* product_ = nullptr;
    QLabel* legal_ = nullptr;
};
