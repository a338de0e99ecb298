/*
 * Calibrates the current image against a dark frame or a flat field, in two forms. The automatic
 * functions read the raw frame straight into a workspace buffer (UndoImage for the dark, FlatImage
 * for the flat), unless the caller says it is already there. They then correct CurrentImage with
 * no undo or history. The manual commands refuse a frame of the other binning, load it through
 * LoadSecondImage into WorkImage, take an undo snapshot, correct the image, add a history line and
 * redisplay. Both forms share SubtractDark, FlatMean and CorrectFlatRows.
 */
#include "processing/Calibration.h"

#include "files/FileInput.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <array>

namespace kor {

namespace {

// FlatMean averages rows 10 to 19 and columns 5 up to the caller's last column. The flat therefore
// needs at least 20 rows and more columns than that last column.
constexpr int kFlatWindowFirstRow = 10;
constexpr int kFlatWindowLastRow = 19;
constexpr int kFlatWindowFirstColumn = 5;
// CorrectFlatRows leaves columns 0 to 2 of every row untouched.
constexpr int kFlatFirstColumn = 3;

// Whether a raw file of `length` bytes has the geometry of the image: the
// binned form for a binned image, a full plane otherwise.
bool lengthFitsGeometry(std::size_t length, bool binned, bool bareAllowed)
{
    // Darks are read with bareAllowed true and flats with false, so only a dark may have the bare
    // full length.
    if (binned)
        return length == kRawBinnedLength;
    return length == kRawFullLength || (bareAllowed && length == kRawFullBareLength);
}

// Reads the plane of a raw file already checked by length, and its trailer.
int readFrame(const std::filesystem::path& path, std::uint16_t* plane, std::size_t pixels, bool binned,
              bool bareAllowed, std::array<char, kTrailerBytes>* trailer)
{
    // The checks run in order: open, length, plane, trailer. A short read of the plane or the
    // trailer reports the same code as a failed open.
    FileInput in(path);
    if (!in.isOpen())
        return kCalibrationOpenFailed;
    if (!lengthFitsGeometry(in.length(), binned, bareAllowed))
        return kCalibrationWrongKind;
    if (!in.readInTenChunks(plane, pixels * 2))
        return kCalibrationOpenFailed;
    if (trailer && !in.read(trailer->data(), kTrailerBytes))
        return kCalibrationOpenFailed;
    return kCalibrationOk;
}

// The manual commands refuse a frame of another geometry than the image's,
// which would otherwise be applied beyond its own pixels.
bool frameMatchesImage(Program& program, const std::filesystem::path& path)
{
    FileInput in(path);
    if (!in.isOpen())
        return true; // the loader reports a file that cannot be opened
    const std::size_t length = in.length();
    // Only the binned length counts as binned. The three other known lengths, the colour bare form
    // among them, count as full resolution.
    const bool frameBinned = length == kRawBinnedLength;
    const bool known =
        frameBinned || length == kRawFullLength || length == kRawFullBareLength || length == kRawFullColourBareLength;
    if (!known || frameBinned == program.workspace.BinnedMode)
        return true; // the loader reports a file of no known length
    ShowMessage(program.messages, kMsgOwnText,
                frameBinned ? "The chosen frame is binned but the image is full resolution: choose a frame "
                              "taken in the same mode"
                            : "The chosen frame is full resolution but the image is binned: choose a frame "
                              "taken in the same mode");
    return false;
}

} // namespace

void SubtractDark(std::uint16_t* image, const std::uint16_t* dark, std::size_t count)
{
    // Dark values at or above the image value clamp to 0 instead of wrapping: image 100 with dark
    // 130 gives 0.
    for (std::size_t i = 0; i < count; ++i)
        image[i] = dark[i] < image[i] ? std::uint16_t(image[i] - dark[i]) : std::uint16_t(0);
}

double FlatMean(const std::uint16_t* flat, int width, int lastColumn)
{
    double sum = 0;
    for (int y = kFlatWindowFirstRow; y <= kFlatWindowLastRow; ++y)
        for (int x = kFlatWindowFirstColumn; x <= lastColumn; ++x)
            sum += flat[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    // Example: with a last column of 104 the window is 10 rows by 100 columns, 1000 pixels.
    const int pixels = (kFlatWindowLastRow - kFlatWindowFirstRow + 1) * (lastColumn - kFlatWindowFirstColumn + 1);
    return sum / pixels;
}

void CorrectFlatRows(std::uint16_t* image, const std::uint16_t* flat, int width, int firstRow, int lastRow, double mean)
{
    for (int y = firstRow; y <= lastRow; ++y) {
        std::uint16_t* v = image + std::size_t(y) * std::size_t(width);
        const std::uint16_t* f = flat + std::size_t(y) * std::size_t(width);
        for (int x = kFlatFirstColumn; x < width; ++x) {
            double corrected;
            // Each pixel is scaled by mean over its flat value: v 1000, f 2000, mean 1500 gives
            // 750. A zero flat pixel cannot divide, so the pixel keeps its value, or takes the
            // mean when it is also 0. Results clamp to 0..65535.
            if (f[x] != 0)
                corrected = double(v[x]) / f[x] * mean;
            else
                corrected = v[x] == 0 ? mean : double(v[x]);
            v[x] = corrected >= 65535.0 ? std::uint16_t(65535) : std::uint16_t(std::max(corrected, 0.0));
        }
    }
}

int AutoSubtractDark(Program& program, bool loaded)
{
    Workspace& ws = program.workspace;
    // With loaded false the dark is read into UndoImage and UndoImageLoaded is called. With loaded
    // true, whatever UndoImage holds is subtracted.
    if (!loaded) {
        const int result =
            readFrame(program.files.DarkFramePath, ws.UndoImage.data(), ws.PixelCount, ws.BinnedMode, true, nullptr);
        if (result != kCalibrationOk)
            return result;
        ws.UndoImageLoaded();
    }
    SubtractDark(ws.CurrentImage.data(), ws.UndoImage.data(), ws.PixelCount);
    return kCalibrationOk;
}

int AutoApplyFlat(Program& program, bool loaded)
{
    Workspace& ws = program.workspace;
    if (!loaded) {
        std::array<char, kTrailerBytes> trailer{};
        const int result =
            readFrame(program.files.FlatFieldPath, ws.FlatImage.data(), ws.PixelCount, ws.BinnedMode, false, &trailer);
        if (result != kCalibrationOk)
            return result;
        // A flat is accepted only when its trailer begins with 'F','L'. A flat read here stays in
        // FlatImage for later calls with loaded true.
        if (trailer[0] != 'F' || trailer[1] != 'L')
            return kCalibrationNotFlat;
    }
    const double mean = FlatMean(ws.FlatImage.data(), ws.ImageWidth, kAutoFlatLastColumn);
    // Rows 2 to ImageHeight - 2 inclusive are corrected; the first two rows and the last row keep
    // their values.
    CorrectFlatRows(ws.CurrentImage.data(), ws.FlatImage.data(), ws.ImageWidth, 2, ws.ImageHeight - 2, mean);
    return kCalibrationOk;
}

bool SubtractDarkFrameCommand(Program& program, const std::filesystem::path& path)
{
    if (!frameMatchesImage(program, path))
        return false;
    if (LoadSecondImage(program, path, SecondImagePurpose::Dark) != SecondImageResult::Ok)
        return false;
    Workspace& ws = program.workspace;
    // The snapshot is taken only after the load succeeds, so a refused or failed frame leaves undo
    // as it was.
    ws.SaveUndo();
    SubtractDark(ws.CurrentImage.data(), ws.WorkImage.data(), ws.PixelCount);
    ws.AppendHistory("Dark Frame Subtracted");
    program.Redisplay();
    return true;
}

bool ApplyFlatFieldCommand(Program& program, const std::filesystem::path& path)
{
    if (!frameMatchesImage(program, path))
        return false;
    if (LoadSecondImage(program, path, SecondImagePurpose::Flat) != SecondImageResult::Ok)
        return false;
    Workspace& ws = program.workspace;
    ws.SaveUndo();
    const double mean = FlatMean(ws.WorkImage.data(), ws.ImageWidth, kManualFlatLastColumn);
    // With a label band the rows from 11 on are corrected, otherwise the rows from 7 on.
    const int firstRow = ws.hasLabelBand() ? 11 : 7;
    const int lastRow = ws.ImageHeight - 1;
    program.progress.begin("FLAT FIELD PROGRESS");
    for (int y = firstRow; y <= lastRow; ++y) {
        CorrectFlatRows(ws.CurrentImage.data(), ws.WorkImage.data(), ws.ImageWidth, y, y, mean);
        // Progress updates every 64th row, and draining events keeps the window responding.
        // Example: with firstRow 7 and last row 1023, at y 64 the position is kProgressRange x 57
        // / 1017.
        if ((y & 63) == 0) {
            program.progress.setPosition(ProgressReporter::kProgressRange * (y - firstRow) / (lastRow - firstRow + 1));
            program.events.drain();
        }
    }
    program.progress.end();
    ws.AppendHistory("Flat Field Applied");
    program.Redisplay();
    return true;
}

} // namespace kor
