/*
 * Keeps one process-wide translator behind a mutex.
 */
#include "app/Translate.h"

#include <mutex>

namespace {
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
    // The translator is copied under the lock and called outside it, so a slow translation never
    // holds up SetTranslator, and a swap during the call does not affect it.
    Translator translator;
    {
        std::lock_guard lock(TranslatorMutex());
        translator = ActiveTranslator();
    }
    return translator ? translator(english) : std::string(english);
}

void SetTranslator(Translator translator) {
    std::lock_guard lock(TranslatorMutex());
    ActiveTranslator() = std::move(translator);
}
