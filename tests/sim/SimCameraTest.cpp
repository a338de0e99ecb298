#include "sim/SimCamera.h"
#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "camera/Rearrange.h"
#include "files/RawFile.h"
#include "support/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace kor {
namespace {

using test::SimulatedCamera;

std::size_t countNonZero(const std::vector<std::uint16_t>& v)
{
    return std::size_t(std::count_if(v.begin(), v.end(), [](std::uint16_t x) { return x != 0; }));
}

// Each mode's reads through the real command code, rearranged, give exactly
// the image the simulated camera rendered.
TEST(SimulatedCamera, EveryModeReproducesTheGroundTruth)
{
    struct Case {
        const char* name;
        int mode;
        std::int32_t exposureMs;
        int width, height;
        std::function<void(Program&)> read;
    };
    auto twoFields = [](bool (*read)(Program&)) {
        return [read](Program& p) {
            p.camera.ReadField = 1;
            p.camera.SecondHalf = false;
            read(p);
            p.camera.ReadField = 2;
            p.camera.SecondHalf = true;
            read(p);
        };
    };
    const Case cases[] = {
        {"high resolution", 1, 500, 3900, 2616, twoFields(ReadFullField)},
        {"colour binned", 2, 3000, 1950, 1308, twoFields(ReadColourBinnedField)},
        {"mono binned 2 x 2", 3, 800, 1950, 1308, [](Program& p) { ReadMonoBinned2(p); }},
        {"mono binned 4 x 4", 4, 4000, 1950, 1308, [](Program& p) { ReadMonoBinned4(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCamera s;
        s.link().ExposureMs = c.exposureMs;
        ClearSensor(s.program());
        if (c.exposureMs > kLongestCameraTimedExposureMs)
            s.t.clock.advanceMs(std::uint32_t(c.exposureMs)); // the host times the exposure
        c.read(s.program());
        ArrangeReadout(s.program(), c.mode);

        EXPECT_TRUE(s.t.messages.messages.empty());
        EXPECT_EQ(s.camera->protocolErrors, 0);
        EXPECT_EQ(s.camera->lastExposureMs(), std::uint32_t(c.exposureMs));
        ASSERT_EQ(s.camera->truthWidth(), c.width);
        ASSERT_EQ(s.camera->truthHeight(), c.height);
        std::vector<std::uint16_t> expected = s.camera->truth();
        const std::size_t pixels = expected.size();
        EXPECT_GT(countNonZero(expected), pixels * 99 / 100); // the readout reaches nearly all of the image
        if (c.mode == 3) {
            // The odd columns are balanced against the even ones.
            std::uint64_t even = 0, odd = 0;
            for (std::size_t i = 0; i < pixels; ++i)
                (i % 2 == 0 ? even : odd) += expected[i];
            for (std::size_t i = 1; i < pixels; i += 2) {
                const double v = expected[i] * (double(even) / double(odd));
                expected[i] = v >= 65535.0 ? 65534 : std::uint16_t(v);
            }
        }
        const std::uint16_t* image = s.t.program.workspace.CurrentImage.data();
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < pixels; ++i)
            if (image[i] != expected[i] && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << i % c.width << "," << i / c.width << ": " << image[i] << " vs "
                              << expected[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(SimulatedCamera, FocusWindowsAndGuiderFrames)
{
    SimulatedCamera s;
    CameraLink& link = s.link();
    std::vector<std::uint16_t> frame(128 * 128);

    // Unbinned: the two fields one after the other.
    link.ExposureMs = 200;
    ClearSensor(s.program());
    link.ReadField = 1;
    link.SecondHalf = false;
    ReadFocusWindow(s.program(), 2600 - 64, 1800 - 64, false);
    link.ReadField = 2;
    link.SecondHalf = true;
    ReadFocusWindow(s.program(), 2600 - 64, 1800 - 64, false);
    ArrangeFocusFrame(link.ReadoutWords.data(), link.ReadoutScratch.data(), frame.data(), false);
    EXPECT_EQ(frame, s.camera->truth());
    EXPECT_EQ(s.camera->truthKind(), sim::SimRead::Focus);
    // The bright star is in view.
    EXPECT_GT(*std::max_element(frame.begin(), frame.end()), 5000);

    link.SecondHalf = false;
    ReadFocusWindow(s.program(), 2600 - 64, 1800 - 64, true);
    ArrangeFocusFrame(link.ReadoutWords.data(), link.ReadoutScratch.data(), frame.data(), true);
    std::vector<std::uint16_t> expected = s.camera->truth();
    std::uint64_t even = 0, odd = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        (i % 2 == 0 ? even : odd) += expected[i];
    for (std::size_t i = 1; i < expected.size(); i += 2)
        expected[i] = std::uint16_t(std::min(65534.0, expected[i] * (double(even) / double(odd))));
    EXPECT_EQ(frame, expected);

    // Guider frames: 8 bits to the high byte, binned into 2 x 2 blocks.
    for (const bool binned : {false, true}) {
        FlushGuider(s.program(), true);
        s.t.clock.advanceMs(1000);
        ASSERT_TRUE(ReadGuiderFrame(s.program(), binned));
        const std::vector<std::uint8_t>& truth = s.camera->guiderTruth();
        const int bin = binned ? 2 : 1;
        ASSERT_EQ(truth.size(), std::size_t(145000 / (bin * bin)));
        const std::uint16_t* g = s.t.program.workspace.GuiderImage.data();
        for (int y = 0; y < 290; y += 3)
            for (int x = 0; x < 500; x += 3)
                ASSERT_EQ(g[y * 500 + x], truth[std::size_t((y / bin) * (500 / bin) + x / bin)] << 8);
        EXPECT_EQ(*std::max_element(truth.begin(), truth.end()), 255); // the guide star
    }
    EXPECT_TRUE(s.t.messages.messages.empty());
    EXPECT_EQ(s.camera->protocolErrors, 0);
}

TEST(SimulatedCamera, CoolerFirmwareGuidePortAndSerialPorts)
{
    SimulatedCamera s;
    ASSERT_TRUE(ReadFirmwareVersion(s.program()));
    EXPECT_EQ(s.link().FirmwareMajor, 1);
    EXPECT_EQ(s.link().FirmwareMinor, 11);

    // The cooler approaches its set point at a finite rate.
    s.link().CoolerSetPoint = -10;
    ASSERT_TRUE(CoolerExchange(s.program()));
    EXPECT_EQ(s.link().SensorTemperature, 15);
    s.t.clock.advanceMs(60000);
    CoolerExchange(s.program());
    EXPECT_EQ(s.link().SensorTemperature, 9);
    s.t.clock.advanceMs(600000);
    CoolerExchange(s.program());
    EXPECT_EQ(s.link().SensorTemperature, -10);

    // The guide outputs are latched; with no mount coupled they move nothing
    // (the rig's tests show them driving the mount).
    SendGuideOutputs(s.program(), 0x01 | 0x04); // west and north
    EXPECT_EQ(s.camera->guideOutputs(), 0x05);
    s.t.clock.advanceMs(2000);
    SendGuideOutputs(s.program(), 0);
    EXPECT_EQ(s.camera->guideOutputs(), 0);
    EXPECT_DOUBLE_EQ(s.camera->pointingX + s.camera->rigShiftX, 0.0);

    // A device on a camera serial port sees what is sent and answers reads.
    struct Echo final : sim::SimSerialDevice {
        std::vector<std::uint8_t> got;
        void receive(std::span<const std::uint8_t> bytes) override
        {
            got.insert(got.end(), bytes.begin(), bytes.end());
        }
        std::vector<std::uint8_t> transmit(std::size_t count) override
        {
            std::vector<std::uint8_t> out(got.begin(), got.begin() + long(std::min(count, got.size())));
            got.erase(got.begin(), got.begin() + long(out.size()));
            return out;
        }
    } echo;
    s.camera->attachSerialDevice(1, &echo);
    const std::vector<std::uint8_t> command = {':', 'G', 'R', '#'};
    ASSERT_TRUE(SendSerialData(s.program(), 1, command));
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(ReadSerialData(s.program(), 1, 6, reply));
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{':', 'G', 'R', '#', 0, 0}));
    EXPECT_EQ(s.camera->protocolErrors, 0);
    EXPECT_TRUE(s.t.messages.messages.empty());
}

// A program with the simulated camera whose pictures are taken through the
// whole exposure engine, as "Take Photo" takes them.
struct Engine : SimulatedCamera {
    explicit Engine(int mode)
    {
        std::filesystem::create_directories(t.dir.path());
        t.program.workspace.ExposureMode = std::int16_t(mode);
    }
    void take(char unit, int value)
    {
        TakeExposure(t.program, [unit, value](Program& p) {
            p.exposure.ExposureUnit = unit;
            p.exposure.ExposureValue = std::int16_t(value);
            p.exposure.ExposureCount = 1;
            return PanelResult::TakePhoto;
        });
        ASSERT_TRUE(t.messages.messages.empty()) << t.messages.messages.front().text;
    }
    int width() const { return t.program.workspace.ImageWidth; }
    int height() const { return t.program.workspace.ImageHeight; }
    int at(int x, int y) const { return t.program.workspace.CurrentImage[std::size_t(y) * width() + std::size_t(x)]; }
    std::vector<std::uint16_t> image() const
    {
        const Workspace& ws = t.program.workspace;
        return {ws.CurrentImage.data(), ws.CurrentImage.data() + ws.PixelCount};
    }
};

std::uint16_t median(std::vector<std::uint16_t> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Image pixel (x, y) minus the median of its eight neighbours.
int standsOut(const Engine& e, int x, int y)
{
    std::vector<std::uint16_t> around;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                around.push_back(std::uint16_t(e.at(x + dx, y + dy)));
    return e.at(x, y) - median(around);
}

// The sensor's colour matrix: the filter over image pixel (x, y) with row
// phase (y + line offset) mod 2 and column phase x mod 2 (pixel offset 0).
enum Filter { Red, Green, Blue };
Filter matrixFilter(int x, int y, int lineOffset)
{
    static constexpr Filter matrix[2][2] = {{Green, Red}, {Blue, Green}};
    return matrix[(y + lineOffset) % 2][x % 2];
}

// A red, a green and a blue star, each through the whole chain in both colour
// modes: every star's light lands in the phases the colour matrix gives its
// colour, under the line offset the colour synthesis presets (1 full frame, 0 binned).
TEST(SimulatedCamera, ColouredStarsLandInTheirColoursPhases)
{
    struct Mode {
        int mode;
        int bin;
        int lineOffset;
    };
    struct Star {
        Filter colour;
        double x, y; // full-resolution pixels
    };
    constexpr double kFlux = 60000; // electrons per second: no pixel saturates in 2 s
    const Star stars[] = {{Red, 1000.3, 800.6}, {Green, 2000.7, 1200.2}, {Blue, 3000.5, 1900.4}};
    for (const Mode m : {Mode{1, 1, 1}, Mode{2, 2, 0}}) {
        SCOPED_TRACE(m.mode);
        Engine e(m.mode);
        e.camera->sky.stars.clear();
        e.camera->sky.hotPixels.clear();
        for (const Star& s : stars)
            e.camera->sky.stars.push_back({s.x, s.y, kFlux, s.colour == Red ? 1.0 : 0.0, s.colour == Green ? 1.0 : 0.0,
                                           s.colour == Blue ? 1.0 : 0.0});
        e.take('s', 2);
        ASSERT_EQ(e.width(), 3900 / m.bin);
        for (const Star& s : stars) {
            SCOPED_TRACE(s.colour);
            const int cx = int(s.x) / m.bin, cy = int(s.y) / m.bin;
            // The background from a ring around the star, the light from the square inside it.
            std::vector<std::uint16_t> ring;
            for (int y = cy - 14; y <= cy + 14; ++y)
                for (int x = cx - 14; x <= cx + 14; ++x)
                    if (std::max(std::abs(x - cx), std::abs(y - cy)) >= 10)
                        ring.push_back(std::uint16_t(e.at(x, y)));
            const double background = median(ring);
            double light[3] = {0, 0, 0};
            for (int y = cy - 6; y <= cy + 6; ++y)
                for (int x = cx - 6; x <= cx + 6; ++x)
                    light[matrixFilter(x, y, m.lineOffset)] += e.at(x, y) - background;
            const double total = light[Red] + light[Green] + light[Blue];
            EXPECT_GT(total, kFlux * 2 * 0.2); // the star is there: a quarter or half of its light passes
            EXPECT_GT(light[s.colour] / total, 0.97)
                << "red " << light[Red] << ", green " << light[Green] << ", blue " << light[Blue];
        }
    }
}

// Only the clear pair that starts an exposure empties the sensor: the
// keep-alive clears of a long exposure do not, so the signal above the bias
// grows in proportion to the exposure time.
TEST(SimulatedCamera, SignalGrowsWithExposureTime)
{
    const double bias = sim::SimSkyConfig{}.biasLevel;
    double perSecondAtOne = 0;
    for (const int seconds : {1, 5, 6, 10, 60}) {
        SCOPED_TRACE(seconds);
        Engine e(4);
        e.take('s', seconds);
        EXPECT_EQ(e.camera->lastExposureMs(), std::uint32_t(seconds) * 1000);
        const double perSecond = (median(e.image()) - bias) / seconds;
        if (seconds == 1)
            perSecondAtOne = perSecond;
        EXPECT_NEAR(perSecond, perSecondAtOne, perSecondAtOne * 0.02);
    }
}

// With its cover on the camera delivers bias, dark current and hot pixels
// only; a dark frame so taken, subtracted from a picture of the sky, leaves
// the stars and removes the hot pixels.
TEST(SimulatedCamera, DarkFramesUnderTheCover)
{
    constexpr int kSeconds = 10;
    Engine e(2);
    Program& p = e.program();
    e.camera->followCover(&p.simCovered);
    const sim::SimSky& sky = e.camera->sky;
    // Stars bright enough to stand far out of the background of a binned frame, and hot pixels away from any star.
    std::vector<const sim::SimStar*> bright;
    for (const sim::SimStar& s : sky.stars)
        if (s.flux >= 400000 && s.x > 20 && s.x < 3880 && s.y > 20 && s.y < 2596)
            bright.push_back(&s);
    std::vector<const sim::SimHotPixel*> hot;
    for (const sim::SimHotPixel& h : sky.hotPixels) {
        const bool nearStar = std::any_of(sky.stars.begin(), sky.stars.end(), [&](const sim::SimStar& s) {
            return std::abs(s.x - h.x) < 16 && std::abs(s.y - h.y) < 16;
        });
        if (!nearStar && h.x >= 8 && h.x < 3892 && h.y >= 8 && h.y < 2608)
            hot.push_back(&h);
    }
    ASSERT_GE(bright.size(), 3u);
    ASSERT_GE(hot.size(), 40u);
    auto starPeak = [&](const sim::SimStar& s) {
        int peak = 0;
        for (int y = int(s.y) / 2 - 2; y <= int(s.y) / 2 + 2; ++y)
            for (int x = int(s.x) / 2 - 2; x <= int(s.x) / 2 + 2; ++x)
                peak = std::max(peak, e.at(x, y));
        return peak;
    };

    // The sky, uncovered: stars and hot pixels.
    e.take('s', kSeconds);
    const int sky0 = median(e.image());
    std::vector<int> peaks, hotBefore;
    for (const sim::SimStar* s : bright)
        peaks.push_back(starPeak(*s));
    for (const sim::SimHotPixel* h : hot)
        hotBefore.push_back(standsOut(e, h->x / 2, h->y / 2));

    // Covered: no sky and no stars, the hot pixels as before.
    p.simCovered = true;
    e.take('s', kSeconds);
    const int dark0 = median(e.image());
    const sim::SimSkyConfig& c = sky.config;
    const double darkLevel =
        c.biasLevel + c.darkElectronsPerSecondAtZeroC * std::exp2(e.camera->cooler.temperatureC / 6) * kSeconds * 4;
    EXPECT_NEAR(dark0, darkLevel, darkLevel * 0.03);
    EXPECT_GT(sky0 - dark0, c.skyElectronsPerSecond * kSeconds * 4 * 0.7); // the sky was there before
    for (std::size_t i = 0; i < bright.size(); ++i)
        EXPECT_LT(starPeak(*bright[i]) - dark0, 200) << "star " << i << " of peak " << peaks[i];
    for (std::size_t i = 0; i < hot.size(); ++i)
        EXPECT_NEAR(standsOut(e, hot[i]->x / 2, hot[i]->y / 2), hotBefore[i], 6 * std::sqrt(2.0 * hotBefore[i]) + 100)
            << "hot pixel " << i;

    // Kept as the dark frame and subtracted from the next picture of the sky.
    p.files.DarkFramePath = (e.t.dir.path() / "dark.raw").string();
    ASSERT_TRUE(SaveRawFile(p, p.files.DarkFramePath));
    p.simCovered = false;
    p.exposure.AutoDark = true;
    e.take('s', kSeconds);
    EXPECT_NEAR(median(e.image()), sky0 - dark0, 0.05 * (sky0 - dark0));
    for (std::size_t i = 0; i < bright.size(); ++i)
        EXPECT_GT(starPeak(*bright[i]), 0.9 * (peaks[i] - dark0)) << "star " << i;
    int removed = 0;
    for (std::size_t i = 0; i < hot.size(); ++i) {
        if (hotBefore[i] < 2000)
            continue;
        EXPECT_LT(std::abs(standsOut(e, hot[i]->x / 2, hot[i]->y / 2)), hotBefore[i] / 4) << "hot pixel " << i;
        ++removed;
    }
    EXPECT_GE(removed, 30);
}

} // namespace
} // namespace kor
