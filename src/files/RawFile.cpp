/*
 * Reads and writes the program's raw image files and routes an opened file by its exact length.
 * Raw lengths go to readRawImage and FITS lengths to ReadFits. Any other file of at least
 * kShortestMapCandidate bytes goes to the hot pixel map loader. A raw file is 16-bit planes
 * written in ten chunks. Most raw files end in a trailer of up to seven name characters and a
 * digit in column 7, which SaveRawFile and SaveFlatFile write and readRawImage and LoadSecondImage
 * test. program.files keeps the current name, dialog choices and the replay counter.
 */
#include "files/RawFile.h"

#include "files/FileInput.h"
#include "files/FitsFile.h"
#include "files/HotPixelMap.h"
#include "messages/Messages.h"
#include "platform/SafeFile.h"
#include "program/Program.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace kor {

namespace {

using Trailer = std::array<char, kTrailerBytes>;

Trailer makeTrailer(const char* name, char digit)
{
    Trailer t;
    t.fill(' ');
    // Names longer than seven characters are cut, and the rest is blanks: "HIRES" with digit '1'
    // gives "HIRES  1" followed by blanks.
    std::memcpy(t.data(), name, std::min<std::size_t>(std::strlen(name), 7));
    t[7] = digit;
    return t;
}

// One plane, as the workspace holds it, written in ten chunks.
bool writePlane(SafeFileWriter& out, const Plane& plane, std::size_t pixelCount)
{
    // Each chunk is a tenth of the plane's bytes, at 2 bytes a pixel. Writing stops at the first
    // chunk that fails.
    const std::size_t chunk = pixelCount * 2 / 10;
    const auto* bytes = reinterpret_cast<const unsigned char*>(plane.data());
    for (int i = 0; i < 10; ++i)
        if (!out.write(bytes + std::size_t(i) * chunk, chunk))
            return false;
    return true;
}

bool isFitsLength(std::size_t length)
{
    // The binned FITS length is accepted both with and without the zeros that complete its last
    // 2,880-byte record.
    return length == kFitsBinnedLength || length == kFitsBinnedPaddedLength || length == kFitsFullLength ||
           length == kFitsFullColourLength;
}

bool isRawLength(std::size_t length)
{
    return length == kRawBinnedLength || length == kRawFullBareLength || length == kRawFullLength ||
           length == kRawFullColourLength;
}

// The number of a title beginning "IMG" in any letter case: the digits that
// follow, 0 when there are none. -1 for any other title.
int autosavedNumber(const std::filesystem::path& path)
{
    const std::string title = path.filename().string();
    // "IMG42.FIT" and "img42.fit" give 42, "IMG.FIT" gives 0 and "photo.fit" gives -1. The digits
    // end at the first non-digit.
    if (title.size() < 3 || std::toupper((unsigned char)title[0]) != 'I' ||
        std::toupper((unsigned char)title[1]) != 'M' || std::toupper((unsigned char)title[2]) != 'G')
        return -1;
    long number = 0;
    for (std::size_t i = 3; i < title.size() && std::isdigit((unsigned char)title[i]); ++i) {
        number = number * 10 + (title[i] - '0');
        // A number past 1,000,000 gives 0, which also keeps the long from overflowing.
        if (number > 1000000)
            return 0;
    }
    return int(number);
}

void copyBlocksToPlanes(const Plane& source, std::size_t firstValue, std::array<Plane, 3>& planes)
{
    // firstValue counts 16-bit values, not bytes. The three planes take the consecutive blocks
    // from there, each kBinnedPlaneBytes long.
    constexpr std::size_t kBinnedValues = kBinnedPlaneBytes / 2;
    for (int c = 0; c < 3; ++c)
        std::memcpy(planes[c].data(), source.data() + firstValue + std::size_t(c) * kBinnedValues, kBinnedPlaneBytes);
}

// Reads the raw file kinds into the workspace. False on a short read.
bool readRawImage(FileInput& in, Workspace& ws)
{
    // LoadRawFile calls this only for the four raw lengths. Any other length would read nothing
    // and return true.
    const std::size_t length = in.length();
    Trailer trailer{};
    if (length == kRawBinnedLength) {
        if (!in.readInTenChunks(ws.CurrentImage.data(), kBinnedPlaneBytes) || !in.read(trailer.data(), kTrailerBytes))
            return false;
        ws.ModeDigit = trailer[7];
        // The mode digit '5' gives exposure mode 5, and any other digit gives 2.
        ws.ExposureMode = trailer[7] == '5' ? 5 : 2;
        ws.BinnedMode = true;
        ws.ColourImage = false;
        ws.SetGeometry();
    } else if (length == kRawFullBareLength) {
        if (!in.readInTenChunks(ws.CurrentImage.data(), kFullPlaneBytes))
            return false;
        ws.BinnedMode = false;
        ws.ExposureMode = 1;
        ws.ModeDigit = '1';
        ws.ColourImage = false;
        ws.SetGeometry();
    } else if (length == kRawFullLength) {
        if (!in.readInTenChunks(ws.CurrentImage.data(), kFullPlaneBytes) || !in.read(trailer.data(), kTrailerBytes))
            return false;
        if (trailer[0] == 'H') {
            ws.ModeDigit = trailer[7];
            // The digits '1' and '6' keep their mode, and any other digit gives 7.
            ws.ExposureMode = trailer[7] == '1' ? 1 : trailer[7] == '6' ? 6 : 7;
            ws.BinnedMode = false;
            ws.ColourImage = false;
            ws.SetGeometry();
        } else if (trailer[0] == 'F') {
            // A full-frame flat is one full-frame plane: it opens as the
            // monochrome image it is.
            ws.ModeDigit = '1';
            ws.ExposureMode = 1;
            ws.BinnedMode = false;
            ws.ColourImage = false;
            ws.SetGeometry();
        } else {
            // A trailer that starts with neither 'H' nor 'F', such as SaveRawFile's SUBFRM, opens
            // as binned colour. CurrentImage keeps the first binned block, and the next three go
            // to ColourPlanes.
            ws.BinnedMode = true;
            ws.ExposureMode = 5;
            ws.ModeDigit = '5';
            ws.ColourImage = true;
            ws.SetGeometry();
            copyBlocksToPlanes(ws.CurrentImage, kBinnedPlaneBytes / 2, ws.ColourPlanes);
        }
    } else if (length == kRawFullColourLength) {
        // Here the flags and geometry are set before the pixels, so a short read leaves the colour
        // geometry in place with the pixels read so far.
        ws.ColourImage = true;
        ws.BinnedMode = false;
        ws.ModeDigit = '1';
        ws.ExposureMode = 1;
        ws.SetGeometry();
        if (!in.readInTenChunks(ws.CurrentImage.data(), kFullPlaneBytes))
            return false;
        for (Plane& plane : ws.ColourPlanes)
            if (!in.readInTenChunks(plane.data(), kFullPlaneBytes))
                return false;
    }
    return true;
}

} // namespace

std::filesystem::path autosaveDirectory(const Program& program)
{
    const std::string& dir = program.settings.AutosaveDir;
    // An empty setting means the program's root path.
    return dir.empty() ? program.paths.root() : std::filesystem::path(dir);
}

std::filesystem::path autosavedFilePath(const Program& program, int number)
{
    return autosaveDirectory(program) / ("IMG" + std::to_string(number) + ".FIT");
}

int autosaveCount(const Program& program)
{
    // The counter is taken modulo 65,536, so 65,537 counts as 1.
    return std::uint16_t(program.settings.AutosaveCounter);
}

std::string windowCaption(const FileState& files)
{
    const std::string title =
        files.currentFileName.empty() ? "(Untitled)" : std::filesystem::path(files.currentFileName).filename().string();
    return std::string(kProgramTitle) + " - " + title;
}

int filterIndexFor(const std::filesystem::path& chosen)
{
    std::string ext = chosen.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext == ".FIT")
        return 2;
    // ".FIT" in any case gives 2. Otherwise a name with '~' gives 1 and any other name 3:
    // "IMG~1.KOR" gives 1 and "m31.fit" gives 2.
    return chosen.filename().string().find('~') != std::string::npos ? 1 : 3;
}

void rememberChoice(FileState& files, const std::filesystem::path& chosen)
{
    files.filterIndex = filterIndexFor(chosen);
    files.lastDirectory = chosen.parent_path().string();
}

LoadResult LoadRawFile(Program& program, const std::filesystem::path& path)
{
    Workspace& ws = program.workspace;
    std::size_t length = 0;
    {
        FileInput in(path);
        if (!in.isOpen()) {
            ShowMessage(program.messages, kMsgKorOpenFailed);
            program.Redisplay();
            return LoadResult::Failed;
        }
        length = in.length();
        if (!isRawLength(length) && !isFitsLength(length)) {
            if (length < kShortestMapCandidate) {
                ShowMessage(program.messages, kMsgNotValidKorOrFits);
                return LoadResult::Failed;
            }
            // The name is taken before the map is read, so it stays even when the map is refused.
            program.files.currentFileName = path.string();
            return LoadHotPixelMap(program, in) ? LoadResult::HotPixelMap : LoadResult::Failed;
        }
        if (isRawLength(length)) {
            program.files.currentFileName = path.string();
            // The FITS texts, colour flag and mosaic are reset before reading. A failed read still
            // redisplays, and the name is already taken.
            ResetFitsText(program);
            ws.ColourImage = false;
            // A raw file does not say whether its pixels are still the
            // sensor's colour matrix as it was read out.
            ws.Mosaic = SensorMosaic{};
            const bool read = readRawImage(in, ws);
            if (!read)
                ShowMessage(program.messages, kMsgKorOpenFailed);
            program.Redisplay();
            return read ? LoadResult::Image : LoadResult::Failed;
        }
    }
    // A FITS file of this program. The reader replaces every text and flag
    // once the file is accepted and read; a refused file changes nothing.
    const FitsReadResult result = ReadFits(program, path, length);
    if (result == FitsReadResult::ReadFailed) {
        ShowMessage(program.messages, kMsgFitsLoadFailed);
        return LoadResult::Failed;
    }
    if (result == FitsReadResult::NotOurs) {
        ShowMessage(program.messages, kMsgFitsNotOurs);
        return LoadResult::Failed;
    }
    // The name is taken only after ReadFits succeeds. A title IMG<n> sets the replay counter to n,
    // so replay goes on from that file.
    program.files.currentFileName = path.string();
    if (const int number = autosavedNumber(path); number >= 0)
        program.files.ReplayCounter = number;
    program.Redisplay();
    return LoadResult::Image;
}

bool SaveRawFile(Program& program, const std::filesystem::path& path)
{
    const Workspace& ws = program.workspace;
    SafeFileWriter out(path);
    if (!out.isOpen()) {
        ShowMessage(program.messages, kMsgKorSaveFailed);
        return false;
    }
    Trailer trailer;
    bool withColour = false;
    // Binned monochrome writes BINNED with the mode digit and one plane. Full frame writes HIRES,
    // with the three colour planes as well for a colour image. Binned colour writes SUBFRM with
    // SubFrameBaseDigit and four planes.
    if (ws.BinnedMode && !ws.ColourImage) {
        trailer = makeTrailer("BINNED", ws.ModeDigit);
    } else if (!ws.BinnedMode) {
        trailer = makeTrailer("HIRES", ws.ModeDigit);
        withColour = ws.ColourImage;
    } else {
        trailer = makeTrailer("SUBFRM", program.files.SubFrameBaseDigit);
        withColour = true;
    }
    bool ok = writePlane(out, ws.CurrentImage, ws.PixelCount);
    for (int c = 0; ok && withColour && c < 3; ++c)
        ok = writePlane(out, ws.ColourPlanes[c], ws.PixelCount);
    ok = ok && out.write(trailer.data(), kTrailerBytes) && out.commit();
    if (!ok) {
        ShowMessage(program.messages, kMsgKorCreateFailed);
        return false;
    }
    // The name changes only after the commit succeeds.
    program.files.currentFileName = path.string();
    return true;
}

bool SaveFlatFile(Program& program, const std::filesystem::path& path)
{
    const Workspace& ws = program.workspace;
    if (!ws.ColourImage) {
        ShowMessage(program.messages, kMsgFlatNeedsColour);
        return false;
    }
    SafeFileWriter out(path);
    if (!out.isOpen()) {
        ShowMessage(program.messages, kMsgKorSaveFailed);
        return false;
    }
    // Both trailers begin with "FL", which LoadSecondImage requires of a flat. Only CurrentImage
    // is written, so readRawImage opens a full-length flat as monochrome.
    const Trailer trailer = ws.BinnedMode ? makeTrailer("FLAT B", ws.ModeDigit) : makeTrailer("FLATH", '1');
    if (!writePlane(out, ws.CurrentImage, ws.PixelCount) || !out.write(trailer.data(), kTrailerBytes) ||
        !out.commit()) {
        ShowMessage(program.messages, kMsgKorCreateFailed);
        return false;
    }
    program.files.currentFileName = path.string();
    return true;
}

SecondImageResult LoadSecondImage(Program& program, const std::filesystem::path& path, SecondImagePurpose purpose)
{
    Workspace& ws = program.workspace;
    FileInput in(path);
    if (!in.isOpen()) {
        ShowMessage(program.messages, kMsgKorOpenFailed);
        return SecondImageResult::Failed;
    }
    const std::size_t length = in.length();
    // Only the full and binned lengths carry a trailer; the two bare lengths have none.
    const bool hasTrailer = length == kRawFullLength || length == kRawBinnedLength;
    if (!hasTrailer && length != kRawFullBareLength && length != kRawFullColourBareLength) {
        ShowMessage(program.messages, kMsgNotKorFile);
        return SecondImageResult::Failed;
    }
    // The trailer is judged before WorkImage is touched; a file without one is no flat.
    Trailer trailer;
    trailer.fill(' ');
    // The trailer is read from the end, and the input is rewound to 0 before the pixels. A bare
    // file keeps the blank trailer, so it never passes as a flat.
    if (hasTrailer && (!in.seek(length - kTrailerBytes) || !in.read(trailer.data(), kTrailerBytes) || !in.seek(0))) {
        ShowMessage(program.messages, kMsgKorOpenFailed);
        return SecondImageResult::Failed;
    }
    if (purpose == SecondImagePurpose::Flat && (trailer[0] != 'F' || trailer[1] != 'L')) {
        ShowMessage(program.messages, kMsgNotSuitableFlat);
        return SecondImageResult::Failed;
    }
    // The workspace flags and geometry stay as they are; only WorkImage and ColourBase receive
    // pixels.
    bool ok = true;
    if (length == kRawBinnedLength) {
        ok = in.readInTenChunks(ws.WorkImage.data(), kBinnedPlaneBytes);
    } else {
        ok = in.readInTenChunks(ws.WorkImage.data(), kFullPlaneBytes);
        // A full-length file whose trailer is not a flat's spreads its binned blocks 1 to 3 into
        // ColourBase, as readRawImage does for ColourPlanes.
        if (ok && length == kRawFullLength && trailer[0] != 'F')
            copyBlocksToPlanes(ws.WorkImage, kBinnedPlaneBytes / 2, ws.ColourBase);
        for (int c = 0; ok && length == kRawFullColourBareLength && c < 3; ++c)
            ok = in.readInTenChunks(ws.ColourBase[c].data(), kFullPlaneBytes);
    }
    if (!ok) {
        ShowMessage(program.messages, kMsgKorOpenFailed);
        return SecondImageResult::Failed;
    }
    return SecondImageResult::Ok;
}

LoadResult LoadNextAutosavedFile(Program& program)
{
    FileState& files = program.files;
    // Replay needs a counter from 1 to one below the autosave count: counter 3 with count 10 loads
    // IMG4.FIT. The counter advances before the load, so the next call moves past a file that
    // failed.
    if (files.ReplayCounter <= 0 || files.ReplayCounter >= autosaveCount(program)) {
        ShowMessage(program.messages, kMsgNoMoreAutosaved);
        return LoadResult::Failed;
    }
    ++files.ReplayCounter;
    return LoadRawFile(program, autosavedFilePath(program, files.ReplayCounter));
}

bool DeleteImageFile(Program& program, const std::filesystem::path& path)
{
    std::error_code ec;
    // Only a regular file is removed. The error code keeps failures from throwing, and any failure
    // gives the message.
    if (!std::filesystem::is_regular_file(path, ec) || !std::filesystem::remove(path, ec)) {
        ShowMessage(program.messages, kMsgOwnText, "Unable to delete " + path.filename().string());
        return false;
    }
    return true;
}

} // namespace kor
