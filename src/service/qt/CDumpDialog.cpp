/*
 * Shows a block of scanner memory as a hex listing in a resizable dialog, with a hex address field
 * beside the Load, Save and Close buttons. The constructor builds the layout, opens the dump
 * logic, fills the address field with the logic's start address and loads once. The destructor
 * closes the logic, so Open and Close bracket the dialog's life. Load passes the field's text to
 * the logic and shows the listing it returns. Save opens the range-saving dialog modally over this
 * one.
 */
#include "service/qt/CDumpDialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"
#include "service/qt/CDumpSaveDlg.h"

CDumpDialog::CDumpDialog(const CToolContext& context, QWidget* parent)
    : QDialog(parent), context_(context), logic_(*context.scanner, *context.profile) {
    setWindowTitle("Memory Dump");
    setSizeGripEnabled(true);
    auto* grid = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel("&Address :", this);
    address_ = new QLineEdit(this);
    address_->setMaxLength(12);
    label->setBuddy(address_);
    auto* load = new QPushButton("&Load", this);
    auto* save = new QPushButton("&Save", this);
    auto* close = new QPushButton("&Close", this);
    // Save and Close never become default when they take focus, so Enter stays with Load.
    for (QPushButton* b : {save, close}) b->setAutoDefault(false);
    // Enter anywhere in the window loads.
    load->setDefault(true);
    top->addWidget(label);
    top->addWidget(address_);
    top->addWidget(new QLabel("h", this));
    top->addStretch();
    top->addWidget(load);
    top->addWidget(save);
    top->addWidget(close);
    grid->addLayout(top, 0, 0);

    listing_ = new QPlainTextEdit(this);
    listing_->setReadOnly(true);
    listing_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-pitch face keeps the columns of the listing aligned.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(11);
    listing_->setFont(fixed);
    // Room for one line of 16 values.
    listing_->setMinimumSize(QFontMetrics(fixed).horizontalAdvance(QString(52, 'M')),
                             QFontMetrics(fixed).lineSpacing() * 18);
    grid->addWidget(listing_, 1, 0);

    connect(load, &QPushButton::clicked, this, &CDumpDialog::Load);
    connect(save, &QPushButton::clicked, [this] {
        // The range dialog runs modally with the same context, and the listing here is not
        // reloaded after it closes.
        CDumpSaveDlg restore(context_, this);
        restore.exec();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // Open comes before StartAddress and the first Load, so both the field and the listing come
    // from an opened logic.
    logic_.Open();
    address_->setText(QString::fromStdString(logic_.StartAddress()));
    Load();
}

CDumpDialog::~CDumpDialog() {
    logic_.Close();
}

void CDumpDialog::Load() {
    // The returned listing is copied into a QString at once, before any later Load runs.
    const std::string& listing = logic_.Load(address_->text().toStdString());
    // The listing's lines end in CR LF; the field breaks lines at the LF.
    QString text = QString::fromStdString(listing);
    text.remove('\r');
    listing_->setPlainText(text);
}
