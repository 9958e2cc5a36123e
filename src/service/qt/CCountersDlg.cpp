#include "service/qt/CCountersDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/LevelAction.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

namespace {

QSpinBox* NumberBox(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, CCountersLogic::kSpinMaximum);
    box->setMinimumWidth(120);
    return box;
}

// The administrator's boxes start empty and are never filled from the scanner.
QLineEdit* EmptyNumberBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setMinimumWidth(120);
    return box;
}

}  // namespace

CCountersDlg::CCountersDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), logic_(*context.scanner) {
    setWindowTitle("Counter");
    auto* grid = new QGridLayout(this);

    auto* totalLabel = new QLabel("&Total Count :", this);
    totalCount_ = NumberBox(this);
    totalLabel->setBuddy(totalCount_);
    auto* setTotal = new QPushButton("Set(&R)", this);
    grid->addWidget(totalLabel, 0, 0);
    grid->addWidget(totalCount_, 0, 1);
    grid->addWidget(setTotal, 0, 2);
    connect(setTotal, &QPushButton::clicked,
            [this] { logic_.SetTotalCount(BoxText(totalCount_).toStdString()); });

    const bool administrator = LevelOffers(LevelAction::SecondCounter, context.userLevel);
    // Named like the rows around it, so that nobody has to guess which count the box sets.
    auto* secondLabel = new QLabel("Secon&d Count :", this);
    secondLabel->setObjectName("secondCounterLabel");
    secondCounter_ = EmptyNumberBox(this);
    secondLabel->setBuddy(secondCounter_);
    // Its own key: the first replacement row's button has X.
    auto* setSecond = new QPushButton("Set(&W)", this);
    grid->addWidget(secondLabel, 1, 0);
    grid->addWidget(secondCounter_, 1, 1);
    grid->addWidget(setSecond, 1, 2);
    connect(setSecond, &QPushButton::clicked,
            [this] { logic_.SetSecondCounter(secondCounter_->text().trimmed().toStdString()); });
    std::vector<QWidget*> administratorOnly = {secondLabel, secondCounter_, setSecond};

    // The replacement counters have no fields in the service data page that the tool
    // knows of; their rows stay inert.
    const char* replacements[3][2] = {{"Rep&lacement1 Count :", "Set(&X)"},
                                      {"Replacement2 C&ount :", "Set(&Y)"},
                                      {"Re&placement3 Count :", "Set(&Z)"}};
    for (int r = 0; r < 3; ++r) {
        auto* label = new QLabel(replacements[r][0], this);
        auto* box = EmptyNumberBox(this);
        label->setBuddy(box);
        auto* button = new QPushButton(replacements[r][1], this);
        grid->addWidget(label, 2 + r, 0);
        grid->addWidget(box, 2 + r, 1);
        grid->addWidget(button, 2 + r, 2);
        administratorOnly.insert(administratorOnly.end(), {label, box, button});
    }
    for (QWidget* w : administratorOnly) {
        w->setVisible(administrator);
        w->setEnabled(administrator);
    }

    auto* close = new QPushButton("&Close", this);
    grid->addWidget(close, 5, 2);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    logic_.Open();
    Refresh();
}

void CCountersDlg::Refresh() {
    // A count past the spin's range still shows as the signed number the scanner gave.
    const QString text = QString::fromStdString(logic_.TotalCountText());
    totalCount_->setRange(std::min(0, text.toInt()), CCountersLogic::kSpinMaximum);
    totalCount_->setValue(text.toInt());
}

QString CCountersDlg::BoxText(QSpinBox* box) {
    return box->cleanText().trimmed();
}
