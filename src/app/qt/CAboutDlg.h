#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
struct CToolContext;

// "HXD-118 Tool": the product line with the version and the copyright line of the build.
// Opened with the tool's context it also offers to save a support bundle of the connected
// scanner and this computer.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    CAboutDlg(const CToolContext& context, QWidget* parent = nullptr);

    QLabel* ProductLine() const { return product_; }
    QLabel* LegalLine() const { return legal_; }
    // "Save &Support Bundle..."; null without a context.
    QPushButton* SupportBundleButton() const { return supportBundle_; }

    // Asks where the bundle goes (proposed: a full path); an empty answer cancels. The
    // file dialog by default; tests answer themselves.
    using FileNameChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    void SetFileNameChooser(FileNameChooser chooser) { chooseFile_ = std::move(chooser); }

    // Asks for a file name and writes the bundle there while a wait window shows, then says
    // where it went and which parts are missing, or why it could not be written.
    void SaveSupportBundle();

private:
    const CToolContext* context_ = nullptr;
    QLabel* product_ = nullptr;
    QLabel* legal_ = nullptr;
    QPushButton* supportBundle_ = nullptr;
    FileNameChooser chooseFile_;
};
