#include "app/qt/CAboutDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/AboutText.h"
#include "base/BuildInfo.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("HXD-118 Tool");
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32)
                        : QApplication::windowIcon().pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    product_ = new QLabel("HXD-118 Tool Version", this);
    legal_ = new QLabel(this);
    grid->addWidget(product_, 0, 1);
    grid->addWidget(legal_, 1, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    grid->addWidget(ok, 0, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // The version record comes with the build, so it is always there to read.
    product_->setText(QString::fromStdString(
        AboutText::ProductLine(product_->text().toStdString(), BuildInfo::kVersion)));
    legal_->setText(QString::fromStdString(AboutText::LegalLine(BuildInfo::kCopyright)));
}
