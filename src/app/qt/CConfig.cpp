#include "app/qt/CConfig.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

CConfig::CConfig(Rescan rescan, QWidget* parent) : QDialog(parent), rescan_(std::move(rescan)) {
    setWindowTitle("Config");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("No Devices Found.", this);
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(240);
    layout->addWidget(text);
    auto* button = new QPushButton("&Rescan", this);
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignCenter);
    connect(button, &QPushButton::clicked, this, &CConfig::RescanNow);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
}

void CConfig::RescanNow() {
    if (!rescan_ || rescan_()) {
        accept();
    }
}
