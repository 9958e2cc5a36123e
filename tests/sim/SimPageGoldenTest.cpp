/*
 * Checks that the simulated page generator sends exactly the same page bytes for a fixed set of
 * scan settings across six simulated units. Job turns each Setting row into a scanner job, and
 * UnitImaging turns it into imaging physics; both feed a CSimPageGenerator. PageHash folds the
 * page's geometry and every line into a 64-bit FNV-1a value. The test then compares that value
 * with the kGolden row that has the same name, so every name in kSettings needs a matching golden
 * entry. Unit 0 is the default configuration, and units 1 to 5 are drawn by CSimPopulation from a
 * seed computed from the unit number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/CSimConfig.h"
#include "sim/CSimDokotaiArea.h"
#include "sim/CSimPageGenerator.h"
#include "sim/CSimPopulation.h"

// The raw lines the simulator sends are what every adjustment and scan test measures: a
// faster page generator must send exactly the same bytes. Each case's hash was taken from
// the page generator before it was made faster; a change to the simulated physics changes
// them on purpose, and then they are taken anew (SIM_PAGE_GOLDEN_PRINT=1 prints the table).

namespace {

// Used as kInch / 2 = 600 units (half an inch) for most document lengths, and as kInch * 14 =
// 16800 for the whole-sheet settings.
constexpr std::uint32_t kInch = 1200;  // window positions are in 1/1200 inch

// FNV-1a, 64 bits: enough to tell pages apart, simple enough to need no library.
class Fnv64 {
public:
    // Takes each byte in turn: xor it into the state, then multiply by the 64-bit FNV prime, with
    // unsigned wrap-around giving the modulo 2^64.
    void Add(const Byte* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
        }
    }
    // Hashes an integer as eight bytes, low byte first, so the result does not depend on the
    // host's byte order.
    void Add(std::int64_t value) {
        Byte bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<Byte>(value >> (8 * i));
        Add(bytes, 8);
    }
    std::uint64_t Value() const { return hash_; }

private:
    // The FNV-1a 64-bit offset basis; every hash starts from it.
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// What the analog registers and LEDs are set to.
enum class Analog {
    Nominal,     // a well-lit chart
    PerColour,   // each colour and side its own gain, offset and drive
    Clipping,    // gain high enough to clip white, an offset that clips black
    NoOpposite,  // the opposite lamps off
};

// Printed keeps the unit's chart as configured, Blank clears both sides, and BothSides adds marks
// to the back and one to the front (see UnitImaging).
enum class Chart { Printed, Blank, BothSides };

// Rows in kSettings are positional aggregate initializers. A field is left at its default unless a
// row spells out every field before it, so reordering these fields would silently change the cases
// and their hashes.
struct Setting {
    const char* name;
    Byte identifier;  // 255 dark, 254 plate, 253 strip, else a document
    int xres;
    // The rows use 8, 12 or 16; Job passes the value unchanged as the window's bits per pixel.
    int bits;
    bool colour;
    bool duplex;
    // Job turns true into window order 0x20 and false into 0x10.
    bool pixelOrder;
    int sensorType;
    std::uint32_t top;     // 1/1200 inch
    std::uint32_t length;  // 1/1200 inch
    // Copied to the window's fullLength flag; the whole-sheet rows set it together with a 14-inch
    // length.
    bool fullLength = false;
    Analog analog = Analog::Nominal;
    Chart chart = Chart::Printed;
    // When true, Job attaches the table built by DokotaiTable.
    bool dokotai = false;
    bool sheetOverPlate = false;
    bool defects = false;
    bool paperPath = false;  // registration, scale rate, sensor distance, cold LEDs
    // Left edge and width in 1/1200 inch. The default width of 11232 is 9.36 inches; only the
    // narrow row overrides these, with 1500 and 6000.
    std::uint32_t left = 0;
    std::uint32_t width = 11232;
};

// A light correction table as the service tool leaves it in flash: gray and colour entries
// at 300 and 600 dpi for both sides, with a few broken coefficients (0, erased).
std::shared_ptr<const CSimDokotaiArea> DokotaiTable() {
    // One record per entry: side 0 or 1, samples 1 or 3, the resolution, and a byte stored at
    // offset 33 of the record's header.
    struct Entry {
        int side, samples, resolution, filterB;
    };
    const Entry entries[] = {{0, 1, 300, 0}, {1, 1, 300, 0}, {0, 3, 600, 0},
                             {1, 3, 600, 0}, {0, 3, 600, 2}, {1, 1, 600, 0}};
    // A 12-byte file header: bytes 0..3 stay zero, bytes 4..7 hold 1, and bytes 8..11 hold the
    // entry count, which is 6.
    std::vector<Byte> bytes(12, 0);
    // Writes value little-endian into width bytes starting at at. Indexing is unchecked, so the
    // buffer must already be sized to cover them.
    const auto put = [&](std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<Byte>(value >> (8 * i));
        }
    };
    put(4, 1, 4);
    put(8, static_cast<std::uint32_t>(std::size(entries)), 4);
    for (const Entry& e : entries) {
        // An entry at 300 dpi gets 2552 positions; any other resolution gets 5104.
        const std::uint32_t width = e.resolution == 300 ? 2552 : 5104;
        // Example: a 600 dpi entry with 3 samples has 5104 * 3 = 15312 values, so its record takes
        // 34 + 30624 bytes, while a 300 dpi entry with 1 sample takes 34 + 5104 = 5138 bytes.
        const std::size_t values = width * static_cast<std::size_t>(e.samples);
        const std::size_t at = bytes.size();
        // Grows the buffer before the puts below write into it: a 34-byte record header followed
        // by two bytes per value.
        bytes.resize(at + 34 + 2 * values, 0);
        put(at, 34, 2);
        put(at + 2, static_cast<std::uint32_t>(e.side), 2);
        put(at + 4, static_cast<std::uint32_t>(e.samples), 2);
        put(at + 6, 16, 2);
        put(at + 8, 4096, 4);
        put(at + 12, width, 4);
        put(at + 16, width * 2, 4);
        put(at + 20, static_cast<std::uint32_t>(values * 2), 4);
        put(at + 24, static_cast<std::uint32_t>(e.resolution), 2);
        put(at + 26, 1, 2);
        put(at + 28, 1, 4);
        bytes[at + 33] = static_cast<Byte>(e.filterB);
        for (std::size_t v = 0; v < values; ++v) {
            // Values cycle through 4096..4695. For example, v = 0 on side 1 gives 4096 + 11 =
            // 4107, so the two sides get different values.
            std::uint32_t value = 4096 + static_cast<std::uint32_t>((v * 37 + 11 * e.side) % 600);
            // Every 997th value starting at v = 5 is forced to 0, and every 1499th starting at v =
            // 7 to 65535; where both rules apply, the later assignment wins.
            if (v % 997 == 5) value = 0;
            if (v % 1499 == 7) value = 65535;
            put(at + 34 + 2 * v, value, 2);
        }
    }
    // Pads the buffer out to CSimDokotaiArea::kSize with 0xFF bytes before parsing.
    bytes.resize(CSimDokotaiArea::kSize, 0xFF);
    // Built anew for each Job call whose setting asks for it, then shared with that job as const.
    return std::make_shared<CSimDokotaiArea>(CSimDokotaiArea::Parse(bytes));
}

// Unit 0 keeps CSimConfig's defaults. Any higher unit is drawn by CSimPopulation from the seed
// unit * 7919 + 3; for example, unit 2 uses 15841.
SimImaging UnitImaging(int unit, const Setting& setting) {
    CSimConfig config;
    if (unit > 0) {
        CSimPopulation::DrawUnit(static_cast<std::uint64_t>(unit) * 7919u + 3, config);
    }
    SimImaging imaging = config.imaging;
    // The chart changes are applied after the draw, so they override whatever chart the unit was
    // given.
    if (setting.chart == Chart::Blank) {
        imaging.chart.front.clear();
        imaging.chart.back.clear();
    } else if (setting.chart == Chart::BothSides) {
        // Replaces the back marks outright but only appends to the front, keeping the unit's own
        // front chart.
        imaging.chart.back = {{3.0, 2.0, 0.10}, {7.5, 0.05, 0.30}, {9.0, 1.5, 0.02}};
        imaging.chart.front.push_back({6.5, 1.0, 1.10});  // whiter than the sheet
    }
    // The defects are one fixed set, the same for every unit, and they replace any the draw
    // produced.
    if (setting.defects) {
        SimDefects& d = imaging.defects;
        d.columns = {{0, 20.0, 21.0, 0.2, 0.0, false},
                     {1, 50.0, 50.5, 1.0, 40.0, false},
                     {0, 100.0, 100.2, 1.0, 0.0, true},
                     {1, 150.0, 160.0, 0.7, 5.0, false}};
        d.leds = {{0, 1, 0.3}, {1, 2, 0.0}};
        d.streaks = {{0, 60.0, 1.5, 0.3}, {1, 120.0, 0.8, 0.5}};
        d.disconnected = {{1, 2}};
    }
    return imaging;
}

// Both windows of the job are identical, and the x and y resolutions are equal.
SimScanJob Job(const Setting& setting, int unit) {
    SimScanJob job;
    SimWindowData window;
    window.set = true;
    window.xResolution = static_cast<std::uint16_t>(setting.xres);
    window.yResolution = static_cast<std::uint16_t>(setting.xres);
    window.left = setting.left;
    window.top = static_cast<std::int32_t>(setting.top);
    window.width = setting.width;
    window.length = setting.length;
    // Composition 5 for colour, 2 for gray.
    window.composition = setting.colour ? 5 : 2;
    window.bitsPerPixel = static_cast<Byte>(setting.bits);
    window.order = setting.pixelOrder ? 0x20 : 0x10;
    window.fullLength = setting.fullLength;
    job.windows = {window, window};
    job.duplex = setting.duplex;
    job.identifier = setting.identifier;
    job.sensorType = setting.sensorType;
    // Varies the scan number by unit: unit 0 gives 2, unit 5 gives 67.
    job.scanNumber = static_cast<std::uint64_t>(unit) * 13 + 2;
    // Fills the analog values for two sides by three colours. The index i runs from 0 to 5, so
    // every pair gets distinct PerColour values.
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 3; ++c) {
            const auto i = static_cast<int>(s * 3 + c);
            switch (setting.analog) {
                case Analog::Nominal:
                case Analog::NoOpposite:
                    job.gains[s][c] = 96;
                    job.offsets[s][c] = 24;
                    job.leds[s][c] = 2600;
                    job.oppositeLeds[s][c] = setting.analog == Analog::Nominal ? 1400 : 0;
                    break;
                case Analog::PerColour:
                    // With i from 0 to 5, gains span 60..175, offsets 10..55, LED drive 1500..4555
                    // and opposite drive 900..2405, all within their types.
                    job.gains[s][c] = static_cast<Byte>(60 + 23 * i);
                    job.offsets[s][c] = static_cast<Byte>(10 + 9 * i);
                    job.leds[s][c] = static_cast<std::uint16_t>(1500 + 611 * i);
                    job.oppositeLeds[s][c] = static_cast<std::uint16_t>(900 + 301 * i);
                    break;
                case Analog::Clipping:
                    // Colour channel 1 gets gain 0 and offset 255, and the others get 250 and 5,
                    // pushing the channels to opposite extremes.
                    job.gains[s][c] = static_cast<Byte>(c == 1 ? 0 : 250);
                    job.offsets[s][c] = static_cast<Byte>(c == 1 ? 255 : 5);
                    job.leds[s][c] = 8191;
                    job.oppositeLeds[s][c] = 8191;
                    break;
            }
        }
    }
    // The filter settings are the same for every case.
    job.filterA = {1, 1};
    job.filterB = {2, 0};
    if (setting.dokotai) job.dokotai = DokotaiTable();
    job.sheetOverPlate = setting.sheetOverPlate;
    // The paper-path values shift with the unit. Unit 0 gives onDots 14, offDots 9, fbOffsetDots
    // -2, scaleRate 32678, sensorCorrection 7620, position 0 and coldness 0.8; unit 5 gives 9, 14,
    // 3, 32878, 8105, 2 and 0.3.
    if (setting.paperPath) {
        job.onDots = 14 - unit;
        job.offDots = 9 + unit;
        job.fbOffsetDots = unit - 2;
        job.scaleRate = static_cast<std::uint16_t>(32768 - 90 + 40 * unit);
        job.sensorCorrection = 2540 * 3 + 97 * unit;
        job.position = unit % 3;
        job.ledColdness = {0.8 - 0.1 * unit, 0.35};
    }
    return job;
}

// Hashes the page's shape first (line count, bytes per line, top edge, back shift, valid pixels),
// then every line's bytes in order. Two pages with equal pixels but different geometry therefore
// hash differently.
std::uint64_t PageHash(const CSimPageGenerator& page) {
    Fnv64 hash;
    hash.Add(page.Lines());
    hash.Add(static_cast<std::int64_t>(page.LineBytes()));
    hash.Add(page.TopEdgeLine());
    hash.Add(page.BackShift());
    hash.Add(page.ValidPixels());
    // One buffer, sized to LineBytes, is reused for every line that Line fills.
    std::vector<Byte> line(page.LineBytes());
    for (int y = 0; y < page.Lines(); ++y) {
        page.Line(y, line.data());
        hash.Add(line.data(), line.size());
    }
    return hash.Value();
}

// clang-format off
const Setting kSettings[] = {
    // Documents, shaded to 8 bits in the sensor's chip interleaving.
    {"600 dpi colour duplex", 0x00, 600, 8, true, true, false, 0, 0, kInch / 2},
    {"600 dpi colour duplex, chart's trailing end", 0x00, 600, 8, true, true, false, 0,
     13400, kInch * 6 / 10},
    {"300 dpi gray simplex, whole sheet", 0x00, 300, 8, false, false, false, 2, 0, kInch * 14,
     true},
    {"400 dpi colour duplex, per-colour analog", 0x00, 400, 8, true, true, false, 0, 0, kInch / 2,
     false, Analog::PerColour},
    {"600 dpi gray duplex, light correction", 0x00, 600, 8, false, true, false, 3, 0, kInch / 2,
     false, Analog::Nominal, Chart::BothSides, true},
    {"300 dpi colour duplex, light correction, paper path", 0x00, 300, 8, true, true, false, 0, 0,
     kInch, false, Analog::Nominal, Chart::Printed, true, false, false, true},
    {"600 dpi colour duplex, blank sheets", 0x00, 600, 8, true, true, true, 2, 0, kInch / 3,
     false, Analog::Nominal, Chart::Blank},
    {"600 dpi colour duplex, defects", 0x00, 600, 8, true, true, false, 0, 0, kInch / 3, false,
     Analog::Nominal, Chart::BothSides, false, false, true},
    {"600 dpi colour duplex, clipping, paper path, narrow", 0x00, 600, 8, true, true, false, 0,
     600, kInch / 3, false, Analog::Clipping, Chart::BothSides, false, false, false, true, 1500,
     6000},
    {"300 dpi gray duplex, whole sheet, paper path", 0xF6, 300, 8, false, true, false, 0, 0,
     kInch * 14, true, Analog::PerColour, Chart::BothSides, false, false, false, true},
    // Documents read raw at 12 and 16 bits.
    {"600 dpi colour duplex 12 bits", 0x00, 600, 12, true, true, false, 0, 0, kInch / 4, false,
     Analog::NoOpposite, Chart::BothSides},
    {"600 dpi colour simplex 16 bits pixel order", 0x00, 600, 16, true, false, true, 3, 0,
     kInch / 4, false, Analog::PerColour},
    {"400 dpi gray simplex 12 bits", 0x00, 400, 12, false, false, false, 0, 0, kInch / 3},
    {"600 dpi colour duplex 12 bits pixel order, defects", 0xF8, 600, 12, true, true, true, 2,
     0, kInch / 4, false, Analog::Nominal, Chart::Printed, false, false, true, true},
    // Reference reads: the plate, the strip, a sheet over the plate, darkness.
    {"plate 600 dpi colour duplex 12 bits", 0xFE, 600, 12, true, true, false, 0, 0, kInch / 20},
    {"plate 300 dpi gray simplex 12 bits pixel order", 0xFE, 300, 12, false, false, true, 2, 0,
     kInch / 10, false, Analog::PerColour},
    {"plate 600 dpi gray duplex 12 bits, defects", 0xFE, 600, 12, false, true, false, 0, 0,
     kInch / 20, false, Analog::Nominal, Chart::Printed, false, false, true},
    {"strip 600 dpi colour duplex 16 bits", 0xFD, 600, 16, true, true, false, 3, 0, kInch / 20,
     false, Analog::PerColour},
    {"sheet over plate 300 dpi colour duplex 12 bits", 0xFE, 300, 12, true, true, false, 0, 0,
     kInch / 10, false, Analog::Nominal, Chart::Printed, false, true, false, true},
    {"plate 600 dpi colour duplex 8 bits", 0xFE, 600, 8, true, true, false, 0, 0, kInch / 20,
     false, Analog::Clipping},
    {"dark 600 dpi colour duplex 12 bits", 0xFF, 600, 12, true, true, false, 0, 0, kInch / 20},
    {"dark 300 dpi gray simplex 16 bits", 0xFF, 300, 16, false, false, false, 2, 0, kInch / 10,
     false, Analog::PerColour},
};
// clang-format on

// Each setting's page hash for the default unit, then units 1..5.
struct Golden {
    // Must equal a Setting's name exactly, because the test finds rows by name, not by position.
    const char* name;
    // Index 0 is the default unit; indices 1..5 are the drawn units.
    std::array<std::uint64_t, 6> hashes;
};
const Golden kGolden[] = {
    {"600 dpi colour duplex",
     {0x40A5BA4EA90A4F7Eull, 0xBD94A83F39ABEDD0ull, 0x3A5F2BECE4928705ull, 0x6C3DF2C4C954A79Cull,
      0xE6D43F468B2D4B0Full, 0x6203D8462EA178C1ull}},
    {"600 dpi colour duplex, chart's trailing end",
     {0xCDDD3746E97B50F4ull, 0xBE13788DE7A01D4Cull, 0x4E3E0E96DD36E72Bull, 0x3F7D063BB062C645ull,
      0x545A08557E5F3225ull, 0x24A78289A71DDC4Aull}},
    {"300 dpi gray simplex, whole sheet",
     {0x1184D6278BF1203Cull, 0xB5454A8DDD063BBFull, 0xFB76225FAAC1C85Dull, 0xE8592AFD5D7BAE53ull,
      0x02CBFA50D9B24EE5ull, 0x2BCB25310782F154ull}},
    {"400 dpi colour duplex, per-colour analog",
     {0xD94D25123C162DC5ull, 0x0BF479D860C8AA8Dull, 0x1B8245A1657E1E7Full, 0x0434F557DA338DCAull,
      0x4316B368344B41D5ull, 0x795CBE179F565EE4ull}},
    {"600 dpi gray duplex, light correction",
     {0xCEAECEAC13643D57ull, 0xEC9EA8BA6DD914C9ull, 0x5F7559ACE5BDEE34ull, 0x96363D90243C36CEull,
      0xFD2E8938F26483D8ull, 0xAAFAC863729A990Eull}},
    {"300 dpi colour duplex, light correction, paper path",
     {0x969B9DC2E6975F78ull, 0xB37A22FAF46C00DEull, 0x73059CEF435BA8C8ull, 0x3DFF8386B369BDABull,
      0xAFF76B16B39E9231ull, 0x92CCCBE4666C9722ull}},
    {"600 dpi colour duplex, blank sheets",
     {0xC5D776B469DDF7CBull, 0xB1E2070C955C8601ull, 0xB8976D2404B7C84Bull, 0x1882340DC83E57E1ull,
      0xA3B321D0166B9787ull, 0xDC2909E8B4EDA0ACull}},
    {"600 dpi colour duplex, defects",
     {0x0983BD4BFED38C06ull, 0x515D487721040BA9ull, 0xFD3ED46BB39665EAull, 0x2F9461C061236368ull,
      0x76F2CBCFBBD8D348ull, 0xA85CA9433D454770ull}},
    {"600 dpi colour duplex, clipping, paper path, narrow",
     {0xCDD2F83A171AF319ull, 0x73D38613AC5E09D2ull, 0xABB0C6FAB8B353E0ull, 0x72BD1A64B2BE0C70ull,
      0x3E8B7D0E099A4781ull, 0x4379FF709FF30D81ull}},
    {"300 dpi gray duplex, whole sheet, paper path",
     {0x89ABD25F65D979B1ull, 0xE0C84B72AFD27868ull, 0x85961223583D2C58ull, 0x795C7844151B8802ull,
      0x68090E0939C089C4ull, 0x98D0F448A9D39949ull}},
    {"600 dpi colour duplex 12 bits",
     {0x876DE5A8811E81C9ull, 0xA07CFDDD806D1C3Eull, 0x5DEE8626E5563F12ull, 0x3960BB1305EF58F3ull,
      0x49DBBE47E23933A5ull, 0x89B532C4BA8D098Dull}},
    {"600 dpi colour simplex 16 bits pixel order",
     {0x39306B8F0EB11B71ull, 0x53EF9D769A2A58FFull, 0x0FE90266B3C0BBF6ull, 0xC33EE8FF955C008Eull,
      0x30844C08AE0AFBFCull, 0xA5D920F594744AA1ull}},
    {"400 dpi gray simplex 12 bits",
     {0xE427B1B9B0DC665Eull, 0xF3C0BC163344158Dull, 0x2EC51680F85F7109ull, 0x0BD9B15AF15E4C5Eull,
      0x13B66AB5B78F19FDull, 0x85ABB7874F59BD99ull}},
    {"600 dpi colour duplex 12 bits pixel order, defects",
     {0x9FD3A1455C073449ull, 0x7A795FDAAD079A58ull, 0xF0F4D25489C67A26ull, 0x82787767535F3884ull,
      0xB39FEB93D7D86ED2ull, 0xFF2C9CB09394C9C4ull}},
    {"plate 600 dpi colour duplex 12 bits",
     {0xB127B9A873EB43F3ull, 0x9C578F4E8EEF5CABull, 0xEFE1D8C278FDD758ull, 0xFC68EB7AEAC6761Aull,
      0x88FF4E7581EFD83Eull, 0x3C724F565CB70E8Dull}},
    {"plate 300 dpi gray simplex 12 bits pixel order",
     {0x12071FF581412C3Cull, 0x384CEC2A16D6521Bull, 0x7EE2B4AD23CED9E6ull, 0x2233B3C8F80EFDBBull,
      0x296CE320C3D581B2ull, 0xF7F5D63E5B3C6E9Bull}},
    {"plate 600 dpi gray duplex 12 bits, defects",
     {0x07BD71D2D593125Cull, 0x7CFF8B85B546540Eull, 0x686741376961C2A5ull, 0xA440608190B3523Dull,
      0x4A3C6900D982DB1Dull, 0x108F28DB47C13ECEull}},
    {"strip 600 dpi colour duplex 16 bits",
     {0x9E3F460DA762E89Bull, 0x442CFDB399A2058Dull, 0xB28E62B3577162C6ull, 0x47AB6E3F85DC95DBull,
      0xA6A6AA36900B0C74ull, 0xD847ED1C4DFAD4AAull}},
    {"sheet over plate 300 dpi colour duplex 12 bits",
     {0x7836C7060C690F4Full, 0xE7D2636AC5E17DD8ull, 0x38BBDA466ABEA037ull, 0x68931AF9B3ED7EF0ull,
      0xDEA59275332904BAull, 0xAC8B5BE012E3D3B5ull}},
    {"plate 600 dpi colour duplex 8 bits",
     {0x04A302EEC28D9374ull, 0x654223408C0D6098ull, 0xA80B8A688769F03Cull, 0x52AA5FCB23215FCEull,
      0x4EEE2DCE3D0F4D2Aull, 0x681472E8B0C375C7ull}},
    {"dark 600 dpi colour duplex 12 bits",
     {0x3DFFD4B72EB92A73ull, 0xB82FCD5B44F54B85ull, 0x802F33D6C91FA134ull, 0xAB59FB0175BDA7F2ull,
      0x7BA45ACC3F89486Bull, 0xA388D501AD21FD88ull}},
    {"dark 300 dpi gray simplex 16 bits",
     {0xE064D6043C0DC573ull, 0x2236FE5B41E9CE06ull, 0x819E71774034026Bull, 0xDA8CDDED3B699E5Cull,
      0xEE2CB560DB6B8F44ull, 0x85C4E278CFF57915ull}},
};

TEST(SimPageGoldenTest, PagesAreTheSameBytesAsBefore) {
    const bool print = std::getenv("SIM_PAGE_GOLDEN_PRINT") != nullptr;
    for (const Setting& setting : kSettings) {
        // A linear search by name. A setting without a golden row stops the test with its name
        // through ASSERT_NE.
        const auto golden =
            std::find_if(std::begin(kGolden), std::end(kGolden),
                         [&](const Golden& g) { return std::string(g.name) == setting.name; });
        ASSERT_NE(golden, std::end(kGolden)) << setting.name;
        std::array<std::uint64_t, 6> got{};
        for (int unit = 0; unit < 6; ++unit) {
            // A new generator is built for each unit from that unit's imaging and job.
            const CSimPageGenerator page(UnitImaging(unit, setting), Job(setting, unit));
            got[static_cast<std::size_t>(unit)] = PageHash(page);
            // EXPECT rather than ASSERT, so every mismatching unit is reported and the print below
            // still runs.
            EXPECT_EQ(got[static_cast<std::size_t>(unit)],
                      golden->hashes[static_cast<std::size_t>(unit)])
                << setting.name << ", unit " << unit;
        }
        // Prints the computed hashes whether or not they matched, in the same literal form as
        // kGolden, so the output can be pasted into the table.
        if (print) {
            std::printf("%s:", setting.name);
            for (std::uint64_t h : got) std::printf(" 0x%016" PRIX64 "ull,", h);
            std::printf("\n");
        }
    }
}

}  // namespace
