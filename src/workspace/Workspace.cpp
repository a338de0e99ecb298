/*
 * Holds the image planes, their geometry and the single-level undo and history state shared by the
 * whole program. SetGeometry derives every size from BinnedMode and BinDisplay and must run after
 * either changes, since the copy and fill loops here work on PixelCount, ImageWidth and
 * ImageHeight. SaveUndo, or SaveUndoByExchange, records CurrentImage with the colour, mosaic and
 * geometry flags. RestoreUndo brings them back only in the same geometry and drops the last
 * history line unless UndoKeepsHistory was called after the save. The colour planes have their own
 * snapshot and restore, guarded the same way.
 */
#include "workspace/Workspace.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kor {

Workspace::Workspace()
{
    SetGeometry();
}

void Workspace::SetGeometry()
{
    // Full frame: 3900 x 2616 gives PixelCount 10,202,400, BytesPerRow 7800, BytesInSixRows 46800,
    // SixRowBlocks 436, FileChunk 2,040,480 and SampleCount 510,120; binned 1950 x 1308 gives
    // 2,550,600 pixels and 218 six-row blocks.
    ImageWidth = BinnedMode ? kBinnedWidth : kFullWidth;
    ImageHeight = BinnedMode ? kBinnedHeight : kFullHeight;
    PixelCount = std::size_t(ImageWidth) * ImageHeight;
    ScanStep = ImageWidth * 10;
    LastColumn = ImageWidth - 1;
    LastRow = ImageHeight - 1;
    BytesPerRow = ImageWidth * 2;
    BytesInSixRows = BytesPerRow * 6;
    SixRowBlocks = ImageHeight / 6;
    FileChunk = PixelCount / 5;
    SampleCount = PixelCount / 20;
    FocusHalfX = BinnedMode ? 32 : 64;
    FocusHalfY = BinnedMode ? 32 : 64;
    // BinDisplay halves only the display size, never the image geometry.
    DisplayWidth = BinDisplay ? ImageWidth / 2 : ImageWidth;
    DisplayHeight = BinDisplay ? ImageHeight / 2 : ImageHeight;
}

void Workspace::SaveUndo()
{
    std::memcpy(UndoImage.data(), CurrentImage.data(), PixelCount * sizeof(std::uint16_t));
    SaveUndoFlags();
}

void Workspace::SaveUndoFlags()
{
    // It resets m_undoRemovesHistoryLine to true, so UndoKeepsHistory has to be called after the
    // save, not before.
    m_undoColourImage = ColourImage;
    m_undoBinned = BinnedMode;
    m_undoMosaic = Mosaic;
    m_undoRemovesHistoryLine = true;
    ++m_undoSnapshots;
}

void Workspace::SaveUndoByExchange()
{
    // Exchanges the two planes' storage, so UndoImage ends up holding the current image.
    std::swap(UndoImage, CurrentImage);
    SaveUndoFlags();
}

void Workspace::UndoKeepsHistory()
{
    m_undoRemovesHistoryLine = false;
}

void Workspace::UndoImageLoaded()
{
    m_undoBinned = BinnedMode;
    m_undoRemovesHistoryLine = true;
}

UndoResult Workspace::RestoreUndo()
{
    // Checked before copying, because PixelCount and the row length belong to the current
    // geometry; a mismatch leaves everything untouched.
    if (m_undoBinned != BinnedMode)
        return UndoResult::OtherGeometry;
    std::memcpy(CurrentImage.data(), UndoImage.data(), PixelCount * sizeof(std::uint16_t));
    ColourImage = m_undoColourImage;
    Mosaic = m_undoMosaic;
    if (m_undoRemovesHistoryLine)
        RemoveLastHistoryLine();
    return UndoResult::Restored;
}

void Workspace::SaveColourUndo()
{
    for (int c = 0; c < 3; ++c)
        std::memcpy(ColourUndo[c].data(), ColourPlanes[c].data(), PixelCount * sizeof(std::uint16_t));
    m_colourUndoBinned = BinnedMode;
    m_colourUndoHeld = true;
}

void Workspace::SaveColourUndoOfNewPlanes()
{
    m_colourUndoBinned = BinnedMode;
    m_colourUndoHeld = false;
}

UndoResult Workspace::RestoreColourUndo()
{
    // The checks run in order: not colour, then other geometry, then no held copy.
    if (!ColourImage)
        return UndoResult::NotColour;
    if (m_colourUndoBinned != BinnedMode)
        return UndoResult::OtherGeometry;
    if (!m_colourUndoHeld)
        return UndoResult::Restored; // the planes are still those the snapshot names
    for (int c = 0; c < 3; ++c)
        std::memcpy(ColourPlanes[c].data(), ColourUndo[c].data(), PixelCount * sizeof(std::uint16_t));
    return UndoResult::Restored;
}

void Workspace::CopyColourToBase()
{
    for (int c = 0; c < 3; ++c)
        std::memcpy(ColourBase[c].data(), ColourPlanes[c].data(), PixelCount * sizeof(std::uint16_t));
}

void Workspace::AppendHistory(std::string_view text)
{
    // Empty text leaves the first empty line empty, so nothing is added.
    for (auto& line : HistoryLines) {
        if (line.empty()) {
            line = text.substr(0, kHistoryLineLength);
            return;
        }
    }
}

void Workspace::ClearHistory()
{
    for (auto& line : HistoryLines)
        line.clear();
}

void Workspace::RemoveLastHistoryLine()
{
    const int count = historyLineCount();
    if (count > 0)
        HistoryLines[count - 1].clear();
}

int Workspace::historyLineCount() const
{
    const auto firstEmpty =
        std::find_if(HistoryLines.begin(), HistoryLines.end(), [](const std::string& l) { return l.empty(); });
    return static_cast<int>(firstEmpty - HistoryLines.begin());
}

bool Workspace::hasLabelBand() const
{
    // Reads only pixels 4 and 5 and compares their sum with twice kLabelMarkerValue, which is 34.
    return int(CurrentImage[4]) + int(CurrentImage[5]) == 2 * kLabelMarkerValue;
}

void Workspace::FillTestPatterns()
{
    for (int r = 0; r < ImageHeight; ++r)
        std::fill_n(CurrentImage.data() + std::size_t(r) * ImageWidth, ImageWidth, std::uint16_t(r * 25));
    Mosaic = SensorMosaic{};
    // The guider pattern always uses the fixed 500 x 290 size, whatever BinnedMode is; its last
    // row gets 289 x 200 = 57800.
    for (int r = 0; r < kGuiderHeight; ++r)
        std::fill_n(GuiderImage.data() + std::size_t(r) * kGuiderWidth, kGuiderWidth, std::uint16_t(r * 200));
}

} // namespace kor
