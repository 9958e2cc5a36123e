/*
 * Keeps one translator for the whole process behind a mutex. SetTranslator replaces it.
 * TranslateText copies it while holding the lock and calls the copy after releasing it, so a slow
 * translation does not hold the lock and a replacement made at the same time does not touch a call
 * already running.
 */
#include "base/Translate.h"

#include <memory>
#include <mutex>

#include "base/CLocText.h"

namespace {
// The mutex and the translator are statics inside functions, so their use does not depend on the
// order in which static objects of different files are initialised.
std::mutex& TranslatorMutex() {
    static std::mutex mutex;
    return mutex;
}
Translator& ActiveTranslator() {
    static Translator translator;
    return translator;
}
}  // namespace

std::string TranslateText(std::string_view english) {
    Translator translator;
    {
        std::lock_guard lock(TranslatorMutex());
        translator = ActiveTranslator();
    }
    // When no translator has been set, the English text comes back unchanged.
    return translator ? translator(english) : std::string(english);
}

void SetTranslator(Translator translator) {
    std::lock_guard lock(TranslatorMutex());
    ActiveTranslator() = std::move(translator);
}

std::vector<std::string> InstallLocalisation(std::uint32_t userLanguage) {
    // The lambda captures the shared_ptr, which keeps the tables alive for as long as this
    // translator, or any copy of it, exists.
    auto tables = std::make_shared<CLocText>(CLocText::DefaultCandidates(), userLanguage);
    std::vector<std::string> problems = tables->Load();
    // The translator is installed even when Load reported problems; the caller receives the
    // problems to report them.
    SetTranslator([tables](std::string_view english) { return tables->Translate(english); });
    return problems;
}

std::vector<std::string> TranslateWindowTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> translated;
    translated.reserve(texts.size());
    for (const std::string& text : texts) {
        // Empty texts pass through without being looked up.
        translated.push_back(text.empty() ? text : TranslateText(text));
    }
    return translated;
}
