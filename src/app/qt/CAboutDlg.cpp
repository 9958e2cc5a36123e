/*
 * Builds the about dialog and, when given a context with a scanner, saves a support bundle.
 * SaveSupportBundle asks for a file name and collects and writes the bundle on a wait window's
 * worker. It then reports either the failure or the saved path, together with any parts that came
 * back missing.
 */
#include "app/qt/CAboutDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <ctime>
#include <exception>

#include "app/AboutText.h"
#include "app/SupportBundleSources.h"
#include "app/qt/CWaitDialog.h"
#include "base/BuildInfo.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "platform/CTarGzWriter.h"
#include "service/CSupportBundle.h"

// Delegates with an empty context; its null scanner leaves context_ null, so the support bundle
// button is left out.
CAboutDlg::CAboutDlg(QWidget* parent) : CAboutDlg(CToolContext{}, parent) {}

CAboutDlg::CAboutDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), context_(context.scanner != nullptr ? &context : nullptr) {
    setWindowTitle("HXD-118 Tool");
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    // Falls back to the style's computer icon when the application has no window icon.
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
    if (context_ != nullptr) {
        supportBundle_ = new QPushButton("Save &Support Bundle...", this);
        // Not auto-default, so Enter keeps pressing OK rather than this button.
        supportBundle_->setAutoDefault(false);
        grid->addWidget(supportBundle_, 1, 2);
        connect(supportBundle_, &QPushButton::clicked, this, &CAboutDlg::SaveSupportBundle);
    }
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // The version record comes with the build, so it is always there to read.
    product_->setText(QString::fromStdString(
        AboutText::ProductLine(product_->text().toStdString(), BuildInfo::kVersion)));
    legal_->setText(QString::fromStdString(AboutText::LegalLine(BuildInfo::kCopyright)));
}

void CAboutDlg::SaveSupportBundle() {
    if (context_ == nullptr) {
        return;
    }
    // Proposed in the home folder and named after the current local time.
    const QString proposed = QDir::home().filePath(
        QString::fromStdString(ProposedSupportBundleName(std::time(nullptr))));
    // A chooser set through SetFileNameChooser takes the place of the file dialog; an empty answer
    // from either ends here with nothing written.
    const QString file = chooseFile_ ? chooseFile_(this, proposed)
                                     : QFileDialog::getSaveFileName(
                                           this, UiText::Tr("Save Support Bundle"), proposed,
                                           UiText::Tr("Support bundles (*.tar.gz)"));
    if (file.isEmpty()) {
        return;
    }

    // The sources are gathered on the GUI thread, before the worker starts.
    CSupportBundle bundle(DesktopSupportBundleSources(context_->simulated));
    CScannerCorvid* scanner = context_->scanner;
    const std::filesystem::path target(file.toStdString());
    std::string failure;
    CWaitDialog wait(UiText::Tr("Saving the support bundle..."), false, this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The procedure always answers 0; trouble reaches the GUI thread only through failure, which
    // is read after Run.
    wait.Run([&] {
        // Every failure is caught here: the worker may let only command errors out.
        try {
            // The archive is constructed first, so when its constructor throws, nothing is
            // collected from the scanner.
            CTarGzWriter archive(target, std::time(nullptr));
            bundle.Collect(scanner);
            bundle.Write(archive);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        return 0;
    });
    // Restored before any message box, so the box shows the normal cursor.
    QApplication::restoreOverrideCursor();

    if (!failure.empty()) {
        UiMessages::ShowError(this, UiText::Tr("The support bundle could not be saved.") + "\n" +
                                        QString::fromStdString(failure));
        return;
    }
    QString text = UiText::Tr("The support bundle was saved to %1.").arg(file);
    QStringList missing;
    // Each part that records why it is missing adds one line, "file: reason"; parts with an empty
    // missing text are not listed.
    for (const auto& part : bundle.Parts()) {
        if (!part.missing.empty()) {
            missing << QString::fromStdString(part.file + ": " + part.missing);
        }
    }
    if (!missing.isEmpty()) {
        text += "\n\n" + UiText::Tr("Parts missing from it:") + "\n" + missing.join("\n");
    }
    UiMessages::Show(this, text);
}
