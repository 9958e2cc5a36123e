#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "draw/CCanvas.h"
#include "service/CRegistrationResult.h"

class CScannerCorvid;

// The manual adjustment window without its widgets: the registration correction in
// millimetres that the technician types or steps and writes as the scanner's one
// registration value, the preview scan of a sheet and the life of its file, and the
// one-value registration routine. Scanner operations throw CCmdError; the window decides
// whether a failure is shown.
class CScallingControlLogic {
public:
    struct Resolution {
        const char* name;
        int x;
        int y;
    };
    struct Size {
        const char* name;
        double widthMm;
        double lengthMm;
        int wholeLength;  // nonzero: the scan runs to the end of the sheet
    };
    static const std::array<Resolution, 2>& Resolutions();
    static const std::array<Size, 3>& Sizes();

    struct Area {
        int width;   // pixels
        int length;  // lines
    };
    // The window of the preview scan: each side at the entry's resolution, truncated.
    static Area AreaFor(const Resolution& resolution, const Size& size);

    // The file name of the preview in the temporary folder, shared with the registration
    // routine.
    static constexpr const char* kPreviewName = "PreViewFront.bmp";
    static constexpr const char* kOutOfRange = "Please set adjusted value between -0.8 to 0.8. ";
    static constexpr const char* kSuccess = "Success";

    explicit CScallingControlLogic(CScannerCorvid& scanner);
    // Removes the preview file.
    ~CScallingControlLogic();
    CScallingControlLogic(const CScallingControlLogic&) = delete;
    CScallingControlLogic& operator=(const CScallingControlLogic&) = delete;

    // The boot program knows no registration value: the window neither reads nor writes it.
    bool RegistrationAvailable() const;
    // The value the field shows when the window opens; nullopt in the boot program.
    std::optional<std::string> ReadShownValue();

    // The field's limit H in whole millimetres: the registration limit `Resist Max` in dots
    // at 600 dpi, converted and truncated (4 with the default 100).
    int StepLimit() const;
    // One step of the up-down control: up adds 0.1 mm, down takes 0.1 mm off, within
    // -H..H; a value outside that range goes to the nearer end. Answers the field's new text.
    static std::string Step(std::string_view text, bool up, int limit);

    // "&Set": the typed millimetres in hundredths, a half hundredth added and the rest cut
    // off toward zero (0.805 becomes 0.81, -0.8 becomes -0.79), as 600 dpi dots truncated
    // toward zero; nullopt when the text is no number or the hundredths lie outside
    // -0.8..0.8 mm.
    static std::optional<std::int16_t> ManualValue(std::string_view text);
    // Writes the typed value; nullopt (nothing written) when ManualValue refuses it or the
    // boot program runs, else the value written.
    std::optional<std::int16_t> Set(std::string_view text);
    // "Rese&t": writes 0; false (nothing written) in the boot program.
    bool Reset();

    // "Sca&n" (on a worker): a one-sided colour scan of the chosen size at the chosen
    // resolution after the quick lamp and analog adjustment, saved as the preview file.
    // Answers the file.
    std::filesystem::path Scan(const Resolution& resolution, const Size& size);
    // "&Registration Adjustment..." (on a worker): the one-value routine, which saves its
    // preview under the same name.
    CRegistrationResult RegistrationAdjustment();
    // The preview file once a scan or the routine has saved one (it may be missing when the
    // routine failed before saving).
    std::optional<std::filesystem::path> PreviewFile() const { return preview_; }
    // After the routine succeeded: its preview with the columns searched, the edges found and
    // the value written drawn on it (the picture hxd118ctl's --picture saves); a scan or a
    // failed routine clears it.
    const CCanvas* RegistrationPicture() const { return picture_ ? &*picture_ : nullptr; }
    // Removes the preview file when this window saved one; a name in its place that is not
    // the user's own regular file is left alone.
    void RemovePreview();

    // The field's text for millimetres: one decimal, and "0.0" for magnitudes below 0.1.
    static std::string MillimetreText(double mm);
    // Registration dots (600 dpi) as the field shows them.
    static std::string ValueText(std::int16_t dots);
    // The field's text as millimetres: a decimal number with a point or a comma, blanks
    // around it allowed; nullopt for anything else.
    static std::optional<double> ParseMillimetres(std::string_view text);

private:
    CScannerCorvid& scanner_;
    std::optional<std::filesystem::path> preview_;
    std::optional<CCanvas> picture_;
};
