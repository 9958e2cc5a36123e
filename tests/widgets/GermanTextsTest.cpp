// Every text the tool passes to the translation has its German in the localisation file
// shipped with the tool: the texts the sources name at their translation calls, and the
// texts every window hands to the translation when it opens (captions built at run time
// among them).
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/CLocText.h"
#include "base/Translate.h"
#include "qa/CFactoryAnalogCheck.h"
#include "widgets/EveryWindow.h"

namespace {

constexpr std::uint32_t kGerman = 1031;

// The C++ escapes the tool's texts use.
std::string Unescape(const std::string& literal) {
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        const char next = literal[++i];
        text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return text;
}

// The fixed texts at the translation calls of one source: TranslateText("..."), Tr("..."),
// Translatable("...") and an adjustment's Notice("...") and Progress("...") (the windows
// translate the notices and progress texts they show; a progress line of the command line,
// context.Progress, stays English), with adjacent literals joined as the compiler joins them.
std::vector<std::string> TextsAtTranslationCalls(const std::string& source) {
    static const std::regex call(
        R"re((?:\b(?:TranslateText|Tr|Translatable|Notice)|(?:^|[^.\w])Progress)\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
    static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> texts;
    for (auto m = std::sregex_iterator(source.begin(), source.end(), call);
         m != std::sregex_iterator(); ++m) {
        const std::string joined = (*m)[1];
        std::string text;
        for (auto l = std::sregex_iterator(joined.begin(), joined.end(), literal);
             l != std::sregex_iterator(); ++l) {
            text += Unescape((*l)[1]);
        }
        texts.push_back(text);
    }
    return texts;
}

std::set<std::string> TextsAtTranslationCallsUnder(const std::filesystem::path& root) {
    std::set<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream source;
        source << in.rdbuf();
        for (std::string& text : TextsAtTranslationCalls(source.str())) {
            texts.insert(std::move(text));
        }
    }
    return texts;
}

// Marks, numbers and units ("h", "R", "0 / 0") are the same in every language; a text
// needs a translation when it holds a word.
bool HoldsAWord(const std::string& text) {
    static const std::regex word("[A-Za-z]{2}");
    return std::regex_search(text, word);
}

QString Missing(CLocText& german, const std::set<std::string>& texts) {
    QStringList missing;
    for (const std::string& text : texts) {
        if (HoldsAWord(text) && !german.HasTranslation(text)) {
            missing << QString::fromStdString(text).replace('\n', "\\n");
            // The failure message is cut short; the whole list goes to the log.
            qWarning("no German for: %s", qPrintable(missing.back()));
        }
    }
    return missing.join(" | ");
}

// Where a procedure raises a command error with a fixed text of its own: CCmdError( whose
// argument names a literal or a k-constant and does not pass it through TranslateText. The
// windows show a command error's text as it is, so such a text reaches a German user in
// English. The command line speaks English and is left out.
std::vector<std::string> UntranslatedCommandErrors(const std::string& source) {
    static const std::regex start(R"re(\bCCmdError\s*\()re");
    static const std::regex fixedText(R"re(\x22|\bk[A-Z]\w*)re");  // a quote or a k-constant
    std::vector<std::string> found;
    for (auto m = std::sregex_iterator(source.begin(), source.end(), start);
         m != std::sregex_iterator(); ++m) {
        // The argument up to the matching parenthesis, skipping string literals.
        const std::size_t from = static_cast<std::size_t>(m->position() + m->length());
        std::size_t at = from;
        for (int depth = 1; at < source.size(); ++at) {
            if (source[at] == '"') {
                for (++at; at < source.size() && source[at] != '"'; ++at) {
                    at += source[at] == '\\' ? 1 : 0;
                }
            } else if (source[at] == '(') {
                ++depth;
            } else if (source[at] == ')' && --depth == 0) {
                break;
            }
        }
        const std::string argument = source.substr(from, at - from);
        if (std::regex_search(argument, fixedText) &&
            argument.find("TranslateText") == std::string::npos) {
            found.push_back(argument);
        }
    }
    return found;
}

// Every text a window shows: its caption and, of the controls it shows, the texts of labels,
// buttons, group boxes and tabs, the items of lists and the column titles. A control the
// window keeps hidden (a wizard's unused Back and Commit buttons) shows nothing; the levels
// and states that show it are windows of their own in the sweep.
QStringList ShownTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    const auto shown = [window](const QWidget* control) { return control->isVisibleTo(window); };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (shown(label)) texts << label->text();
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (shown(button)) texts << button->text();
    }
    for (const QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (shown(box)) texts << box->title();
    }
    for (const QComboBox* combo : window->findChildren<QComboBox*>()) {
        for (int i = 0; shown(combo) && i < combo->count(); ++i) texts << combo->itemText(i);
    }
    for (const QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; shown(tabs) && i < tabs->count(); ++i) texts << tabs->tabText(i);
    }
    for (const QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
        for (int c = 0; shown(list) && c < list->headerItem()->columnCount(); ++c) {
            texts << list->headerItem()->text(c);
        }
    }
    return texts;
}

// The marks a pseudo-translation puts around every text that went through the translation.
constexpr char kOpen[] = "\u27E6";
constexpr char kClose[] = "\u27E7";

// What of a shown text did not come from the translation: the marked parts taken out
// (innermost first: a translated text filled with translated words), the rest kept only when
// it holds a word that is none of the same-in-every-language kinds: the scanner's and the
// maker's names, a serial number, a number with its unit, a hexadecimal code ("FF 52h"), a
// file path, the copyright line.
QString Unmarked(const QString& shown) {
    static const QRegularExpression marked(QString(kOpen) + "[^" + kOpen + kClose + "]*" + kClose);
    static const QRegularExpression allowed(
        R"re(\bHXD-118\b|\bNORVEL\b|\bNorvel\b|\bSIM\d+\b|\d+\s*(?:dpi|mm|ms|px|MB|KB)\b)re"
        R"re(|\b[0-9A-F]+h?\b|(?:^|\s)/\S*|^\(C\) .*$)re",
        QRegularExpression::MultilineOption);
    QString rest = shown;
    for (qsizetype before = -1; before != rest.size();) {
        before = rest.size();
        rest.remove(marked);
    }
    rest.remove(allowed).remove('&');
    return HoldsAWord(rest.toStdString()) ? rest.simplified() : QString();
}

}  // namespace

class GermanTextsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        german_ = std::make_unique<CLocText>(
            std::vector<std::filesystem::path>{TestPaths::SourceDir() / "data" /
                                               std::string(CLocText::kSystemFileName)},
            kGerman);
    }
    void cleanup() { SetTranslator({}); }

    void extractorFindsTextsAtEveryKindOfCall_data();
    void extractorFindsTextsAtEveryKindOfCall();
    void everyTextAtATranslationCallHasGerman();
    void everyTextAWindowTranslatesHasGerman();
    void anEntryWithoutGermanCountsAsMissing();
    void everyTextAWindowShowsWentThroughTheTranslation();
    void theSearchForUntranslatedTextsFindsThem();
    void everyCommandErrorOfAProcedureIsTranslated();
    void theAnalogCheckSaysNgInGerman();

private:
    std::unique_ptr<CLocText> german_;
};

void GermanTextsTest::extractorFindsTextsAtEveryKindOfCall_data() {
    QTest::addColumn<QString>("text");
    // One of each kind: a window's Tr, a core TranslateText, a marked table entry, a joined
    // marked literal, a notice, an escaped line feed, a procedure's progress text, a marked
    // constant of a command error.
    for (const char* text :
         {"Firm Load", "Data Compare Error", "No page was found in the feeder.",
          "Invalid operation code", "No paper", "Failure Loading", "Cover Open.",
          "Wait!\nA minute to complete for Light Adjustment.",
          "When you use a laptop computer, the power source should be taken via AC adapter, "
          "not via battery.",
          "Saving Regist Data...",
          "Front Image sensor connect check error.\n Please check connector and sensor glass."}) {
        QTest::newRow(text) << QString(text);
    }
}

// The completeness check below is only as good as what it finds in the sources.
void GermanTextsTest::extractorFindsTextsAtEveryKindOfCall() {
    QFETCH(QString, text);
    static const std::set<std::string> found =
        TextsAtTranslationCallsUnder(TestPaths::SourceDir() / "src");
    QVERIFY2(found.contains(text.toStdString()), qPrintable(text));
}

void GermanTextsTest::everyTextAtATranslationCallHasGerman() {
    const auto texts = TextsAtTranslationCallsUnder(TestPaths::SourceDir() / "src");
    QVERIFY(texts.size() > 50);
    const QString missing = Missing(*german_, texts);
    QVERIFY2(missing.isEmpty(), qPrintable("no German for: " + missing));
}

// Window captions reach the translation from the controls (TranslateWindow), some of them
// built at run time, so the windows themselves say what they ask for.
void GermanTextsTest::everyTextAWindowTranslatesHasGerman() {
    std::set<std::string> asked;
    SetTranslator([&](std::string_view english) {
        asked.insert(std::string(english));
        return german_->Translate(english);
    });
    widget_test::SimulatedTool tool;
    widget_test::EveryWindow every(tool);
    for (const auto& [name, make] : every.Windows()) {
        const std::unique_ptr<QWidget> window = make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->close();
    }
    QVERIFY(asked.contains("Channel0 :"));
    QVERIFY(asked.contains("&Auto Reset"));
    const QString missing = Missing(*german_, asked);
    QVERIFY2(missing.isEmpty(), qPrintable("no German for: " + missing));
}

// A block that names the text but gives no German line, or an empty one, is still missing.
void GermanTextsTest::anEntryWithoutGermanCountsAsMissing() {
    const std::u16string text =
        u"1033=English\r\n1031=German\r\n\r\n"
        u"English=Given\r\nGerman=Gegeben\r\n\r\n"
        u"English=Same\r\nGerman=Same\r\n\r\n"
        u"English=Empty\r\nGerman=\r\n\r\n"
        u"English=Other language only\r\nFrench=Autre\r\n";
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    CLocText loc({}, kGerman);
    loc.LoadBytes(bytes);
    QVERIFY(loc.HasTranslation("Given"));
    QVERIFY(loc.HasTranslation("Same"));
    QVERIFY(!loc.HasTranslation("Empty"));
    QVERIFY(!loc.HasTranslation("Other language only"));
    QVERIFY(!loc.HasTranslation("Not listed"));
    QCOMPARE(Missing(loc, {"Given", "Empty", "h", "0 / 0"}), QString("Empty"));
}

// A pseudo-translation marks every text that goes through the translation; a text a window
// shows with a word outside the marks was set without it (a caption or text set after the
// window translated its controls, a literal given straight to a control) and would stay
// English for a German user, whatever the localisation file holds.
void GermanTextsTest::everyTextAWindowShowsWentThroughTheTranslation() {
    SetTranslator([&](std::string_view english) {
        const std::string text(english);
        if (text.empty() || text.find(kOpen) != std::string::npos) {
            return text;
        }
        return kOpen + german_->Translate(english) + kClose;
    });
    widget_test::MessageRecorder messages;
    widget_test::SimulatedTool tool(R"({"serial": "SIM00042"})");
    widget_test::EveryWindow every(tool);
    QStringList english;
    for (const auto& [name, make] : every.Windows()) {
        const std::unique_ptr<QWidget> window = make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(150);  // a timer tick or two fill the live texts
        for (const QString& text : ShownTexts(window.get())) {
            if (const QString rest = Unmarked(text); !rest.isEmpty()) {
                english << name + ": " + rest;
                qWarning("not through the translation: %s: %s", qPrintable(name), qPrintable(text));
            }
        }
        window->close();
    }
    for (const QString& text : messages.texts + messages.captions) {
        if (const QString rest = Unmarked(text); !rest.isEmpty()) {
            english << "message: " + rest;
        }
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
}

// The two searches below are only as good as what they find.
void GermanTextsTest::theSearchForUntranslatedTextsFindsThem() {
    QCOMPARE(Unmarked(QString(kOpen) + "Zähler" + kClose), QString());
    QCOMPARE(Unmarked(QString(kOpen) + "Seriennr." + kClose + " : SIM00042 HXD-118 300 dpi"),
             QString());
    QCOMPARE(Unmarked(QString(kOpen) + "Tray: %1" + kClose + " empty"), QString("empty"));
    QCOMPARE(Unmarked("Virtual Scanner"), QString("Virtual Scanner"));
    QCOMPARE(Unmarked(QString(kOpen) + "Stopptaste: " + kOpen + "gehalten" + kClose + kClose +
                      "\nFF 52h : 00000000h\n300dpi /tmp/scan.bmp"),
             QString());
    QCOMPARE(Unmarked("(C) 2026 Norvel service tool developers"), QString());
    QCOMPARE(Unmarked(QString(kOpen) + "Zähler" + kClose + " Saving"), QString("Saving"));
    const std::string source = R"src(
        throw CCmdError(TranslateText(kOnError));
        throw CCmdError(side == 1 ? kBackConnectError : kFrontConnectError);
        throw CCmdError("No paper (" + std::to_string(n) + ")");
        throw CCmdError(std::strerror(EISDIR));
        throw CCmdError(TranslateText("no memory"));
    )src";
    const std::vector<std::string> found = UntranslatedCommandErrors(source);
    QCOMPARE(found.size(), std::size_t{2});
    QCOMPARE(found[0], std::string("side == 1 ? kBackConnectError : kFrontConnectError"));
    QCOMPARE(found[1], std::string(R"src("No paper (" + std::to_string(n) + ")")src"));
}

void GermanTextsTest::everyCommandErrorOfAProcedureIsTranslated() {
    const auto root = TestPaths::SourceDir() / "src";
    QStringList untranslated;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        const auto relative = std::filesystem::relative(entry.path(), root);
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
            *relative.begin() == "cli") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream source;
        source << in.rdbuf();
        for (const std::string& argument : UntranslatedCommandErrors(source.str())) {
            untranslated << QString::fromStdString(relative.string() + ": " + argument);
        }
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(" | ")));
}

// The factory's analog check fills its numbers into the German text, also when a German
// text misplaces a placeholder (a %s is left as it is, not read).
void GermanTextsTest::theAnalogCheckSaysNgInGerman() {
    using Side = CFactoryAnalogCheck::Side;
    SetTranslator([&](std::string_view english) { return german_->Translate(english); });
    QCOMPARE(CFactoryAnalogCheck::FailureText(Side::On, 44, 0, 44),
             std::string("Registriersensor Ein fehlerhaft : 44 (0 - 44)"));
    QCOMPARE(CFactoryAnalogCheck::FailureText(Side::Off, 50, 3, 40),
             std::string("Registriersensor Aus fehlerhaft : 50 (3 - 40)"));
    SetTranslator([](std::string_view) { return std::string("%s NG %d"); });
    QCOMPARE(CFactoryAnalogCheck::FailureText(Side::On, 7, 0, 44), std::string("%s NG 7"));
}

QTEST_MAIN(GermanTextsTest)
#include "GermanTextsTest.moc"
