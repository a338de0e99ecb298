/*
 * Writes the workspace image as an uncompressed little-endian TIFF with a fixed layout.
 * buildTiffHeader lays out the header, a 13-entry directory, the two resolution rationals and the
 * strip offset and byte-count tables. writeTiff then streams the strips after them. The header's
 * offsets come from the same strip size and count that writeTiff later writes, so both must keep
 * using rowsPerStrip. WriteMonochromeTiff and WriteColourTiff only supply a callback that fills
 * one row of file-order samples, and SaveTiffFile picks between them and reports failure.
 */
#include "files/TiffFile.h"

#include "display/BackgroundLevel.h"
#include "display/ColourRender.h"
#include "display/DisplayPipeline.h"
#include "messages/Messages.h"
#include "platform/SafeFile.h"
#include "program/Program.h"

#include <cstring>
#include <optional>
#include <vector>

namespace kor {

namespace {

// TIFF field types as the TIFF standard numbers them; only these three are ever written.
enum TiffType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// Accumulates bytes low byte first, matching the "II" byte-order mark the header starts with.
class LittleEndian {
public:
    void u16(std::uint32_t v)
    {
        bytes.push_back(char(v & 0xff));
        bytes.push_back(char((v >> 8) & 0xff));
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    // A directory entry; a short value sits in the first two bytes of the field.
    void entry(std::uint16_t tag, TiffType type, std::uint32_t count, std::uint32_t value)
    {
        // Each directory entry is 12 bytes: tag, type, count, then a 4-byte field holding the
        // value or an offset to it.
        u16(tag);
        u16(type);
        u32(count);
        if (type == kShort && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    std::string bytes;
};

// Both buildTiffHeader and writeTiff call this, so the strip tables in the header match the strips
// actually written.
int rowsPerStrip(const TiffImage& image)
{
    return image.samplesPerPixel == 1 ? kTiffMonoRowsPerStrip : kTiffColourRowsPerStrip;
}

} // namespace

std::string buildTiffHeader(const TiffImage& image)
{
    const std::uint32_t rows = std::uint32_t(rowsPerStrip(image));
    // Whole strips only: a monochrome height of 436 gives 436 / 218 = 2 strips.
    const std::uint32_t strips = std::uint32_t(image.height) / rows;
    const std::uint32_t stripBytes =
        std::uint32_t(image.width) * rows * std::uint32_t(image.samplesPerPixel * image.bytesPerSample);
    // The rationals sit at 170 and 178: 8 header bytes, 2 for the entry count, 13 x 12 for the
    // entries and 4 for the zero next-directory offset. The offset table therefore starts at
    // kTiffDataBase 186, the byte-count table 4 x strips later, and pixel data 8 x strips after
    // 186, which is 202 for 2 strips.
    const std::uint32_t dataStart = std::uint32_t(kTiffDataBase) + 8 * strips;
    const std::uint32_t bits = std::uint32_t(image.bytesPerSample * 8);
    const bool colour = image.samplesPerPixel == 3;

    LittleEndian le;
    le.bytes = "II";
    le.u16(42);
    le.u32(8);
    le.u16(13);
    le.entry(254, kLong, 1, 0);
    le.entry(256, kShort, 1, std::uint32_t(image.width));
    le.entry(257, kShort, 1, std::uint32_t(image.height));
    // Three colour bits-per-sample values do not fit in the entry, so it points past the last
    // strip, where writeTiff appends them.
    le.entry(258, kShort, colour ? 3 : 1, colour ? dataStart + strips * stripBytes : bits);
    le.entry(259, kShort, 1, 1);
    le.entry(262, kShort, 1, colour ? 2 : 1);
    // Points at the strip-offset table, and tag 279 at the byte-count table, both written after
    // the resolutions.
    le.entry(273, kLong, strips, std::uint32_t(kTiffDataBase));
    le.entry(277, kShort, 1, std::uint32_t(image.samplesPerPixel));
    le.entry(278, kLong, 1, rows);
    le.entry(279, kLong, strips, std::uint32_t(kTiffDataBase) + 4 * strips);
    le.entry(282, kRational, 1, 170);
    le.entry(283, kRational, 1, 178);
    le.entry(296, kShort, 1, 3);
    // A zero next-directory offset: the file holds one image.
    le.u32(0);
    le.u32(510); // X resolution 510 / 6
    le.u32(6);
    le.u32(256); // Y resolution 256 / 4
    le.u32(4);
    // Strip s starts s x stripBytes past dataStart; for example, a width 1000 monochrome 8-bit
    // image has stripBytes 218000 and strips at 202 and 218202.
    for (std::uint32_t s = 0; s < strips; ++s)
        le.u32(dataStart + s * stripBytes);
    for (std::uint32_t s = 0; s < strips; ++s)
        le.u32(stripBytes);
    return le.bytes;
}

bool writeTiff(const std::filesystem::path& path, const TiffImage& image, const TiffRowSource& rows)
{
    SafeFileWriter out(path);
    const std::string header = buildTiffHeader(image);
    if (!out.isOpen() || !out.write(header.data(), header.size()))
        return false;
    // Rows are gathered a strip at a time, so each strip is one write.
    const int stripRows = rowsPerStrip(image);
    const std::size_t rowBytes = std::size_t(image.width) * image.samplesPerPixel * image.bytesPerSample;
    // One buffer is reused for every strip; the row source must fill exactly rowBytes for each
    // row.
    std::vector<std::uint8_t> strip(rowBytes * std::size_t(stripRows));
    const int strips = image.height / stripRows;
    for (int s = 0; s < strips; ++s) {
        for (int r = 0; r < stripRows; ++r)
            rows(s * stripRows + r, strip.data() + std::size_t(r) * rowBytes);
        if (!out.write(strip.data(), strip.size()))
            return false;
    }
    // Written last, at dataStart + strips x stripBytes, which is the offset tag 258 was given.
    if (image.samplesPerPixel == 3) {
        LittleEndian bits;
        for (int i = 0; i < 3; ++i)
            bits.u16(std::uint32_t(image.bytesPerSample * 8));
        if (!out.write(bits.bytes.data(), bits.bytes.size()))
            return false;
    }
    return out.commit();
}

bool WriteMonochromeTiff(const Workspace& ws, const std::filesystem::path& path, bool sixteenBit)
{
    const TiffImage image{ws.ImageWidth, ws.ImageHeight, 1, sixteenBit ? 2 : 1};
    const std::uint16_t* plane = ws.CurrentImage.data();
    const std::size_t width = std::size_t(ws.ImageWidth);
    if (sixteenBit) {
        // The workspace holds little-endian values already.
        return writeTiff(path, image, [&](int row, std::uint8_t* out) {
            std::memcpy(out, plane + std::size_t(row) * width, width * 2);
        });
    }
    return writeTiff(path, image, [&](int row, std::uint8_t* out) {
        const std::uint16_t* in = plane + std::size_t(row) * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = std::uint8_t(in[x] >> 8);
    });
}

bool WriteColourTiff(Workspace& ws, const std::filesystem::path& path, bool sixteenBit, int colourSetting)
{
    const TiffImage image{ws.ImageWidth, ws.ImageHeight, 3, sixteenBit ? 2 : 1};
    if (sixteenBit) {
        // Holds one row of three samples per pixel and is reused for every row.
        std::vector<std::uint16_t> samples(std::size_t(ws.ImageWidth) * 3);
        return writeTiff(path, image, [&](int row, std::uint8_t* out) {
            renderRow16(ws, row, colourSetting, samples.data());
            std::memcpy(out, samples.data(), samples.size() * 2); // little-endian already
        });
    }
    // With automatic contrast the file holds the picture the screen shows: the
    // display's contrast map, from the same background level, applied to the
    // luminance byte.
    std::optional<ContrastMap> map;
    if (ws.AutoContrast)
        map = autoContrastMap(BackgroundLevelByBand(ws));
    // Null when AutoContrast is off; map stays alive in this scope until writeTiff, which reads it
    // through the lambda, has returned.
    const ContrastMap* contrast = map ? &*map : nullptr;
    return writeTiff(path, image, [&](int row, std::uint8_t* out) { renderRow8(ws, row, colourSetting, contrast, out); });
}

bool SaveTiffFile(Program& program, const std::filesystem::path& path)
{
    Workspace& ws = program.workspace;
    const bool sixteenBit = isSet(program.settings.tiff16Bit);
    // ColourImage chooses the writer; any failure to create or write shows kMsgCreateFileFailed.
    const bool ok = ws.ColourImage ? WriteColourTiff(ws, path, sixteenBit, program.settings.colourSetting)
                                   : WriteMonochromeTiff(ws, path, sixteenBit);
    if (!ok) {
        ShowMessage(program.messages, kMsgCreateFileFailed);
        return false;
    }
    return true;
}

} // namespace kor
