#include "app/qt/CPasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

CPasswordDialog::CPasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Password");
    auto* layout = new QVBoxLayout(this);
    // The box alone does not say what it wants: the key that selects the user level.
    auto* prompt = new QLabel("Enter the service &key:", this);
    prompt->setObjectName("prompt");
    layout->addWidget(prompt);
    field_ = new QLineEdit(this);
    prompt->setBuddy(field_);
    field_->setEchoMode(QLineEdit::Password);
    field_->setMinimumWidth(220);
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
}

void CPasswordDialog::accept() {
    key_ = field_->text();
    // The key is not kept in the window once it has been handed over.
    field_->clear();
    QDialog::accept();
}
