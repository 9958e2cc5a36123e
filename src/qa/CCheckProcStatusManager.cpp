/*
 * Forwards a check's progress texts to its status sink.
 */
#include "qa/CCheckProcStatusManager.h"

#include "base/Translate.h"

void CCheckProcStatusManager::PostText(const std::string& text) {
    sink_.StatusText(text);
}

void CCheckProcStatusManager::PostLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The text accumulates: lines {"A", "B"} post "A\r\n", then "A\r\nB\r\n".
        text += TranslateText(line);
        text += "\r\n";
        PostText(text);
    }
}
