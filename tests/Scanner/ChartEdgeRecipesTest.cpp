// The mechanical adjustments' edge-search recipes, written here from their definitions and
// run through the raw acquisition and the edge searches against the simulator's default
// chart: each must find the error planted in the simulated unit. They stand apart from the
// adjustment procedures on purpose, so that the chart is checked against the recipes
// themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "ScannerFixture.h"
#include "commands/CPageData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace {

constexpr int kRegistMax = 100;     // the registration limit M
constexpr int kMaxWidth300 = 2808;  // 5616 base units at 600 dpi, sensor type 0
constexpr int kUsableWidth300 = kMaxWidth300 - 256;

class ChartEdgeRecipes : public scanner_test::ScannerOnSimulator {
protected:
    // A new unit with this configuration (the scanner object in front of the old one goes
    // first).
    void Start(const std::string& configJson) {
        scanner_.reset();
        sim_.reset();
        ScannerOnSimulator::Start(configJson);
        if (HasFatalFailure()) {
            return;
        }
        CScannerCorvid& s = Scanner();
        scanner_test::UseDuplexAt300(s);
        // Fixed analog values that light the chart well stand in for the quick adjustment.
        scanner_test::SetFixedLight(s, 120, 10, 900);
        s.SendAdjustmentData();
    }

    void WriteRegistration(std::uint16_t qualifier, const std::vector<std::int16_t>& values) {
        CPageData data(values.size() * 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            data.Set16(2 * i, static_cast<std::uint16_t>(values[i]));
        }
        commands::IssueOut(Scanner(), commands::WriteRegistration(qualifier, data.Size()), data);
    }

    static std::vector<std::uint8_t> Column(const CImage& image, int x) {
        std::vector<std::uint8_t> profile;
        EXPECT_TRUE(image.ColumnProfile(profile, x)) << "column " << x;
        return profile;
    }
    static CEdgeSearch::Line Line(const std::vector<std::uint8_t>& samples, int polarity) {
        return {samples.data(), samples.size(), polarity};
    }

    // The one-value registration of the preview and factory registration: write -24, scan
    // one gray sheet, find the top edge in two columns and return r = p - 24.
    int OneValueRegistration() {
        WriteRegistration(0, {0, -24});
        Scanner().duplex = 0;
        sim_->SetPaperOnTray(true);
        const std::unique_ptr<CImage> image =
            Scanner().Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, true, false);
        EXPECT_NE(image, nullptr);
        if (!image) return 0;
        const auto left = Column(*image, kMaxWidth300 * 4 / 22);
        const auto right = Column(*image, kMaxWidth300 * 18 / 22);
        const int e = CEdgeSearch().TopEdge(Line(left, 0), Line(right, 0), 20, 2, 2);
        const int p = e * 600 / 300;
        return p - 24;
    }
};

}  // namespace

TEST_F(ChartEdgeRecipes, ThreePositionRegistrationFindsEachPositionsPlantedErrors) {
    // Errors in dots at 600 dpi, planted in millimetres.
    const int top = 12, bottom = 80;
    const int position[3] = {-6, 4, 10};  // left, centre, right
    const auto mm = [](int dots) { return std::to_string(dots * 25.4 / 600); };
    Start(R"({"imaging": {"chart": {"topErrorMm": )" + mm(top) + R"(, "bottomErrorMm": )" +
          mm(bottom) + R"(, "positionTopErrorMm": [)" + mm(position[0]) + "," + mm(position[1]) +
          "," + mm(position[2]) + "]}}}");
    WriteRegistration(512, {kRegistMax, -kRegistMax, kRegistMax, -kRegistMax, kRegistMax,
                            -kRegistMax, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Scanner().fullLength = 1;
    const int K = kUsableWidth300;
    struct Position {
        const char* name;
        std::int32_t mode;
        int plantedTop;
        int front[2];
        int back[2];
    };
    const Position positions[] = {
        {"left", 248, top + position[0], {K * 1 / 22, K * 9 / 22}, {K * 17 / 22, K * 18 / 22}},
        {"centre", 247, top + position[1], {K * 4 / 22, K * 18 / 22}, {K * 10 / 22, K * 12 / 22}},
        {"right", 246, top + position[2], {K * 13 / 22, K * 21 / 22}, {K * 4 / 22, K * 5 / 22}},
    };
    const CEdgeSearch search;
    for (const Position& p : positions) {
        SCOPED_TRACE(p.name);
        Scanner().acquisitionMode = p.mode;
        sim_->SetPaperOnTray(true);
        CImage front, back;
        Scanner().Acquisition().ScanDuplexSheet(front, back, true);
        const auto f0 = Column(front, p.front[0]), f1 = Column(front, p.front[1]);
        const auto b0 = Column(back, p.back[0]), b1 = Column(back, p.back[1]);
        const int T = search.TopEdge(Line(f0, 0), Line(f1, 0), 20, 2, 2);
        const int B = search.BottomEdge(Line(f0, 1), Line(f1, 1), 20, 2, 2);
        const int C = search.BottomEdge(Line(b0, 0), Line(b1, 0), 20, 2, 2);
        ASSERT_GT(T, 0);
        ASSERT_GT(B, 0);
        ASSERT_GT(C, 0);
        const int on = kRegistMax - T * 600 / 300;
        const int off = kRegistMax - B * 600 / 300;
        const int fbOffset = B * 600 / 300 - C * 600 / 300;
        // One line at 300 dpi is two dots: the recipe resolves the error to that.
        EXPECT_NEAR(on, -p.plantedTop, 2);
        EXPECT_NEAR(off, -bottom, 2);
        EXPECT_NEAR(fbOffset, 0, 2);
        EXPECT_LE(std::abs(on), kRegistMax);
        EXPECT_LE(std::abs(off), kRegistMax);
    }
}

TEST_F(ChartEdgeRecipes, OneValueRegistrationGivesThePlantedTopErrorInDots) {
    // A top edge N lines (300 dpi) late must give r = 2N, the value that puts the edge where
    // the scanner expects it.
    for (int lines : {-5, 0, 5, 9}) {
        SCOPED_TRACE("planted " + std::to_string(lines) + " lines");
        Start(R"({"imaging": {"chart": {"topErrorMm": )" + std::to_string(lines * 25.4 / 300) +
              "}}}");
        EXPECT_EQ(OneValueRegistration(), 2 * lines);
    }
}

TEST_F(ChartEdgeRecipes, ScaleRateMeasuresTheFeedScaleError) {
    for (double error : {-0.011, 0.0, 0.004, 0.012}) {
        SCOPED_TRACE("feed scale error " + std::to_string(error));
        Start(R"({"imaging": {"chart": {"feedScaleError": )" + std::to_string(error) + "}}}");
        Scanner().WriteScaleRate(32768);
        const int K = kUsableWidth300;
        const int top = -(100 * 300 / 254);
        ASSERT_EQ(top, -118);
        sim_->SetPaperOnTray(true);
        const std::unique_ptr<CImage> image = Scanner().Acquisition().ScanSheet(
            0, top, K, Scanner().MaxLength(), 300, 300, true, true);
        ASSERT_NE(image, nullptr);
        const CEdgeSearch search;
        const int polarity = 1, slice = 50, startLine = 30, span = 2;
        std::uint32_t shortest = UINT32_MAX;
        for (int x : {K * 4 / 5, K / 5}) {
            const auto column = Column(*image, x);
            const CEdgeSearch::Line line = Line(column, polarity);
            const int first = search.TopEdge(line, slice, startLine, span);
            const int second = search.TopEdge(line, slice, first + startLine, span);
            const int bottom = search.BottomEdge(line, slice, startLine, span);
            ASSERT_GT(first, 0);
            ASSERT_GT(second, first + startLine);
            ASSERT_GT(bottom, 0);
            shortest = std::min(shortest, static_cast<std::uint32_t>(
                                              static_cast<int>(column.size()) - bottom - second));
        }
        const double measuredMm = shortest * 25.4 / 300;
        const double v = 276.5 / measuredMm;
        EXPECT_NEAR(v, 1.0 + error, 0.001);
    }
}
