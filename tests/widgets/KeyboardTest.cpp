// Every window worked from the keyboard, in English and in German: each control has its own
// access key, the first focus is on a control a person works with, and Tab follows the
// layout.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "base/CLocText.h"
#include "base/Translate.h"
#include "base/qt/UiKeyboard.h"
#include "widgets/EveryWindow.h"

namespace {

// The access key a control answers to ("Alt+S"), empty when it has none. A label's key
// only counts when it has a buddy to move to.
QString AccessKey(QWidget* control) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        text = group->title();
    } else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy()) {
        text = label->text();
    }
    return QKeySequence::mnemonic(text).toString();
}

QStringList SharedAccessKeys(QWidget* window) {
    QMap<QString, QStringList> byKey;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QString key = control->isVisible() ? AccessKey(control) : QString();
        if (!key.isEmpty()) {
            byKey[key] << control->property(qobject_cast<QGroupBox*>(control) ? "title" : "text")
                              .toString();
        }
    }
    QStringList shared;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        if (it->size() > 1) {
            shared << it.key() + ": " + it->join(", ");
        }
    }
    return shared;
}

// The control itself for the field that takes its focus (a spin box's line).
QWidget* Control(QWidget* widget) {
    while (widget->parentWidget() != nullptr && widget->parentWidget()->focusProxy() == widget) {
        widget = widget->parentWidget();
    }
    return widget;
}

bool OnlyShows(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->isReadOnly();
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        return view->editTriggers() == QAbstractItemView::NoEditTriggers;
    }
    return false;
}

// The controls Tab can reach, as Qt picks them.
QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
            w->focusProxy() == nullptr && !stops.contains(Control(w))) {
            stops << Control(w);
        }
    }
    return stops;
}

// A group box reads as one block: its controls come before the next block's.
QWidget* ReadingUnit(QWidget* window, QWidget* widget) {
    QWidget* unit = widget;
    for (QWidget* w = widget; w != nullptr && w != window; w = w->parentWidget()) {
        if (qobject_cast<QGroupBox*>(w) != nullptr) {
            unit = w;
        }
    }
    return unit;
}

QRect Place(QWidget* window, QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Rows top to bottom, each row left to right.
bool ComesAfter(QWidget* window, QWidget* earlier, QWidget* later) {
    QWidget* a = ReadingUnit(window, earlier);
    QWidget* b = ReadingUnit(window, later);
    if (a == b) {
        a = earlier;
        b = later;
    }
    const QRect first = Place(window, a);
    const QRect next = Place(window, b);
    if (next.center().y() > first.bottom()) return true;
    if (next.center().y() < first.top()) return false;
    return next.center().x() > first.center().x();
}

QString Name(QWidget* widget) {
    for (const char* property : {"text", "title"}) {
        const QString text = widget->property(property).toString();
        if (!text.isEmpty()) return QString(widget->metaObject()->className()) + " " + text;
    }
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QString("%1 at %2,%3").arg(widget->metaObject()->className()).arg(at.x()).arg(at.y());
}

// What is wrong with the window's first focus and Tab order (the window is active).
QStringList FocusProblems(QWidget* window) {
    const QList<QWidget*> stops = TabStops(window);
    if (stops.isEmpty()) {
        return {};
    }
    QStringList problems;
    QWidget* first = QApplication::focusWidget();
    if (first == nullptr || first->window() != window) {
        return {"nothing has the focus"};
    }
    first = Control(first);
    if (OnlyShows(first)) {
        problems << "the first focus is on a field that only shows: " + Name(first);
    }
    QList<QWidget*> inputs;
    for (QWidget* stop : stops) {
        if (!OnlyShows(stop)) inputs << stop;
    }
    const auto readFirst =
        std::min_element(inputs.begin(), inputs.end(),
                         [window](QWidget* a, QWidget* b) { return ComesAfter(window, a, b); });
    if (readFirst != inputs.end() && *readFirst != first) {
        problems << "the first focus is on " + Name(first) + ", not on " + Name(*readFirst);
    }

    QList<QWidget*> visited = {first};
    for (int step = 0; step < 2 * stops.size() + 2; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = Control(QApplication::focusWidget());
        if (now == first) break;
        if (visited.contains(now)) {
            problems << "Tab comes back to " + Name(now) + " without passing the first control";
            break;
        }
        visited << now;
    }
    // Where the first focus is not the first control in reading order, the cycle is read
    // from the control that comes first.
    std::rotate(
        visited.begin(),
        std::min_element(visited.begin(), visited.end(),
                         [window](QWidget* a, QWidget* b) { return ComesAfter(window, a, b); }),
        visited.end());
    for (int i = 1; i < visited.size(); ++i) {
        if (!ComesAfter(window, visited[i - 1], visited[i])) {
            problems << "Tab goes from " + Name(visited[i - 1]) + " back to " + Name(visited[i]);
        }
    }
    for (QWidget* stop : stops) {
        if (!visited.contains(stop)) problems << "Tab never reaches " + Name(stop);
    }
    return problems;
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetTranslator({}); }

    void everyWindowWorksFromTheKeyboard_data();
    void everyWindowWorksFromTheKeyboard();
    void theChecksSeeSharedKeysAReadOnlyFirstFocusAndATabOrderAgainstTheLayout();

private:
    std::unique_ptr<CLocText> german_;
};

void KeyboardTest::everyWindowWorksFromTheKeyboard_data() {
    QTest::addColumn<bool>("german");
    QTest::newRow("English") << false;
    QTest::newRow("German") << true;
}

void KeyboardTest::everyWindowWorksFromTheKeyboard() {
    QFETCH(bool, german);
    if (german) {
        german_ = std::make_unique<CLocText>(
            std::vector<std::filesystem::path>{TestPaths::SourceDir() / "data" /
                                               std::string(CLocText::kSystemFileName)},
            1031);
        SetTranslator([this](std::string_view english) { return german_->Translate(english); });
    }
    widget_test::SimulatedTool tool(R"({"serial": "SIM00042"})");
    widget_test::EveryWindow every(tool);
    QStringList problems;
    for (const auto& [name, make] : every.Windows()) {
        const std::unique_ptr<QWidget> window = make();
        window->show();
        window->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(window.get()), qPrintable(name));
        for (const QString& shared : SharedAccessKeys(window.get())) {
            problems << name + ": shared key " + shared;
        }
        for (const QString& problem : FocusProblems(window.get())) {
            problems << name + ": " + problem;
        }
        window->close();
    }
    // The failure message is cut short; the whole list goes to the log.
    for (const QString& problem : problems) {
        qWarning("%s", qPrintable(problem));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

// A window made wrong on purpose: two buttons with one key, a read-only field that takes the
// first focus, and a Tab order that runs against the layout. Laid out by the tool's helper,
// only the shared key is left.
void KeyboardTest::theChecksSeeSharedKeysAReadOnlyFirstFocusAndATabOrderAgainstTheLayout() {
    QDialog window;
    auto* grid = new QGridLayout(&window);
    auto* shown = new QLineEdit("42", &window);
    shown->setReadOnly(true);
    auto* set = new QPushButton("&Set", &window);
    auto* save = new QPushButton("&Save", &window);
    auto* input = new QLineEdit(&window);
    grid->addWidget(shown, 0, 0);
    grid->addWidget(input, 0, 1);
    grid->addWidget(set, 1, 0);
    grid->addWidget(save, 1, 1);
    QWidget::setTabOrder(save, set);
    QWidget::setTabOrder(set, input);
    QWidget::setTabOrder(input, shown);
    shown->setFocus();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(SharedAccessKeys(&window), QStringList{"Alt+S: &Set, &Save"});
    const QString problems = FocusProblems(&window).join("\n");
    QVERIFY2(problems.contains("only shows"), qPrintable(problems));
    QVERIFY2(problems.contains("Tab goes from"), qPrintable(problems));

    UiKeyboard::FollowLayout(&window);
    QCOMPARE(Control(QApplication::focusWidget()), input);
    QCOMPARE(FocusProblems(&window), QStringList{});
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
