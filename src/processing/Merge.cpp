// The pixel loops are built at the higher optimisation level in every build type.
#pragma GCC optimize("O3")

#include "processing/Merge.h"

#include "files/RawFile.h"
#include "measure/Centroid.h"
#include "messages/Messages.h"
#include "processing/HotLoops.h"
#include "program/Program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace kor {

namespace {

// The first six pixels of a labelled image hold 17, so pixels 4 and 5 add to 34.
constexpr int kLabelPairSum = 2 * kLabelMarkerValue;
constexpr int kMaxValue = 65535;

const char* kindOf(bool colour)
{
    return colour ? "colour" : "grey";
}

std::string sizeText(int width, int height, bool colour)
{
    return std::to_string(width) + " x " + std::to_string(height) + " " + kindOf(colour);
}

// The image shown is of the size and kind the first image had.
bool matchesFirst(const Workspace& ws, const MergeState& merge)
{
    return ws.BinnedMode == merge.firstBinned && ws.ImageWidth == merge.firstWidth &&
           ws.ImageHeight == merge.firstHeight && ws.ColourImage == merge.firstColour;
}

void reportOtherGeometry(Program& program)
{
    const Workspace& ws = program.workspace;
    const MergeState& merge = program.merge;
    ShowMessage(program.messages, kMsgOwnText,
                "Sorry, the image to merge is " + sizeText(ws.ImageWidth, ws.ImageHeight, ws.ColourImage) +
                    " but the first image is " + sizeText(merge.firstWidth, merge.firstHeight, merge.firstColour) +
                    ". Only images of the same size and kind can be merged: open another image, or Cancel.");
}

// What an opened file replaces besides the pixels: the geometry and the
// image's own values, the file's name and the FITS texts kept in the settings.
struct ShownImageFacts {
    bool binned;
    std::int16_t exposureMode;
    char modeDigit;
    bool colour;
    SensorMosaic mosaic;
    std::array<std::string, kHistoryLineCount> history;
    std::string fileName;
    FitsObservation fits;
    int replayCounter;
    Settings settings;

    explicit ShownImageFacts(const Program& program)
        : binned(program.workspace.BinnedMode), exposureMode(program.workspace.ExposureMode),
          modeDigit(program.workspace.ModeDigit), colour(program.workspace.ColourImage),
          mosaic(program.workspace.Mosaic), history(program.workspace.HistoryLines),
          fileName(program.files.currentFileName), fits(program.files.fits), replayCounter(program.files.ReplayCounter),
          settings(program.settings)
    {
    }

    void restore(Program& program) const
    {
        Workspace& ws = program.workspace;
        ws.BinnedMode = binned;
        ws.SetGeometry();
        ws.ExposureMode = exposureMode;
        ws.ModeDigit = modeDigit;
        ws.ColourImage = colour;
        ws.Mosaic = mosaic;
        ws.HistoryLines = history;
        program.files.currentFileName = fileName;
        program.files.fits = fits;
        program.files.ReplayCounter = replayCounter;
        program.settings = settings;
    }
};

// The row's merge: the plain loop, built in both forms so it vectorises with
// the wider lanes where the processor has them.
template <bool Average>
inline __attribute__((always_inline)) void mergeRowBody(std::uint16_t* a, const std::uint16_t* b, int count)
{
    for (int j = 0; j < count; ++j) {
        if constexpr (Average) {
            a[j] = std::uint16_t((unsigned(a[j]) + b[j]) >> 1);
        } else {
            // The 16-bit sum wraps exactly when it passes 65535: a saturating add.
            const std::uint16_t s = std::uint16_t(a[j] + b[j]);
            a[j] = s < a[j] ? std::uint16_t(kMaxValue) : s;
        }
    }
}

KOR_AVX2_FORM void mergeRowAvx2(std::uint16_t* a, const std::uint16_t* b, int count, bool average)
{
    average ? mergeRowBody<true>(a, b, count) : mergeRowBody<false>(a, b, count);
}

void mergeRowBaseline(std::uint16_t* a, const std::uint16_t* b, int count, bool average)
{
    average ? mergeRowBody<true>(a, b, count) : mergeRowBody<false>(a, b, count);
}

} // namespace

bool openMerge(Program& program)
{
    MeasureState& measure = program.measure;
    if (measure.photometryMode || measure.rowPlotMode) {
        ShowMessage(program.messages, kMsgAnalysisConflict);
        return false;
    }
    if (program.workspace.FitToWindow) {
        ShowMessage(program.messages, kMsgMergeGeometry);
        return false;
    }
    if (measure.mergeMode) {
        ShowMessage(program.messages, kMsgAlreadyMerging);
        return false;
    }
    MergeState& merge = program.merge;
    merge.markingFirst = true;
    merge.firstMark = {};
    merge.secondMark = {};
    // Marks are star picks: the border test and Centre measure with the guide-star box.
    measure.starBoxHalfSize = program.settings.guideStarMaskRadius;
    measure.mergeMode = true;
    return true;
}

void markMerge(Program& program, int x, int y, bool snap, const std::function<void(int x, int y)>& moved)
{
    MergeState& merge = program.merge;
    if (snap || merge.centre)
        SnapToStar(program, x, y, moved); // a box leaving the image is reported; the mark stays where it got to
    // The display shows every second pixel when it halves the picture, so a
    // mark lands on the pixel the screen shows.
    const int f = program.workspace.BinDisplay ? 2 : 1;
    const MergeMark mark{x / f * f, y / f * f};
    (merge.markingFirst ? merge.firstMark : merge.secondMark) = mark;
}

void setMergeCentre(MergeState& merge, bool on)
{
    merge.centre = on;
    if (on)
        merge.superimpose = false;
}

void setMergeSuperimpose(MergeState& merge, bool on)
{
    merge.superimpose = on;
    if (on)
        merge.centre = false;
}

PartnerResult loadMergePartner(Program& program, const std::filesystem::path& path)
{
    Workspace& ws = program.workspace;
    MergeState& merge = program.merge;
    const ShownImageFacts shown(program);
    // The first image goes aside; it is what the merge adds into. Once a
    // second image is shown, opening another one replaces only the second.
    if (merge.markingFirst) {
        std::copy_n(ws.CurrentImage.data(), ws.PixelCount, ws.WorkImage.data());
        if (ws.ColourImage)
            for (int c = 0; c < 3; ++c)
                std::copy_n(ws.ColourPlanes[c].data(), ws.PixelCount, ws.ColourBase[c].data());
        merge.markingFirst = false;
        merge.firstBinned = ws.BinnedMode;
        merge.firstWidth = ws.ImageWidth;
        merge.firstHeight = ws.ImageHeight;
        merge.firstColour = ws.ColourImage;
    }

    const LoadResult loaded = LoadRawFile(program, path);
    const bool image = loaded == LoadResult::Image;
    if (image && matchesFirst(ws, merge))
        return PartnerResult::Loaded;
    if (image)
        reportOtherGeometry(program);
    // Whatever the file did to the image shown (a refused partner, or a read
    // that stopped part way), the first image comes back. Its geometry and
    // kind are those of the image shown before (the first, or a partner that
    // matched it); the file name and texts are those of the image shown before.
    shown.restore(program);
    std::copy_n(ws.WorkImage.data(), ws.PixelCount, ws.CurrentImage.data());
    if (ws.ColourImage)
        for (int c = 0; c < 3; ++c)
            std::copy_n(ws.ColourBase[c].data(), ws.PixelCount, ws.ColourPlanes[c].data());
    merge.markingFirst = true;
    program.Redisplay();
    return image ? PartnerResult::OtherGeometry : PartnerResult::NotAnImage;
}

int mergeSkipRows(const std::uint16_t* first, const std::uint16_t* second)
{
    const bool labelled = first[4] + first[5] == kLabelPairSum || second[4] + second[5] == kLabelPairSum;
    return labelled ? kLabelBandRows : 0;
}

void mergePlane(std::uint16_t* first, const std::uint16_t* second, int width, int height, int dx, int dy, int firstRow,
                bool average)
{
    // Partners lie strictly inside: column above 0, row above firstRow.
    const int rowBegin = std::max(firstRow, firstRow + 1 - dy);
    const int rowEnd = std::min(height, height - dy);
    const int columnBegin = std::max(0, 1 - dx);
    const int columnEnd = std::min(width, width - dx);
    if (columnEnd <= columnBegin)
        return;
    const int count = columnEnd - columnBegin;
    const bool avx2 = avx2Allowed();
    for (int i = rowBegin; i < rowEnd; ++i) {
        std::uint16_t* a = first + std::size_t(i) * width + columnBegin;
        const std::uint16_t* b = second + std::size_t(i + dy) * width + columnBegin + dx;
        if (avx2)
            mergeRowAvx2(a, b, count, average);
        else
            mergeRowBaseline(a, b, count, average);
    }
}

MergeResult mergeImages(Program& program)
{
    MergeState& merge = program.merge;
    if (merge.markingFirst)
        return MergeResult::NoPartner;
    Workspace& ws = program.workspace;
    if (!matchesFirst(ws, merge)) {
        reportOtherGeometry(program);
        return MergeResult::OtherGeometry;
    }
    program.measure.mergeMode = false;

    int dx = merge.secondMark.x - merge.firstMark.x;
    int dy = merge.secondMark.y - merge.firstMark.y;
    if (merge.superimpose)
        dx = dy = 0;
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    std::uint16_t* a = ws.WorkImage.data();
    const int e = mergeSkipRows(a, ws.CurrentImage.data());
    mergePlane(a, ws.CurrentImage.data(), w, h, dx, dy, e, merge.average);
    if (ws.ColourImage)
        for (int c = 0; c < 3; ++c)
            mergePlane(ws.ColourBase[c].data(), ws.ColourPlanes[c].data(), w, h, dx, dy, e, true);

    std::copy_n(a, ws.PixelCount, ws.CurrentImage.data());
    if (ws.ColourImage)
        for (int c = 0; c < 3; ++c)
            std::copy_n(ws.ColourBase[c].data(), ws.PixelCount, ws.ColourPlanes[c].data());
    merge.superimpose = false;
    merge.markingFirst = true;
    program.Redisplay();
    return MergeResult::Merged;
}

void cancelMerge(Program& program)
{
    program.measure.mergeMode = false;
    program.merge.average = false;
}

} // namespace kor
