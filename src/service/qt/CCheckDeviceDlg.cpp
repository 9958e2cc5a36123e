/*
 * Builds the "Check Device" window and keeps it in step with the scanner through the logic object.
 * The constructor fills the device list and the serial number field once. "&Update" clears the
 * error list, refills it from the logic's records and then reports any problem. "&Set" sends the
 * typed number and then reads it back, so the field shows what the scanner holds. Columns are
 * split in the show event, because only then do the lists have their laid-out width.
 */
#include "service/qt/CCheckDeviceDlg.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"

namespace {

// A flat list: rows have no expand decoration, and uniform row heights let Qt skip measuring each
// row.
QTreeWidget* TwoColumnList(const char* first, const char* second, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(2);
    list->setHeaderLabels({first, second});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // The lists show what the scanner says; nothing in them is edited.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMinimumSize(320, 140);
    return list;
}

// The first column takes half of the list's width, the second the rest.
void SplitColumns(QTreeWidget* list) {
    // The split uses the viewport's current width. For example, a 320-pixel viewport gives column
    // 0 a width of 160, and the stretched last section takes whatever is left, including any later
    // growth.
    const int half = list->viewport()->width() / 2;
    list->setColumnWidth(0, half);
    list->header()->setStretchLastSection(true);
}

}  // namespace

CCheckDeviceDlg::CCheckDeviceDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), logic_(*context.scanner, context.log) {
    setWindowTitle("Check Device");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Device List :", this), 0, 0, 1, 3);
    devices_ = TwoColumnList("Device", "Version", this);
    grid->addWidget(devices_, 1, 0, 1, 3);

    auto* serialLabel = new QLabel("S&erial Number :", this);
    serial_ = new QLineEdit(this);
    serialLabel->setBuddy(serial_);
    auto* set = new QPushButton("&Set", this);
    grid->addWidget(serialLabel, 2, 0);
    grid->addWidget(serial_, 2, 1);
    grid->addWidget(set, 2, 2);

    grid->addWidget(new QLabel("Last Error Logs :", this), 3, 0, 1, 2);
    auto* update = new QPushButton("&Update", this);
    grid->addWidget(update, 3, 2);
    errors_ = TwoColumnList("Error Code", "Time", this);
    grid->addWidget(errors_, 4, 0, 1, 3);
    auto* close = new QPushButton("&Close", this);
    grid->addWidget(close, 5, 2);
    // No button becomes the default on focus, so Enter presses none of them by itself.
    for (QPushButton* b : {set, update, close}) b->setAutoDefault(false);

    connect(set, &QPushButton::clicked, this, &CCheckDeviceDlg::SetSerialNumber);
    connect(update, &QPushButton::clicked, this, &CCheckDeviceDlg::UpdateErrorLog);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Translation and keyboard layout run after every caption above exists. The lists are filled
    // afterwards, so scanner text is never passed through the window translation.
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    for (const auto& component : logic_.ReadComponents()) {
        new QTreeWidgetItem(devices_, {QString::fromStdString(component.device),
                                       QString::fromStdString(component.version)});
    }
    serial_->setText(QString::fromStdString(logic_.ReadSerialNumber()));
}

void CCheckDeviceDlg::UpdateErrorLog() {
    // The old rows go first. Records are listed even when the update reports a problem, and the
    // error box comes only after the list is filled.
    errors_->clear();
    const auto problem = logic_.UpdateErrorLog();
    for (const auto& record : logic_.ErrorRecords()) {
        new QTreeWidgetItem(errors_,
                            {QString::fromStdString(record.code), UiText::Tr(record.time)});
    }
    if (problem) {
        UiMessages::ShowError(this, QString::fromStdString(*problem));
    }
}

void CCheckDeviceDlg::SetSerialNumber() {
    if (const auto problem = logic_.SetSerialNumber(serial_->text().toStdString())) {
        UiMessages::ShowError(this, QString::fromStdString(*problem));
    }
    // The number is read back whether or not the write failed, so a rejected entry is replaced by
    // the scanner's own value.
    serial_->setText(QString::fromStdString(logic_.ReadSerialNumber()));
}

void CCheckDeviceDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Enter in the serial box is swallowed. Every other key, and Enter anywhere else, goes to
    // QDialog.
    if (enter && serial_->hasFocus()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CCheckDeviceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base class runs first so the viewport has its shown width before the split is taken.
    SplitColumns(devices_);
    SplitColumns(errors_);
}
