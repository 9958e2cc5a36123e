// Every text the tool passes to the translation has its German in the localisation file
// shipped with the tool: the texts the sources name at their translation calls, and the
// texts every window hands to the translation when it opens (captions built at run time
// among them).
#include <QtTest>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/CLocText.h"
#include "base/Translate.h"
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
// Translatable("...") and an adjustment's Notice("...") (the window translates notices),
// with adjacent literals joined as the compiler joins them.
std::vector<std::string> TextsAtTranslationCalls(const std::string& source) {
    static const std::regex call(
        R"re(\b(?:TranslateText|Tr|Translatable|Notice)\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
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

private:
    std::unique_ptr<CLocText> german_;
};

void GermanTextsTest::extractorFindsTextsAtEveryKindOfCall_data() {
    QTest::addColumn<QString>("text");
    // One of each kind: a window's Tr, a core TranslateText, a marked table entry, a joined
    // marked literal, a notice, an escaped line feed.
    for (const char* text :
         {"Firm Load", "Data Compare Error", "No page was found in the feeder.",
          "Invalid operation code", "No paper", "Failure Loading", "Cover Open.",
          "Wait!\nA minute to complete for Light Adjustment.",
          "When you use a laptop computer, the power source should be taken via AC adapter, "
          "not via battery."}) {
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

QTEST_MAIN(GermanTextsTest)
#include "GermanTextsTest.moc"
