/*
 * Shows a health report in a dialog that keeps its own copy of the report. The window holds a
 * plain-text facts line, the verdict on a coloured background, a read-only table of the
 * attributes, and every picture of CHealthPictures::All, translated, in a scroll area. The
 * pictures come from the same code as the saved page, and the state colours match the page's
 * style. Save asks for a file name and hands it to SaveTo, which builds the page from the stored
 * report with CHealthReportPage::Html. SaveTo writes it through CAtomicFileWriter and shows the
 * writer's error on failure.
 */
#include "report/qt/CHealthDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Translate.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "platform/CAtomicFileWriter.h"
#include "report/CHealthPictures.h"
#include "report/CHealthReportPage.h"

namespace {

// kUnknown, and any value the switch does not list, ends at the unknown text.
QString HealthVerdictText(HealthState state) {
    switch (state) {
        case HealthState::kHealthy:
            return UiText::Tr("Verdict: healthy");
        case HealthState::kWatch:
            return UiText::Tr("Verdict: watch");
        case HealthState::kService:
            return UiText::Tr("Verdict: service needed");
        case HealthState::kUnknown:
            break;
    }
    return UiText::Tr("Verdict: unknown");
}

QString HealthStateText(HealthState state) {
    switch (state) {
        case HealthState::kHealthy:
            return UiText::Tr("healthy");
        case HealthState::kWatch:
            return UiText::Tr("watch");
        case HealthState::kService:
            return UiText::Tr("service needed");
        case HealthState::kUnknown:
            break;
    }
    return UiText::Tr("unknown");
}

// These are the same four backgrounds as the healthy, watch, service and unknown rules of the
// page's style, so a state looks alike in the window and on the page.
QColor HealthStateColour(HealthState state) {
    switch (state) {
        case HealthState::kHealthy:
            return QColor(0xd8, 0xf0, 0xdc);
        case HealthState::kWatch:
            return QColor(0xfb, 0xec, 0xc6);
        case HealthState::kService:
            return QColor(0xf8, 0xd3, 0xcf);
        case HealthState::kUnknown:
            break;
    }
    return QColor(0xe6, 0xe6, 0xe6);
}

// Follows the page's value cell: valueText comes first, otherwise the number with six significant
// digits and the unit. An absent value leaves the cell empty.
QString HealthValueText(const CHealthAttribute& a) {
    if (!a.valueText.empty()) {
        return QString::fromStdString(a.valueText);
    }
    if (!a.value) {
        return QString();
    }
    QString text = QString::number(*a.value, 'g', 6);
    if (!a.unit.empty()) {
        text += ' ' + QString::fromStdString(a.unit);
    }
    return text;
}

// The QImage only wraps the canvas's pixels. copy() gives it pixels of its own, so the pixmap does
// not depend on a canvas that goes away with the vector of pictures.
QLabel* HealthPictureLabel(const CCanvas& canvas, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The canvas's pixels are Qt's premultiplied ARGB32: the window shows what the page holds.
    label->setPixmap(QPixmap::fromImage(QImage(canvas.Pixels(), canvas.Width(), canvas.Height(),
                                               canvas.Stride(), QImage::Format_ARGB32_Premultiplied)
                                            .copy()));
    return label;
}

}  // namespace

CHealthDlg::CHealthDlg(CHealthReport report, QWidget* parent)
    : QDialog(parent), report_(std::move(report)) {
    setWindowTitle("Health");
    auto* layout = new QVBoxLayout(this);

    auto* facts = new QLabel(this);
    facts->setObjectName("facts");
    // Plain text, so markup in a model name or serial number shows as characters instead of being
    // rendered.
    facts->setTextFormat(Qt::PlainText);
    // The sheet count is added only when the report knows it; an empty serial number just leaves a
    // gap between the spaces.
    facts->setText(QString::fromStdString(report_.model) + "  " +
                   QString::fromStdString(report_.serial) + "  " +
                   QString::fromStdString(report_.firmware) +
                   (report_.totalCount ? "  " + QString::number(*report_.totalCount) : QString()));
    layout->addWidget(facts);

    const HealthState verdict = report_.Verdict();
    verdict_ = new QLabel(HealthVerdictText(verdict), this);
    verdict_->setObjectName("verdict");
    verdict_->setAutoFillBackground(true);
    QPalette palette = verdict_->palette();
    palette.setColor(QPalette::Window, HealthStateColour(verdict));
    verdict_->setPalette(palette);
    QFont bold = verdict_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    verdict_->setFont(bold);
    verdict_->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(verdict_);

    // Seven columns, fewer than the page's table: the change per 1000 sheets and the sheets left
    // appear only on the saved page.
    attributes_ = new QTableWidget(static_cast<int>(report_.attributes.size()), 7, this);
    attributes_->setObjectName("attributes");
    attributes_->setHorizontalHeaderLabels(
        {UiText::Tr("Attribute"), UiText::Tr("Side"), UiText::Tr("Colour"), UiText::Tr("Value"),
         UiText::Tr("Limit"), UiText::Tr("State"), UiText::Tr("What to do")});
    attributes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    attributes_->verticalHeader()->setVisible(false);
    for (int row = 0; row < static_cast<int>(report_.attributes.size()); ++row) {
        const CHealthAttribute& a = report_.attributes[static_cast<std::size_t>(row)];
        const QStringList cells = {
            QString::fromStdString(a.name),      QString::fromStdString(a.side),
            QString::fromStdString(a.colour),    HealthValueText(a),
            QString::fromStdString(a.limitText), HealthStateText(a.state),
            QString::fromStdString(a.advice)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Column 5 is State, the only cell coloured by the attribute's state.
            if (column == 5) {
                item->setBackground(HealthStateColour(a.state));
            }
            attributes_->setItem(row, column, item);
        }
    }
    attributes_->resizeColumnsToContents();
    attributes_->horizontalHeader()->setStretchLastSection(true);
    attributes_->setMinimumHeight(220);
    layout->addWidget(attributes_, 1);

    // The pictures, translated, below one another in a scrolled area.
    auto* pictures = new QWidget;
    auto* pictureLayout = new QVBoxLayout(pictures);
    // Unlike the page, the window passes TranslateText, so titles and axis texts come out in the
    // user's language.
    for (const CHealthPictures::Picture& picture : CHealthPictures::All(
             report_, [](std::string_view english) { return TranslateText(english); })) {
        QLabel* label = HealthPictureLabel(picture.canvas, pictures);
        // Each label's object name is its picture's key, so a label can be found by that key.
        label->setObjectName(QString::fromStdString(picture.key));
        pictureLayout->addWidget(label);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("pictures");
    // setWidget makes the scroll area the owner of the parentless pictures widget.
    scroll->setWidget(pictures);
    scroll->setMinimumHeight(260);
    layout->addWidget(scroll, 2);

    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton("&Save...", this);
    save_->setObjectName("save");
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("close");
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, &CHealthDlg::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    UiText::TranslateWindow(this);
    resize(820, 760);
}

void CHealthDlg::Save() {
    const QString file =
        QFileDialog::getSaveFileName(this, UiText::Tr("Save the health report"), QString(),
                                     UiText::Tr("Web page") + " (*.html *.htm)");
    // A cancelled file dialog gives an empty name, and then nothing is written.
    if (!file.isEmpty()) {
        SaveTo(file);
    }
}

bool CHealthDlg::SaveTo(const QString& file) {
    // The page is built anew from the stored report at each save.
    const std::string page = CHealthReportPage::Html(report_);
    CAtomicFileWriter out(file.toStdString());
    // The short-circuit order matters. Nothing is written to a writer that did not open, and
    // Commit runs only after the whole page was written. A failure at any step shows the writer's
    // error and returns false.
    if (!out.IsOpen() || !out.Write(page.data(), page.size()) || !out.Commit()) {
        UiMessages::ShowError(this, QString::fromStdString(out.Error()));
        return false;
    }
    return true;
}
