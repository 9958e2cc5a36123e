/*
 * Checks the HTML health report: HtmlText escapes markup and repairs bad UTF-8,
 * CHealthPictures::All draws one picture per measured part of a report, and
 * CHealthReportPage::Html puts the texts and pictures into one page. HostileReport fills every
 * text the scanner supplies with markup, quotes or ampersands, so a page that copied them
 * unescaped would gain elements. The page test first looks at the raw HTML, then, when python3
 * with Pillow is present, parses the page and decodes its images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "report/CHealthPictures.h"
#include "report/CHealthReportPage.h"
#include "report/HtmlText.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

// A report as the collector makes one, with texts from the scanner that would be markup or
// a way out of an attribute if the page took them as they are.
CHealthReport HostileReport() {
    CHealthReport report;
    report.serial = "SN\"><script>alert(1)</script>";
    report.model = "HXD-118 <i>";
    report.firmware = "01.23'";
    report.totalCount = 1234;
    report.created = "2026-12-14T18:00:00Z";
    CHealthAttribute worn;
    worn.key = "led_headroom.front.red";
    worn.name = "LED drive headroom";
    worn.side = "front";
    worn.colour = "red";
    worn.value = 3.5;
    worn.low = 0;
    worn.watchLow = 10;
    worn.limitText = ">= 10 %";
    worn.unit = "%";
    // The report's only attribute, in the service state; the page test expects the service verdict
    // that follows from it.
    worn.state = HealthState::kService;
    worn.advice = "Replace the lamp <now> & check";
    report.attributes.push_back(worn);
    // Two sides by three colours gives six line profiles and six LED entries.
    for (const char* side : {"front", "back"}) {
        for (const char* colour : {"red", "green", "blue"}) {
            CHealthLineProfile line;
            line.side = side;
            line.colour = colour;
            line.whiteTarget = 3000;
            // Each line has 300 samples: raw white swings around 2800 by up to 200, shaded white
            // stays within 3000 to 3003, raw black within 50 to 55, shaded black within 0 to 2.
            for (int x = 0; x < 300; ++x) {
                line.whiteRaw.push_back(2800 + 200 * std::sin(x / 50.0));
                line.whiteShaded.push_back(3000 + (x % 4));
                line.blackRaw.push_back(50 + (x % 6));
                line.blackShaded.push_back(x % 3);
            }
            report.lines.push_back(line);
            report.leds.push_back({side, colour, 3000, 8191});
        }
    }
    // The first error code puts markup in its code and quotes in its time text.
    report.errorCodes = {{"E<21>", 4, "2026-11-02 \"10:14\"", false}, {"H03", 1, "", true}};
    return report;
}

// Plain text is kept, the five markup characters become entities, and a valid multi-byte sequence
// passes unchanged. A lead byte cut off at the end and the control byte 0x07 each become the
// replacement character U+FFFD, while a newline is kept.
TEST(HtmlText, EscapesMarkupAndKeepsTheTextValidUtf8) {
    const struct {
        std::string text;
        std::string html;
    } cases[] = {
        {"plain", "plain"},
        {"<a href='x'>&\"", "&lt;a href=&#39;x&#39;&gt;&amp;&quot;"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"line\nnext", "line\nnext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlText(c.text), c.html) << c.text;
    }
}

// For this report there are six pictures, white and black for each of the two sides, then the LED
// headroom and the error codes, each wider than 100 pixels; a report with nothing in it still
// yields two.
TEST(HealthPictures, DrawEachSideWhiteAndBlackTheLedsAndTheErrorLog) {
    const auto pictures = CHealthPictures::All(HostileReport());
    std::vector<std::string> keys;
    for (const auto& p : pictures) {
        keys.push_back(p.key);
        EXPECT_GT(p.canvas.Width(), 100) << p.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"levels.front.white", "levels.front.black",
                                              "levels.back.white", "levels.back.black",
                                              "led_headroom", "error_codes"}));
    // An empty report still draws (nothing measured: "no data").
    EXPECT_EQ(CHealthPictures::All(CHealthReport{}).size(), 2u);
}

// Reads the page with Python's own HTML parser: every text the scanner gave is text, no
// element or attribute points outside the page, and every picture is an inline PNG that
// Pillow decodes.
const char* const kPageCheck = R"(
import sys, base64, io
from html.parser import HTMLParser
from PIL import Image
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags = []; self.images = []; self.outside = []; self.text = []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, value in attrs:
            if name in ('src', 'href', 'action', 'srcset') and value is not None:
                if not value.startswith('data:image/png;base64,'):
                    self.outside.append(value)
                elif tag == 'img':
                    self.images.append(value)
    def handle_data(self, data):
        self.text.append(data)
page = Page()
page.feed(open(sys.argv[1], encoding='utf-8').read())
print('tags', ' '.join(sorted(set(page.tags))))
print('outside', len(page.outside))
for uri in page.images:
    image = Image.open(io.BytesIO(base64.b64decode(uri.split(',', 1)[1])))
    image.load()
    print('image', image.format, image.size[0], image.size[1])
text = ''.join(page.text)
print('serial', 'SN"><script>alert(1)</script>' in text)
print('advice', 'Replace the lamp <now> & check' in text)
)";

// The raw page must not contain a script tag and must give the service verdict. Only then is the
// optional parse run, and it is skipped when python3 or Pillow is missing.
TEST(HealthReportPage, IsOneSelfContainedPageWithTheTextsEscaped) {
    const std::string html = CHealthReportPage::Html(HostileReport());
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("Verdict: service needed"), std::string::npos);
    if (!ExternalTool::Available("/usr/bin/python3") ||
        ExternalTool::RunPython("import PIL", {}).exitCode != 0) {
        GTEST_SKIP() << "Pillow for /usr/bin/python3 is missing";
    }
    TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "report.html";
    std::ofstream(file, std::ios::binary) << html;
    // The script prints the sorted tag names on one line, the count of links not pointing to
    // inline PNG data, one line per decoded image, and whether the serial and advice texts come
    // back unchanged as page text.
    const auto result = ExternalTool::RunPython(kPageCheck, {file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("outside 0\n"), std::string::npos) << out;
    // No element of the scanner's texts became a tag.
    EXPECT_EQ(out.find(" script"), std::string::npos) << out;
    // The tag names are joined with spaces, so " i " finds an i element between two other tags.
    EXPECT_EQ(out.find(" i "), std::string::npos) << out;
    std::size_t images = 0;
    // Counts every "image PNG" line; searching again from at + 1 moves past the match just found.
    for (std::size_t at = out.find("image PNG"); at != std::string::npos;
         at = out.find("image PNG", at + 1)) {
        ++images;
    }
    // Six images, one for each picture drawn for this report.
    EXPECT_EQ(images, 6u) << out;
    EXPECT_NE(out.find("serial True"), std::string::npos) << out;
    EXPECT_NE(out.find("advice True"), std::string::npos) << out;
}

}  // namespace
