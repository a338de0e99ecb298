#include "processing/Calibration.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "sim/SimCamera.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kor {
namespace {

TEST(Calibration, DarkSubtractionNeverGoesBelowZero)
{
    std::vector<std::uint16_t> image{100, 100, 100, 0, 65535};
    const std::vector<std::uint16_t> dark{40, 100, 101, 5, 65534};
    SubtractDark(image.data(), dark.data(), image.size());
    EXPECT_EQ(image, (std::vector<std::uint16_t>{60, 0, 0, 0, 1}));
}

// One pixel of a flat correction in the middle of a small image whose flat
// window (rows 10-19, columns 5-604) is all `windowValue`.
struct FlatCase {
    const char* name;
    std::uint16_t windowValue, v, f;
    std::uint16_t expected;
};

TEST(Calibration, FlatCorrectionOfOnePixel)
{
    constexpr int kWidth = 610, kHeight = 24;
    const FlatCase cases[] = {
        {"flat equal to image gives the mean", 1000, 700, 700, 1000},
        {"ratio scaled by the mean", 1000, 300, 600, 500},
        {"truncated toward zero", 1000, 1, 3, 333},
        {"zero flat and zero image give the mean", 1234, 0, 0, 1234},
        {"zero flat keeps the image value", 1000, 500, 0, 500},
        {"held at 65535", 1000, 7000, 100, 65535},
        {"zero window mean gives zero", 0, 500, 250, 0},
    };
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> flat(std::size_t(kWidth) * kHeight, c.windowValue);
        std::vector<std::uint16_t> image(flat.size(), 9);
        const std::size_t at = std::size_t(21) * kWidth + 300; // outside the window
        flat[at] = c.f;
        image[at] = c.v;
        const double mean = FlatMean(flat.data(), kWidth, kAutoFlatLastColumn);
        CorrectFlatRows(image.data(), flat.data(), kWidth, 21, 21, mean);
        EXPECT_EQ(image[at], c.expected);
    }
}

TEST(Calibration, FlatCorrectionLeavesItsBordersAlone)
{
    constexpr int kWidth = 610, kHeight = 30;
    std::vector<std::uint16_t> flat(std::size_t(kWidth) * kHeight, 500);
    std::vector<std::uint16_t> image(flat.size(), 250);
    CorrectFlatRows(image.data(), flat.data(), kWidth, 2, kHeight - 2, 1000.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool corrected = y >= 2 && y <= kHeight - 2 && x >= 3;
            ASSERT_EQ(image[std::size_t(y) * kWidth + std::size_t(x)], corrected ? 500 : 250) << x << "," << y;
        }
}

TEST(Calibration, FlatMeanWindows)
{
    constexpr int kWidth = 610;
    std::vector<std::uint16_t> flat(std::size_t(kWidth) * 24, 0);
    for (int y = 10; y <= 19; ++y)
        for (int x = 5; x <= 504; ++x)
            flat[std::size_t(y) * kWidth + std::size_t(x)] = 600;
    EXPECT_DOUBLE_EQ(FlatMean(flat.data(), kWidth, kManualFlatLastColumn), 600.0);
    EXPECT_DOUBLE_EQ(FlatMean(flat.data(), kWidth, kAutoFlatLastColumn), 500.0); // 5000 of 6000 pixels
}

// Raw frame files of the binned geometry, with a trailer of the caller's choice.
// The flat mean's window (rows 10-19) may hold another value than the rest.
void writeBinnedFrame(const std::filesystem::path& path, std::uint16_t value, const char* trailer,
                      std::size_t length = kRawBinnedLength, std::uint16_t windowValue = 0)
{
    std::vector<std::uint8_t> bytes(length, 0);
    for (std::size_t i = 0; i + 1 < kBinnedPlaneBytes && i + 1 < length; i += 2) {
        const std::size_t row = i / 2 / 1950;
        const std::uint16_t v = windowValue && row >= 10 && row <= 19 ? windowValue : value;
        bytes[i] = std::uint8_t(v);
        bytes[i + 1] = std::uint8_t(v >> 8);
    }
    if (length == kRawBinnedLength)
        std::memcpy(bytes.data() + kBinnedPlaneBytes, trailer, kTrailerBytes);
    test::writeFileBytes(path, bytes);
}

// A binned image of a constant value with the calibration frame paths set.
struct Calibrated {
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    Calibrated(std::uint16_t value = 1000)
    {
        std::filesystem::create_directories(t.dir.path());
        ws.BinnedMode = true;
        ws.SetGeometry();
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            ws.CurrentImage[i] = value;
        t.program.files.DarkFramePath = (t.dir.path() / "dark.raw").string();
        t.program.files.FlatFieldPath = (t.dir.path() / "flat.raw").string();
    }
};

TEST(Calibration, AutomaticSteps)
{
    struct Case {
        const char* name;
        bool flat;
        const char* trailer; // null: no file
        std::size_t length;
        int result;
        std::uint16_t pixel; // of the middle of the image afterwards
    };
    const Case cases[] = {
        {"dark", false, "BINNED    ", kRawBinnedLength, kCalibrationOk, 600},
        {"dark missing", false, nullptr, 0, kCalibrationOpenFailed, 1000},
        {"dark of the wrong length", false, "BINNED    ", kRawFullLength, kCalibrationWrongKind, 1000},
        {"flat", true, "FLAT B    ", kRawBinnedLength, kCalibrationOk, 2000},
        {"flat missing", true, nullptr, 0, kCalibrationOpenFailed, 1000},
        {"flat of the wrong length", true, "FLAT B    ", kRawBinnedLength - 2, kCalibrationWrongKind, 1000},
        {"flat without a flat trailer", true, "BINNED    ", kRawBinnedLength, kCalibrationNotFlat, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calibrated s;
        const std::filesystem::path path = c.flat ? s.t.program.files.FlatFieldPath : s.t.program.files.DarkFramePath;
        if (c.trailer)
            writeBinnedFrame(path, 400, c.trailer, c.length, 800);
        const int result = c.flat ? AutoApplyFlat(s.t.program, false) : AutoSubtractDark(s.t.program, false);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(s.ws.CurrentImage[s.ws.PixelCount / 2 + 100], c.pixel);
    }
}

TEST(Calibration, LoadedFramesAreReused)
{
    Calibrated s;
    writeBinnedFrame(s.t.program.files.DarkFramePath, 100, "BINNED    ");
    ASSERT_EQ(AutoSubtractDark(s.t.program, false), kCalibrationOk);
    std::filesystem::remove(s.t.program.files.DarkFramePath);
    EXPECT_EQ(AutoSubtractDark(s.t.program, true), kCalibrationOk); // from UndoImage, not the file
    EXPECT_EQ(s.ws.CurrentImage[s.ws.PixelCount / 2], 800);
}

TEST(Calibration, ManualCommandsRefuseAFrameOfAnotherGeometry)
{
    Calibrated s(1000);
    s.ws.BinnedMode = false;
    s.ws.SetGeometry();
    std::filesystem::create_directories(s.t.dir.path());
    writeBinnedFrame(s.t.dir.path() / "binned.raw", 100, "BINNED    ");
    EXPECT_FALSE(SubtractDarkFrameCommand(s.t.program, s.t.dir.path() / "binned.raw"));
    EXPECT_FALSE(ApplyFlatFieldCommand(s.t.program, s.t.dir.path() / "binned.raw"));
    EXPECT_EQ(s.t.messages.codes(), (std::vector<int>{kMsgOwnText, kMsgOwnText}));
    EXPECT_EQ(s.ws.CurrentImage[500], 1000);
}

TEST(Calibration, ManualCommands)
{
    {
        SCOPED_TRACE("dark");
        Calibrated s(1000);
        writeBinnedFrame(s.t.dir.path() / "d.raw", 300, "BINNED    ");
        ASSERT_TRUE(SubtractDarkFrameCommand(s.t.program, s.t.dir.path() / "d.raw"));
        EXPECT_EQ(s.ws.CurrentImage[s.ws.PixelCount / 2], 700);
        EXPECT_EQ(s.ws.UndoImage[s.ws.PixelCount / 2], 1000);
        EXPECT_EQ(s.ws.HistoryLines[0], "Dark Frame Subtracted");
    }
    {
        SCOPED_TRACE("flat");
        Calibrated s(1000);
        writeBinnedFrame(s.t.dir.path() / "f.raw", 500, "FLAT B    ");
        s.ws.CurrentImage[s.ws.ImageWidth * 7 + 10] = 250;
        s.ws.CurrentImage[s.ws.ImageWidth * 6 + 10] = 250; // above the rows corrected
        ASSERT_TRUE(ApplyFlatFieldCommand(s.t.program, s.t.dir.path() / "f.raw"));
        EXPECT_EQ(s.ws.CurrentImage[s.ws.ImageWidth * 7 + 10], 250);
        EXPECT_EQ(s.ws.CurrentImage[s.ws.ImageWidth * 6 + 10], 250);
        EXPECT_EQ(s.ws.CurrentImage[s.ws.ImageWidth * 7 + 11], 1000);
        EXPECT_EQ(s.t.progress.captions, std::vector<std::string>{"FLAT FIELD PROGRESS"});
        EXPECT_EQ(s.ws.HistoryLines[0], "Flat Field Applied");
    }
    {
        SCOPED_TRACE("a binned frame that is no flat");
        Calibrated s(1000);
        writeBinnedFrame(s.t.dir.path() / "b.raw", 500, "BINNED    ");
        EXPECT_FALSE(ApplyFlatFieldCommand(s.t.program, s.t.dir.path() / "b.raw"));
        EXPECT_EQ(s.t.messages.codes(), std::vector<int>{kMsgNotSuitableFlat});
        EXPECT_EQ(s.ws.CurrentImage[s.ws.PixelCount / 2], 1000);
    }
}

// The simulated camera found, 4 x 4 binned frames, the frame files in a fresh directory.
struct SimEngine : test::SimulatedCamera {
    SimEngine()
    {
        std::filesystem::create_directories(t.dir.path());
        t.program.workspace.ExposureMode = 4;
        // Each frame is checked as read, not stacked.
        t.program.exposure.slewAndSum = nullptr;
    }
    // A series of `count` 5 ms frames as "Take Photo" starts it.
    void take(int count)
    {
        TakeExposure(t.program, [count](Program& p) {
            p.exposure.ExposureUnit = 'q';
            p.exposure.ExposureValue = 5;
            p.exposure.ExposureCount = std::int16_t(count);
            return PanelResult::TakePhoto;
        });
    }
};

// The engine reports the automatic steps' failures, does not keep using a
// frame that is no flat, and names in the history only the steps that happened.
TEST(Calibration, EngineReportsAutomaticStepFailuresAndHistoryNamesOnlyTheStepsDone)
{
    struct Case {
        const char* name;
        bool darkFile;
        const char* flatTrailer; // null: no flat file
        bool autoProcess;
        std::vector<int> codes;
        std::vector<std::string> history;
    };
    const Case cases[] = {
        {"no dark file, a flat that is no flat", false, "BINNED    ", false, {kMsgDarkOpenFailed, kMsgOwnText}, {}},
        {"a dark, no flat file", true, nullptr, false, {kMsgFlatOpenFailed}, {"Dark Frame Subtracted"}},
        {"no dark, a flat, auto-processing", false, "FLAT B    ", true, {kMsgDarkOpenFailed}, {"Flatfield Applied"}},
        {"both", true, "FLAT B    ", false, {}, {"Dark Frame Subtracted", "Flatfield Applied"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimEngine s;
        test::TestProgram& t = s.t;
        Workspace& ws = t.program.workspace;
        ws.AppendHistory("Gaussian Filter"); // of the picture before
        t.program.files.DarkFramePath = (t.dir.path() / "dark.raw").string();
        t.program.files.FlatFieldPath = (t.dir.path() / "flat.raw").string();
        if (c.darkFile)
            writeBinnedFrame(t.program.files.DarkFramePath, 50, "BINNED    ");
        if (c.flatTrailer)
            writeBinnedFrame(t.program.files.FlatFieldPath, 500, c.flatTrailer);
        t.program.exposure.AutoDark = true;
        t.program.exposure.AutoFlat = true;
        t.program.exposure.AutoProcess = c.autoProcess;
        s.take(1);
        EXPECT_EQ(t.messages.codes(), c.codes);
        EXPECT_EQ(t.program.exposure.DarkLoaded, c.darkFile);
        EXPECT_EQ(t.program.exposure.FlatLoaded, c.flatTrailer && c.flatTrailer[0] == 'F');
        EXPECT_EQ(std::vector<std::string>(ws.HistoryLines.begin(), ws.HistoryLines.begin() + ws.historyLineCount()),
                  c.history);
    }
}

// The automatic dark frame is kept in UndoImage between frames; any undo
// snapshot taken meanwhile (the auto-processing chain, or another step of the
// series) overwrites it, and every frame must still lose the dark.
TEST(Calibration, EveryFrameOfASeriesHasTheDarkSubtractedWhateverTakesUndoSnapshots)
{
    for (bool autoProcessing : {true, false}) {
        SCOPED_TRACE(autoProcessing ? "auto-processing" : "a step taking a snapshot");
        SimEngine s;
        Program& p = s.t.program;
        p.files.DarkFramePath = (s.t.dir.path() / "dark.raw").string();
        writeBinnedFrame(p.files.DarkFramePath, 300, "BINNED    ");
        ExposureState& e = p.exposure;
        e.AutoDark = true;
        int frames = 0;
        std::size_t mismatches = 0;
        // Compares the calibrated frame with the camera's picture less the dark.
        const auto check = [&] {
            std::vector<std::uint16_t> expected = s.camera->truth();
            const std::vector<std::uint16_t> dark(expected.size(), 300);
            SubtractDark(expected.data(), dark.data(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                mismatches += p.workspace.CurrentImage[i] != expected[i];
            ++frames;
        };
        if (autoProcessing) {
            e.AutoProcess = true;
            p.settings.autoProcessing.weakStretch = 'y';
            // The chain installed by Program, kept by value: it outlives this block.
            e.autoProcess = [&check, chain = e.autoProcess](Program& q) {
                check();
                chain(q);
            };
        } else {
            e.slewAndSum = [&](Program& q, bool) {
                check();
                q.workspace.SaveUndo();
                return 0;
            };
        }
        s.take(3);
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(mismatches, 0u);
        EXPECT_TRUE(s.t.messages.messages.empty());
    }
}

// A full frame has edge lines no readout reaches. They are filled from their
// neighbours in the flat and in the picture alike, so an automatic flat finds
// nothing there to turn bright (a zero flat value with a zero picture value
// would become the flat's mean).
TEST(Calibration, AnAutomaticFlatLeavesNoBrightLinesAtTheEdgesOfAFullFrame)
{
    SimEngine s;
    Program& p = s.t.program;
    Workspace& ws = p.workspace;
    ws.ExposureMode = 1;
    auto take = [&](char unit, int value) {
        TakeExposure(p, [&](Program& q) {
            q.exposure.ExposureUnit = unit;
            q.exposure.ExposureValue = std::int16_t(value);
            return PanelResult::TakePhoto;
        });
    };
    // The flat: a long exposure, far brighter than the picture to come.
    take('s', 60);
    std::vector<std::uint8_t> bytes(kRawFullLength);
    for (std::size_t i = 0; i < ws.PixelCount; ++i) {
        bytes[2 * i] = std::uint8_t(ws.CurrentImage[i]);
        bytes[2 * i + 1] = std::uint8_t(ws.CurrentImage[i] >> 8);
    }
    std::memcpy(bytes.data() + 2 * ws.PixelCount, "FLATH     ", kTrailerBytes);
    p.files.FlatFieldPath = (s.t.dir.path() / "flat.raw").string();
    test::writeFileBytes(p.files.FlatFieldPath, bytes);

    p.exposure.AutoFlat = true;
    take('t', 5);
    ASSERT_TRUE(s.t.messages.messages.empty());
    // Medians along an edge line and along the line of the same colour phase beside it.
    auto median = [&](int x0, int y0, int dx, int dy, int n) {
        std::vector<std::uint16_t> v;
        for (int i = 0; i < n; ++i)
            v.push_back(ws.CurrentImage[std::size_t(y0 + i * dy) * 3900 + std::size_t(x0 + i * dx)]);
        std::nth_element(v.begin(), v.begin() + n / 2, v.end());
        return double(v[std::size_t(n) / 2]);
    };
    struct Line {
        const char* name;
        int x0, y0, dx, dy, n, besideX, besideY;
    };
    const Line lines[] = {
        {"column 3898", 3898, 2, 0, 1, 2600, 3896, 2},
        {"column 3899", 3899, 2, 0, 1, 2600, 3897, 2},
        {"row 2614", 2, 2614, 2, 0, 1940, 2, 2612},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        const double edge = median(l.x0, l.y0, l.dx, l.dy, l.n);
        const double beside = median(l.besideX, l.besideY, l.dx, l.dy, l.n);
        EXPECT_GT(beside, 0);
        EXPECT_LT(edge, beside * 1.25);
        EXPECT_GT(edge, beside * 0.8);
    }
}

TEST(Calibration, AnotherFlatFileIsReadForTheNextSeries)
{
    SimEngine s;
    Program& p = s.t.program;
    // Flat "a" doubles every pixel outside its mean window; flat "b" changes nothing.
    const std::string a = (s.t.dir.path() / "a.raw").string(), b = (s.t.dir.path() / "b.raw").string();
    writeBinnedFrame(a, 500, "FLAT B    ", kRawBinnedLength, 1000);
    writeBinnedFrame(b, 500, "FLAT B    ");
    p.exposure.AutoFlat = true;
    const std::size_t middle = std::size_t(600) * 1950 + 900;
    for (const auto& [path, factor] : {std::pair{a, 2}, std::pair{a, 2}, std::pair{b, 1}}) {
        SCOPED_TRACE(path);
        p.files.FlatFieldPath = path;
        s.take(1);
        EXPECT_EQ(p.workspace.CurrentImage[middle], std::min(65535, factor * s.camera->truth()[middle]));
    }
    EXPECT_TRUE(s.t.messages.messages.empty());
}

} // namespace
} // namespace kor
