/*
 * Translates a window's fixed texts through TranslateText and applies a dialog font that the
 * translation names. TranslateWindow reads each text as its English key and writes back the
 * translation. It reaches every descendant label, button, group box and list header, because
 * findChildren searches recursively. It is meant to run once per window, since a second pass would
 * use the translated texts as English keys.
 */
#include "base/qt/UiText.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include "base/Translate.h"

namespace UiText {

namespace {

// Empty texts are returned at once, so they never become lookup keys and stay empty.
QString TrQ(const QString& english) {
    if (english.isEmpty()) {
        return english;
    }
    return QString::fromStdString(TranslateText(english.toStdString()));
}

// "Face/points": the font a translation asks windows to use. Faces this system lacks are
// ignored rather than replaced by whatever the font matcher picks.
void ApplyDialogFont(QWidget* window) {
    // The translation of this key is the font description. Untranslated, the face must be
    // installed for anything to change.
    const QString description = Tr("MS Sans Serif/8");
    const auto slash = description.indexOf('/');
    // A result of -1 means there is no slash, and 0 means an empty face; either way the font is
    // left alone.
    if (slash <= 0) {
        return;
    }
    const QString face = description.left(slash);
    bool ok = false;
    // Example: "Face/10" gives the face "Face" and 10 points. Text after the slash that is not a
    // whole number, such as "9.5", fails toInt and is ignored.
    const int points = description.mid(slash + 1).toInt(&ok);
    if (!ok || points <= 0 || !QFontDatabase::hasFamily(face)) {
        return;
    }
    // Set last, after the texts, on the window; its children inherit the font unless they set
    // their own.
    window->setFont(QFont(face, points));
}

}  // namespace

QString Tr(std::string_view english) {
    return QString::fromStdString(TranslateText(english));
}

void TranslateWindow(QWidget* window) {
    // The caption is translated too, with an empty caption left empty.
    window->setWindowTitle(TrQ(window->windowTitle()));
    for (QLabel* label : window->findChildren<QLabel*>()) {
        label->setText(TrQ(label->text()));
    }
    // QAbstractButton covers push buttons, check boxes and radio buttons together.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        button->setText(TrQ(button->text()));
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        group->setTitle(TrQ(group->title()));
    }
    for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
        QTreeWidgetItem* header = list->headerItem();
        // Only the header item's columns are translated; rows are left as they are.
        for (int c = 0; c < header->columnCount(); ++c) {
            header->setText(c, TrQ(header->text(c)));
        }
    }
    ApplyDialogFont(window);
}

}  // namespace UiText
