#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Scanner/adjust/AdjustFormat.h"
#include "Scanner/adjust/CSumBuf.h"

class CImage;
class CScannerCorvid;

// What every adjustment procedure needs from the scanner object: its settings record, its
// reference reads, the log, the progress texts a waiting window shows, message boxes for
// the user-interface thread, and the profile values of section "Scanner" read at each run.
class CAdjustProcedure {
public:
    explicit CAdjustProcedure(CScannerCorvid& scanner) : s_(scanner) {}
    virtual ~CAdjustProcedure() = default;

protected:
    template <typename... Values>
    void Log(const char* format, Values... values) const {
        LogText(adjust::Format(format, values...));
    }
    void LogText(const std::string& line) const;
    // Logs the text and puts it on the progress queue.
    void Progress(const std::string& text) const;
    // Only puts it on the progress queue (the caller logs its own line).
    void ProgressOnly(const std::string& text) const;
    // A message box the user must see; the window showing the work takes it from the notice
    // queue.
    void Notice(const std::string& text) const;
    // An integer of section "Scanner", read now; the default when it is missing.
    int ProfileInt(const char* entry, int defaultValue) const;
    std::filesystem::path TempFolder() const;
    // The folder for a diagnostic file; nullopt (and a log line naming the file) when the
    // run has none.
    std::optional<std::filesystem::path> DebugFolder(const char* name) const;
    // Diagnostic files in the temporary folder; a failure to write one is logged, not
    // raised, since the adjustment itself does not depend on them.
    void WriteDebugBitmap(const CImage& image, const char* name) const;
    void WriteDebugText(const std::vector<std::uint8_t>& values, const char* name) const;

    // A setting item applied to the scanner object's settings, as the scan messages do.
    void Item(int item, std::int32_t value);
    // Items 23..34 (every LED channel of both sides), 39 and 42 (no lighting colour, no
    // dropout) to 0.
    void AllLedsOff();
    // Prepares the settings for an averaged reference read of eight lines at the full width
    // in 12 bits, both resolutions the X resolution.
    void PrepareEightLineRead(std::int32_t acquisitionMode, bool duplex);
    // Sets up a duplex 300 dpi line-order scan of a chart sheet, then picks the sheet and
    // holds it at the registration sensor. options sets the procedure's own scan-mode
    // members, before the additional scan-mode page is sent; keepAdditionalTemplate sends
    // that page with its template byte instead of the record's additional-mode flag.
    void PickChartSheet(const std::function<void()>& options, bool keepAdditionalTemplate);
    // A reference read into the buffer (prepare: send the scan-mode and window set-up first).
    // The registers the procedures set (front and back, bytes 0 and 1) are spread to the
    // per-colour registers of each side that the adjustment data page carries, so that the
    // read measures the values the procedure is adjusting.
    void ReadReference(CSumBuf& buffer, bool prepare);
    // The light and analog measurements' read: an 8-line strip in the current acquisition
    // mode with the colour filters off for the read, the registers spread as above; the two
    // scan-mode option members are 0 afterwards.
    void ReadStrip(CSumBuf& buffer);
    void SpreadRegisters();

    // The front and back buffers of an averaged line: for three planes the first halves of
    // the planes joined, and the second halves; for one plane its two halves.
    void FrontAndBack(const CSumBuf& line, CSumBuf& front, CSumBuf& back) const;

    CScannerCorvid& s_;
};
