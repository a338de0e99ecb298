#include "measure/FocusMeasure.h"
#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kor {
namespace {

struct Frame {
    std::vector<std::uint16_t> v;
    explicit Frame(std::uint16_t background) : v(std::size_t(kFocusSide) * kFocusSide, background) {}
    std::uint16_t& at(int x, int y) { return v[std::size_t(y) * kFocusSide + x]; }
};

// A 3 x 3 star of 20000 with 30000 in the middle at (80, 90) on a background
// of 1000, and a hot pixel of 60000 with only background above it.
Frame starFrame()
{
    Frame f(1000);
    for (int y = 89; y <= 91; ++y)
        for (int x = 79; x <= 81; ++x)
            f.at(x, y) = 20000;
    f.at(80, 90) = 30000;
    f.at(30, 30) = 60000;
    return f;
}

TEST(FocusMeasure, PeakNeedsABrightPixelAboveIt)
{
    Frame f = starFrame();
    const FocusFigures r = measureFocusFrame(f.v.data());
    // The hot pixel has background above it, and the star's middle has only
    // 20000 above it once 20000 is the peak: the first pixel of row 90 wins.
    EXPECT_EQ(r.peak, 20000);
    EXPECT_EQ(r.peakX, 79);
    EXPECT_EQ(r.peakY, 90);
    // Background bin 3 (768): half level 768 + (20000 - 768) / 2.
    EXPECT_EQ(r.halfLevel, 10384);
    EXPECT_EQ(r.left, 79);
    EXPECT_EQ(r.right, 81);
    EXPECT_EQ(r.width, 3);
}

TEST(FocusMeasure, WidthTakesTheOutermostPixelsAboveHalfInThePeakRow)
{
    Frame f = starFrame();
    f.at(120, 90) = 15000; // far from the star, counted
    f.at(40, 90) = 12000;  // counted
    f.at(2, 90) = 15000;   // left of the walk (column 3 onward)
    f.at(126, 90) = 15000; // right of it (up to column 125)
    f.at(100, 91) = 15000; // another row
    const FocusFigures r = measureFocusFrame(f.v.data());
    EXPECT_EQ(r.peakY, 90);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.width, 81);
}

TEST(FocusMeasure, BackgroundTieGoesToTheLowerBin)
{
    // The searched rows 12..125 half in bin 3 and half in bin 5, three pixels
    // of each half taken by other values so the counts stay equal.
    Frame f(800);
    for (int y = 69; y < kFocusSide; ++y)
        for (int x = 0; x < kFocusSide; ++x)
            f.at(x, y) = 1300;
    f.at(60, 39) = 50000; // rejected: background above
    f.at(60, 40) = 40000; // the peak: 50000 above
    f.at(10, 120) = 25600;
    f.at(11, 120) = 25600;
    f.at(12, 120) = 25600;
    // Above the half level from bin 3 (20384) but not from bin 5 (20640).
    f.at(50, 40) = 20500;
    const FocusFigures r = measureFocusFrame(f.v.data());
    EXPECT_EQ(r.peak, 40000);
    EXPECT_EQ(r.peakX, 60);
    EXPECT_EQ(r.peakY, 40);
    EXPECT_EQ(r.halfLevel, 20384);
    EXPECT_EQ(r.width, 11);
}

// The rule as written, one sample at a time, for frames of noise, a star and hot pixels.
FocusFigures plainFocusMeasure(const std::vector<std::uint16_t>& v)
{
    FocusFigures f;
    std::uint32_t bins[256] = {};
    for (int y = 12; y <= 125; ++y)
        for (int x = 5; x <= 125; ++x) {
            const std::uint16_t s = v[std::size_t(y) * 128 + x];
            ++bins[s >> 8];
            if (s > f.peak && v[std::size_t(y - 1) * 128 + x] > f.peak) {
                f.peak = s;
                f.peakX = x;
                f.peakY = y;
            }
        }
    int g = 0;
    for (int b = 0; b < 256; ++b)
        if (bins[b] > bins[g])
            g = b;
    f.halfLevel = std::uint16_t(((int(f.peak) - 256 * g) >> 1) + 256 * g);
    f.left = f.right = f.peakX;
    for (int x = 3; x <= 125; ++x)
        if (v[std::size_t(f.peakY) * 128 + x] > f.halfLevel) {
            f.left = std::min(f.left, x);
            f.right = std::max(f.right, x);
        }
    f.width = std::uint16_t(f.right - f.left + 1);
    return f;
}

TEST(FocusMeasure, AgreesWithThePlainRuleOnRandomFrames)
{
    std::mt19937 random(15);
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        const int background = int(random() % 60000);
        const double peak = double(random() % 65536), sigma = 0.5 + double(random() % 80) / 10;
        const double cx = double(random() % 128), cy = double(random() % 128);
        Frame f(0);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                const double value = background + int(random() % 200) + peak * std::exp(-r2 / (2 * sigma * sigma));
                f.at(x, y) = std::uint16_t(std::min(value, 65535.0));
            }
        for (int hot = int(random() % 20); hot > 0; --hot)
            f.at(int(random() % 128), int(random() % 128)) = std::uint16_t(random() % 65536);
        const FocusFigures ours = measureFocusFrame(f.v.data()), plain = plainFocusMeasure(f.v);
        EXPECT_EQ(ours.peak, plain.peak);
        EXPECT_EQ(ours.peakX, plain.peakX);
        EXPECT_EQ(ours.peakY, plain.peakY);
        EXPECT_EQ(ours.halfLevel, plain.halfLevel);
        EXPECT_EQ(ours.width, plain.width);
    }
}

TEST(FocusMeasure, FiguresAreThoseOfTheFrameJustMeasured)
{
    test::TestProgram t;
    Frame star = starFrame();
    star.at(120, 90) = 15000;
    EXPECT_EQ(MeasureFocusFwhm(t.program, star.v.data()), 20000);
    EXPECT_EQ(t.program.measure.FocusFwhm, 42);
    EXPECT_EQ(t.program.measure.FocusMaxValue, 20000);

    // A flat frame at a bin's lower edge has nothing above its half level: the
    // width is the peak pixel's, not the last frame's.
    Frame flat(768);
    EXPECT_EQ(MeasureFocusFwhm(t.program, flat.v.data()), 768);
    EXPECT_EQ(t.program.measure.FocusFwhm, 1);
    const FocusFigures r = measureFocusFrame(flat.v.data());
    EXPECT_EQ(r.peakX, 5); // the first searched pixel: ties go to the first
    EXPECT_EQ(r.peakY, 12);
}

TEST(PlaceFocusFrame, OriginStarPositionAndMessage)
{
    struct Case {
        bool binned;
        int px, py;
        int originX, originY; // as shown, in the picked position's pixels
        int offsetX;
        int starX, starY;
    };
    const Case cases[] = {
        {false, 2601, 1800, 2537, 1736, 1, 65, 64},  // window columns start at 2536
        {false, 3870, 2600, 3772, 2488, 0, 98, 112}, // near the right and bottom edges
        {false, 64, 10, 0, 0, 0, 64, 10},            // at or before half a frame from the left and top
        {false, 65, 65, 1, 1, 1, 65, 64},
        {true, 1000, 700, 968, 668, 0, 64, 64}, // binned: half a frame is 32 pixels
        {true, 1945, 20, 1886, 0, 0, 118, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << (c.binned ? " binned" : ""));
        test::TestProgram t;
        Program& p = t.program;
        p.workspace.BinnedMode = c.binned;
        p.workspace.SetGeometry();
        p.measure.mainSlot = StarCentre{11, 22, 3, 4};
        p.measure.pickedStarX = c.px;
        p.measure.pickedStarY = c.py;
        PlaceFocusFrame(p);

        const int a = c.binned ? 2 : 1;
        EXPECT_EQ(p.exposure.focusCentreX, a * c.originX);
        EXPECT_EQ(p.exposure.focusCentreY, a * c.originY);
        EXPECT_EQ(p.measure.mainSlot.x, c.starX);
        EXPECT_EQ(p.measure.mainSlot.y, c.starY);
        EXPECT_EQ(p.measure.mainSlot.tenthsX, 0);
        EXPECT_EQ(p.measure.focusFrameStarX, c.starX);
        EXPECT_EQ(p.measure.focusFrameStarY, c.starY);
        EXPECT_EQ(p.measure.mainSlotBeforeFocusFrame.x, 11);
        EXPECT_EQ(p.measure.mainSlotBeforeFocusFrame.tenthsY, 4);
        EXPECT_TRUE(p.measure.focusFrameActive);
        char text[200];
        std::snprintf(text, sizeof text,
                      "xcent=%5d, ycent = %5d, focus_x = %5d, focus_y = %5d,  xoffset = %5d, yoffset = %5d", c.starX,
                      c.starY, c.originX, c.originY, c.offsetX, 0);
        ASSERT_EQ(t.messages.messages.size(), 1u);
        EXPECT_EQ(t.messages.messages[0].code, kMsgOwnText);
        EXPECT_EQ(t.messages.messages[0].text, text);
    }
}

} // namespace
} // namespace kor
