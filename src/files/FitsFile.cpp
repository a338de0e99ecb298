#include "files/FitsFile.h"

#include "display/ColourRender.h"
#include "files/FileInput.h"
#include "files/FitsText.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "platform/SafeFile.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kor {

static_assert(std::endian::native == std::endian::little, "planes are written as they lie in memory");

namespace {

constexpr const char* kDefaultInstrument = "Kestrova CCD";
constexpr const char* kDefaultFilter = "None";
constexpr std::size_t kStringPrefixLength = 11; // "OBJECT  = '"
constexpr std::size_t kPieceLength = 68;        // text of one HISTORY or COMMENT piece card
constexpr int kPieceCards = 4;
// A long text reads back as at most three whole pieces and 51 characters of
// the fourth.
constexpr std::size_t kLongTextReadLength = 3 * kPieceLength + 51; // 255
constexpr std::size_t kNumberColumn = 13;                          // numbers start in column 14
constexpr std::size_t kBzeroCompareLength = 29;
constexpr const char* kUnsignedBzero = "BZERO   =   +0.0000000000E+00";
constexpr int kMaxAutosaveNumber = 65529;
constexpr const char* kBayerPrefix = "BAYERPAT= '";

class HeaderBuilder {
public:
    void card(std::string_view text)
    {
        std::string c(text.substr(0, kFitsCardBytes));
        c.resize(kFitsCardBytes, ' ');
        m_bytes += c;
        ++m_cards;
    }

    // A string card with the text made card-safe and cut to `limit`. A quote
    // inside the text is doubled, as FITS readers expect, and the text is cut
    // so the closing quote still fits in the card.
    void string(std::string_view prefix, std::string_view text, std::size_t limit)
    {
        std::string safe = cardSafeText(text);
        safe.resize(std::min(safe.size(), limit));
        std::string escaped;
        for (char ch : safe) {
            if (prefix.size() + escaped.size() + (ch == '\'' ? 2 : 1) + 1 > kFitsCardBytes)
                break;
            escaped.push_back(ch);
            if (ch == '\'')
                escaped.push_back('\'');
        }
        card(std::string(prefix) + escaped + "'");
    }

    // A text cut into four 68-column cards, quotes doubled, each padded with
    // spaces so its closing quote stands in column 80.
    void pieces(std::string_view prefix, std::string_view text)
    {
        for (const std::string& piece : splitIntoCardPieces(text, kPieceCards, kPieceLength))
            card(std::string(prefix) + piece + "'");
    }

    // A value that is no finite number has no FITS form; it is written as 0.
    void number(std::string_view prefix, double value)
    {
        char formatted[64];
        std::snprintf(formatted, sizeof formatted, "%11.10E", std::isfinite(value) ? value : 0.0);
        card(std::string(prefix) + "    " + formatted);
    }

    int cards() const { return m_cards; }
    std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
    int m_cards = 0;
};

const char* modeText(const Workspace& ws)
{
    if (ws.BinnedMode)
        return ws.ExposureMode == 5 ? "Subframe Image        '" : "Binned Image          '";
    return ws.ModeDigit == '7' ? "Fullframe Image Binned'" : "Fullframe Image       '";
}

// The filters of the colour matrix by row phase and column phase.
constexpr char kMatrixFilter[2][2] = {{'G', 'R'}, {'B', 'G'}};

// The filters of the top-left two-by-two cell, row 0 first, under the line
// and pixel offsets. Rows are written top-down, so this is the pattern of the
// data unit.
std::string matrixPattern(int lineOffset, int pixelOffset)
{
    std::string pattern;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            pattern.push_back(kMatrixFilter[(y + lineOffset) % 2][(x + pixelOffset) % 2]);
    return pattern;
}

// The offsets the colour synthesis starts from for an image of this
// geometry: line offset 1 full frame and 0 binned, the stored pixel offset.
int presetLineOffset(bool binned)
{
    return binned ? 0 : 1;
}

int storedPixelOffset(const Settings& s)
{
    return isSet(s.colourPixelOffset) ? 1 : 0;
}

// The mosaic arrangement of a data unit that still holds the sensor's colour
// matrix, empty otherwise. Mirror reverses the column phase, flip the row phase.
std::string bayerPattern(const Workspace& ws, const Settings& s, FitsForm form)
{
    if (!ws.Mosaic.present || ws.ColourImage || (form != FitsForm::Mono16 && form != FitsForm::Mono8))
        return {};
    return matrixPattern(presetLineOffset(ws.BinnedMode) ^ int(ws.Mosaic.flipped),
                         storedPixelOffset(s) ^ int(ws.Mosaic.mirrored));
}

// The mosaic state a pattern read from a file stands for, under the offsets
// of the geometry; none when no mirror or flip of the matrix gives it.
SensorMosaic mosaicFromPattern(const std::string& pattern, bool binned, const Settings& s)
{
    for (const bool flipped : {false, true})
        for (const bool mirrored : {false, true})
            if (matrixPattern(presetLineOffset(binned) ^ int(flipped), storedPixelOffset(s) ^ int(mirrored)) == pattern)
                return {true, mirrored, flipped};
    return {};
}

// The text of a string card: columns 12 to 80 up to the closing quote, with a
// doubled quote read as one.
std::string cardText(const char* card)
{
    std::string text;
    for (std::size_t i = kStringPrefixLength; i < kFitsCardBytes; ++i) {
        if (card[i] == '\'') {
            if (i + 1 < kFitsCardBytes && card[i + 1] == '\'') {
                text.push_back('\'');
                ++i;
                continue;
            }
            break;
        }
        text.push_back(card[i]);
    }
    return text;
}

double cardNumber(const char* card, double fallback)
{
    char text[kFitsCardBytes + 1];
    std::memcpy(text, card, kFitsCardBytes);
    text[kFitsCardBytes] = '\0';
    char* end = nullptr;
    const double value = std::strtod(text + kNumberColumn, &end);
    return end == text + kNumberColumn ? fallback : value;
}

// out[i] = in[i] with its bytes swapped, then XOR `mask`. Adding the FITS
// offset 32768 modulo 65536 only flips the top bit, so it is the mask 0x8000
// after the swap, or 0x0080 before it. Pairs of values are swapped as 32-bit
// words with shifts and masks, which vectorise on every x86-64 (a 16-bit
// rotate does not); kept out of line, where nothing else competes for the
// registers, the loop does vectorise. `in` and `out` are either the same or apart.
[[gnu::noinline]] void swapAndFlip(const std::uint16_t* in, std::uint16_t* out, std::size_t n, std::uint16_t mask)
{
    const std::uint32_t mask2 = std::uint32_t(mask) * 0x10001u;
    const std::size_t pairs = n / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        std::uint32_t w;
        std::memcpy(&w, in + 2 * i, 4);
        w = (((w & 0x00ff00ffu) << 8) | ((w >> 8) & 0x00ff00ffu)) ^ mask2;
        std::memcpy(out + 2 * i, &w, 4);
    }
    if (n % 2) {
        const std::uint16_t v = in[n - 1];
        out[n - 1] = std::uint16_t(std::uint16_t(v << 8 | v >> 8) ^ mask);
    }
}

// Writes a plane as 16-bit two's-complement values v - 32768, most significant
// byte first, converting one tenth of the plane at a time.
bool writeOffsetBigEndian(SafeFileWriter& out, const std::uint16_t* plane, std::size_t count)
{
    const std::size_t chunk = count / 10;
    std::vector<std::uint16_t> buffer(chunk + 10);
    for (int c = 0; c < 10; ++c) {
        const std::size_t first = std::size_t(c) * chunk;
        const std::size_t n = c == 9 ? count - first : chunk;
        swapAndFlip(plane + first, buffer.data(), n, 0x0080);
        if (!out.write(buffer.data(), n * 2))
            return false;
    }
    return true;
}

bool writeTopBytes(SafeFileWriter& out, const std::uint16_t* plane, std::size_t count)
{
    const std::size_t chunk = count / 10;
    std::vector<std::uint8_t> buffer(chunk + 10);
    for (int c = 0; c < 10; ++c) {
        const std::size_t first = std::size_t(c) * chunk;
        const std::size_t n = c == 9 ? count - first : chunk;
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = std::uint8_t(plane[first + i] >> 8);
        if (!out.write(buffer.data(), n))
            return false;
    }
    return true;
}

// Reads 16-bit two's-complement big-endian values straight into the plane and
// turns them into pixels in place, a block at a time while the block is still
// in the cache.
bool readOffsetBigEndian(FileInput& in, std::uint16_t* plane, std::size_t count, std::uint16_t offset)
{
    constexpr std::size_t kBlockValues = 1024 * 1024;
    for (std::size_t first = 0; first < count; first += kBlockValues) {
        const std::size_t n = std::min(kBlockValues, count - first);
        if (!in.read(plane + first, n * 2))
            return false;
        swapAndFlip(plane + first, plane + first, n, offset);
    }
    return true;
}

// What a header says, gathered before any of it is taken over.
struct ParsedHeader {
    bool binned = false;
    bool colour = false;
    std::int16_t mode = 1;
    char modeDigit = '1';
    std::array<std::string, 7> texts; // object, telescope, instrument, observer, origin, date, time
    std::array<std::string, kHistoryLineCount> historyLines;
    std::string historyText, commentText, filter;
    bool unsignedData = false;
    double pixelWidth = 0, pixelHeight = 0, exposure = 0, focalLength = 0, aperture = 0;
    SensorMosaic mosaic;
};

// Today's local date as DATE-OBS writes it.
std::string localDateText(std::time_t now)
{
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    return date;
}

} // namespace

bool isFitsDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const auto number = [&](std::size_t from, std::size_t n) {
        int value = 0;
        for (std::size_t i = from; i < from + n; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

FitsForm fitsFormFor(const Workspace& ws, bool eightBit)
{
    if (eightBit)
        return FitsForm::Mono8;
    return ws.ColourImage ? FitsForm::Colour16 : FitsForm::Mono16;
}

std::string buildFitsHeader(const Workspace& ws, const Settings& s, const FitsObservation& obs, FitsForm form)
{
    const bool threeAxes = form == FitsForm::Colour16 || form == FitsForm::Rgb16;
    HeaderBuilder h;
    h.card(form == FitsForm::Colour16 ? "SIMPLE  =                    F /" : "SIMPLE  =                    T /");
    h.card(form == FitsForm::Mono8 ? "BITPIX  =                    8 /" : "BITPIX  =                   16 /");
    h.card(threeAxes ? "NAXIS   =                    3 /" : "NAXIS   =                    2 /");
    h.card(ws.BinnedMode ? "NAXIS1  =                 1950 /" : "NAXIS1  =                 3900 /");
    h.card(ws.BinnedMode ? "NAXIS2  =                 1308 /" : "NAXIS2  =                 2616 /");
    if (form == FitsForm::Colour16)
        h.card("NAXIS3  =                    4 /");
    else if (form == FitsForm::Rgb16)
        h.card("NAXIS3  =                    3 /");
    h.string("OBJECT  = '", s.fitsObject, kFitsTextLength);
    h.string("TELESCOP= '", s.fitsTelescope, kFitsTextLength);
    h.string("INSTRUME= '", s.fitsInstrument, kFitsTextLength);
    h.string("OBSERVER= '", s.fitsObserver, kFitsTextLength);
    h.string("ORIGIN  = '", s.fitsOrigin, kFitsTextLength);
    h.string("DATE-OBS= '", obs.date, kFitsDateLength);
    h.string("TIME-OBS= '", obs.time, kFitsTimeLength);
    h.card(std::string("HISTORY = '") + modeText(ws));
    for (const auto& line : ws.HistoryLines)
        h.string("HISTORY = '", line, kHistoryLineLength);
    h.pieces("HISTORY = '", s.fitsHistory);
    h.pieces("COMMENT = '", s.fitsComment);
    // Other programs read the 8-bit form as plain bytes, so it carries no offset.
    h.card(form == FitsForm::Mono8 ? kUnsignedBzero : "BZERO   =   +3.2768000000E+04");
    h.card("BSCALE  =   +1.0000000000E+00");
    h.number("PIXWIDTH=", obs.pixelWidth);
    h.number("PIXHEIGH=", obs.pixelHeight);
    h.card("SATURATE=                32768");
    h.number("EXPTIME =", obs.exposureSeconds);
    h.number("FOCALLEN=", s.fitsFocalLengthInches);
    h.number("APERTURE=", s.fitsApertureSquareInches);
    h.string("FILTER  = '", s.fitsFilter, kFitsTextLength);
    if (form == FitsForm::Rgb16) {
        h.card("FILTER1 = 'RED'");
        h.card("FILTER2 = 'GRN'");
        h.card("FILTER3 = 'BLU'");
    }
    h.card(form == FitsForm::Rgb16 ? "ROWORDER= 'BOTTOM-UP'" : "ROWORDER= 'TOP-DOWN'");
    if (const std::string pattern = bayerPattern(ws, s, form); !pattern.empty())
        h.string(kBayerPrefix, pattern, pattern.size());
    h.card("END");
    while (h.cards() < kFitsHeaderCards)
        h.card("");
    return h.take();
}

namespace {

// Writes the header and data unit of `form`: `image` for the single-plane
// forms, `image` and ColourPlanes for the four-plane form, the composed planes
// of ColourBase for the RGB export.
FitsWriteResult writeFitsForm(Program& program, const std::filesystem::path& path, const Plane& image, FitsForm form)
{
    Workspace& ws = program.workspace;
    FitsObservation observation = program.files.fits;
    if (!isFitsDate(observation.date))
        observation.date = localDateText(std::time(nullptr));
    const std::string header = buildFitsHeader(ws, program.settings, observation, form);
    program.settings.unsignedIntFits = 'n';

    SafeFileWriter out(path);
    if (!out.isOpen() || !out.write(header.data(), header.size()))
        return FitsWriteResult::Failed;
    if (form == FitsForm::Rgb16) {
        for (const Plane& plane : ws.ColourBase) {
            if (!writeOffsetBigEndian(out, plane.data(), ws.PixelCount)) {
                ShowMessage(program.messages, kMsgKorCreateFailed);
                return FitsWriteResult::Failed;
            }
        }
    } else {
        const bool dataWritten = form == FitsForm::Mono8 ? writeTopBytes(out, image.data(), ws.PixelCount)
                                                         : writeOffsetBigEndian(out, image.data(), ws.PixelCount);
        if (!dataWritten)
            return FitsWriteResult::Failed;
    }
    if (form == FitsForm::Colour16) {
        for (const Plane& plane : ws.ColourPlanes) {
            if (!out.write(plane.data(), ws.PixelCount * 2)) {
                ShowMessage(program.messages, kMsgKorCreateFailed);
                return FitsWriteResult::Failed;
            }
        }
    }
    const std::size_t planes = form == FitsForm::Colour16 ? 4 : form == FitsForm::Rgb16 ? 3 : 1;
    const std::size_t dataBytes = ws.PixelCount * planes * (form == FitsForm::Mono8 ? 1 : 2);
    const std::vector<std::uint8_t> zeros(fitsRecordPadding(dataBytes), 0);
    if (!out.write(zeros.data(), zeros.size()))
        return FitsWriteResult::Failed;
    return out.commit() ? FitsWriteResult::Ok : FitsWriteResult::Failed;
}

} // namespace

FitsWriteResult WriteFits(Program& program, const std::filesystem::path& path, const Plane& image, bool eightBit)
{
    return writeFitsForm(program, path, image, fitsFormFor(program.workspace, eightBit));
}

void composeRgbPlanes(Workspace& ws, int colourSetting)
{
    std::vector<std::uint16_t> rgb(std::size_t(ws.ImageWidth) * 3);
    const std::size_t width = std::size_t(ws.ImageWidth);
    for (int row = 0; row < ws.ImageHeight; ++row) {
        renderRow16(ws, row, colourSetting, rgb.data());
        const std::size_t target = std::size_t(ws.ImageHeight - 1 - row) * width;
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                ws.ColourBase[c][target + x] = rgb[3 * x + c];
    }
}

bool SaveRgbFitsFile(Program& program, const std::filesystem::path& path)
{
    Workspace& ws = program.workspace;
    if (!ws.ColourImage) {
        ShowMessage(program.messages, kMsgRgbFitsNeedsColour);
        return false;
    }
    composeRgbPlanes(ws, program.settings.colourSetting);
    if (writeFitsForm(program, path, ws.CurrentImage, FitsForm::Rgb16) != FitsWriteResult::Ok) {
        ShowMessage(program.messages, kMsgCreateFileFailed);
        return false;
    }
    return true;
}

FitsReadResult ReadFits(Program& program, const std::filesystem::path& path, std::size_t fileLength)
{
    FileInput in(path);
    if (!in.isOpen())
        return FitsReadResult::ReadFailed;
    char card[kFitsCardBytes];
    int cardsRead = 0;
    const auto next = [&] {
        ++cardsRead;
        return in.read(card, kFitsCardBytes);
    };
    ParsedHeader h;

    if (!next() || !next())
        return FitsReadResult::ReadFailed;
    if (card[28] != '1' || card[29] != '6')
        return FitsReadResult::NotOurs;
    if (!next())
        return FitsReadResult::ReadFailed;
    if (card[29] != '2' && card[29] != '3')
        return FitsReadResult::NotOurs;
    const bool threeAxes = card[29] == '3';
    if (!next())
        return FitsReadResult::ReadFailed;
    const std::string_view width(card + 27, 3);
    if (width == "950") {
        h.binned = true;
        h.colour = fileLength != kFitsBinnedLength && fileLength != kFitsBinnedPaddedLength;
    } else if (width == "900") {
        h.binned = false;
        h.colour = fileLength > 49000000;
    } else {
        return FitsReadResult::NotOurs;
    }
    if (!next())
        return FitsReadResult::ReadFailed;
    if ((card[27] != '3' && card[27] != '6') || (card[28] != '0' && card[28] != '1') ||
        (card[29] != '8' && card[29] != '6'))
        return FitsReadResult::NotOurs;
    // The length decides how many planes are read; a header that claims the
    // four planes in a file that holds one is short of data, and one that
    // claims a single plane in a four-plane file is not laid out by us.
    if (threeAxes && !h.colour)
        return FitsReadResult::ReadFailed;
    if (!threeAxes && h.colour)
        return FitsReadResult::NotOurs;
    if (h.colour) {
        if (!next())
            return FitsReadResult::ReadFailed;
        if (std::memcmp(card, "NAXIS3  =                    4", 30) != 0)
            return FitsReadResult::NotOurs;
    }
    for (auto& text : h.texts) {
        if (!next())
            return FitsReadResult::ReadFailed;
        text = cardText(card);
    }

    if (!next())
        return FitsReadResult::ReadFailed;
    const std::string mode = cardText(card);
    bool modeBinned = true;
    if (mode.rfind("Fullframe Image Binned", 0) == 0) {
        h.mode = 7, h.modeDigit = '7', modeBinned = false;
    } else if (!mode.empty() && mode[0] == 'F') {
        h.mode = 1, h.modeDigit = '1', modeBinned = false;
    } else if (!mode.empty() && mode[0] == 'B') {
        h.mode = 2, h.modeDigit = '2';
    } else {
        h.mode = 5, h.modeDigit = '5';
    }
    // The writer states the binning twice; a file where the two disagree would
    // be read with the wrong geometry.
    if (modeBinned != h.binned)
        return FitsReadResult::NotOurs;

    for (auto& line : h.historyLines) {
        if (!next())
            return FitsReadResult::ReadFailed;
        line = cardText(card).substr(0, kHistoryLineLength);
    }
    for (std::string* text : {&h.historyText, &h.commentText}) {
        // Each piece is the 68 columns before the closing quote in column 80;
        // a doubled quote may straddle two pieces.
        std::vector<std::string> pieces;
        for (int k = 0; k < kPieceCards; ++k) {
            if (!next())
                return FitsReadResult::ReadFailed;
            pieces.emplace_back(card + kStringPrefixLength, kPieceLength);
        }
        *text = joinCardPieces(pieces).substr(0, kLongTextReadLength);
    }

    if (!next())
        return FitsReadResult::ReadFailed;
    h.unsignedData = std::memcmp(card, kUnsignedBzero, kBzeroCompareLength) == 0;
    if (!next()) // BSCALE
        return FitsReadResult::ReadFailed;
    const FitsObservation& obs = program.files.fits;
    const Settings& s = program.settings;
    struct NumberCard {
        double* value;
        double fallback;
    };
    double saturate = 0;
    for (const NumberCard& n :
         {NumberCard{&h.pixelWidth, obs.pixelWidth}, NumberCard{&h.pixelHeight, obs.pixelHeight},
          NumberCard{&saturate, 0}, NumberCard{&h.exposure, obs.exposureSeconds},
          NumberCard{&h.focalLength, s.fitsFocalLengthInches}, NumberCard{&h.aperture, s.fitsApertureSquareInches}}) {
        if (!next())
            return FitsReadResult::ReadFailed;
        *n.value = cardNumber(card, n.fallback);
    }
    if (!next())
        return FitsReadResult::ReadFailed;
    h.filter = cardText(card).substr(0, kFitsTextLength);
    // The rest of the header may say how the data unit holds the colour matrix.
    for (int n = cardsRead; n < kFitsHeaderCards; ++n) {
        if (!next())
            return FitsReadResult::ReadFailed;
        if (std::memcmp(card, "END ", 4) == 0)
            break;
        if (std::memcmp(card, kBayerPrefix, std::strlen(kBayerPrefix)) == 0 && !h.colour)
            h.mosaic = mosaicFromPattern(cardText(card), h.binned, s);
    }

    // The header is accepted. The pixels go straight into their planes; the
    // flags and texts change only once every pixel was read.
    Workspace& ws = program.workspace;
    const std::size_t pixelCount =
        h.binned ? std::size_t(kBinnedWidth) * kBinnedHeight : std::size_t(kFullWidth) * kFullHeight;
    if (!in.seek(kFitsHeaderBytes))
        return FitsReadResult::ReadFailed;
    const std::uint16_t offset = h.unsignedData ? 0 : 32768;
    if (!readOffsetBigEndian(in, ws.CurrentImage.data(), pixelCount, offset))
        return FitsReadResult::ReadFailed;
    if (h.colour) {
        for (Plane& plane : ws.ColourPlanes)
            if (!in.readInTenChunks(plane.data(), pixelCount * 2))
                return FitsReadResult::ReadFailed;
    }

    Settings& settings = program.settings;
    FitsObservation& fits = program.files.fits;
    ws.BinnedMode = h.binned;
    ws.ColourImage = h.colour;
    ws.ExposureMode = h.mode;
    ws.ModeDigit = h.modeDigit;
    ws.Mosaic = h.mosaic;
    ws.SetGeometry();
    settings.fitsObject = h.texts[0].substr(0, kFitsTextLength);
    settings.fitsTelescope = h.texts[1].substr(0, kFitsTextLength);
    settings.fitsInstrument = h.texts[2].substr(0, kFitsTextLength);
    settings.fitsObserver = h.texts[3].substr(0, kFitsTextLength);
    settings.fitsOrigin = h.texts[4].substr(0, kFitsTextLength);
    fits.date = h.texts[5].substr(0, kFitsDateLength);
    fits.time = h.texts[6].substr(0, kFitsTimeLength);
    ws.HistoryLines = h.historyLines;
    settings.fitsHistory = h.historyText;
    settings.fitsComment = h.commentText;
    settings.unsignedIntFits = h.unsignedData ? 'y' : 'n';
    fits.pixelWidth = h.pixelWidth;
    fits.pixelHeight = h.pixelHeight;
    fits.exposureSeconds = h.exposure;
    settings.fitsFocalLengthInches = h.focalLength;
    settings.fitsApertureSquareInches = h.aperture;
    settings.fitsFilter = h.filter;
    return FitsReadResult::Ok;
}

void ResetFitsText(Program& program)
{
    Settings& s = program.settings;
    FitsObservation& fits = program.files.fits;
    program.workspace.ClearHistory();
    fits.date.clear();
    fits.time.clear();
    s.fitsObject.clear();
    s.fitsObserver.clear();
    s.fitsTelescope.clear();
    s.fitsComment.clear();
    s.fitsHistory.clear();
    s.fitsInstrument = kDefaultInstrument;
    s.fitsFilter = kDefaultFilter;
    s.fitsFocalLengthInches = 0;
    s.fitsApertureSquareInches = 0;
    fits.exposureSeconds = 0;
}

std::time_t midExposure(std::time_t start, std::time_t end)
{
    return start + (end - start) / 2;
}

FitsDateTime universalTimeFromLocal(const std::tm& local, int utOffsetHours)
{
    // The local fields are taken as they read and shifted by the offset, so no
    // time zone of the process is involved.
    std::tm fields = local;
    fields.tm_isdst = 0;
    const std::time_t shifted = ::timegm(&fields) + std::time_t(utOffsetHours) * 3600;
    std::tm ut{};
    ::gmtime_r(&shifted, &ut);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", ut.tm_year + 1900, ut.tm_mon + 1, ut.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", ut.tm_hour, ut.tm_min, ut.tm_sec);
    return {date, time};
}

FitsWriteResult QuickSaveFits(Program& program)
{
    const std::filesystem::path dir = autosaveDirectory(program);
    std::error_code ec;
    if (!std::filesystem::create_directories(dir, ec) && ec)
        std::filesystem::create_directories(dir, ec);

    // The number after 65529 is 1 again.
    const int last = autosaveCount(program);
    const int number = last + 1 > kMaxAutosaveNumber ? 1 : last + 1;
    program.settings.AutosaveCounter = std::int16_t(std::uint16_t(number));

    FileState& files = program.files;
    // An image that was not exposed this run is stamped with the time of saving.
    const std::time_t now = std::time(nullptr);
    const std::time_t start = files.exposureStart ? files.exposureStart : now;
    const std::time_t end = files.exposureStart ? files.exposureEnd : now;
    const std::time_t mid = midExposure(start, end);
    std::tm local{};
    ::localtime_r(&mid, &local);
    const FitsDateTime ut = universalTimeFromLocal(local, program.settings.utOffsetHours);
    files.fits.date = ut.date;
    files.fits.time = ut.time;

    const FitsWriteResult result =
        WriteFits(program, autosavedFilePath(program, number), program.workspace.CurrentImage, false);
    if (result == FitsWriteResult::Ok && SaveSettings(program.settings, program.paths) != SettingsResult::Ok)
        ShowMessage(program.messages, kMsgIniSaveFailed);
    return result;
}

void prepareFitsSave(Program& program, std::time_t now)
{
    FitsObservation& fits = program.files.fits;
    fits.eightBit = false;
    if (fits.date.size() < 10)
        fits.date = localDateText(now);
}

bool SaveFitsFile(Program& program, const std::filesystem::path& path)
{
    if (WriteFits(program, path, program.workspace.CurrentImage, program.files.fits.eightBit) != FitsWriteResult::Ok) {
        ShowMessage(program.messages, kMsgCreateFileFailed);
        return false;
    }
    program.files.currentFileName = path.string();
    return true;
}

bool QuickSaveCommand(Program& program)
{
    if (QuickSaveFits(program) != FitsWriteResult::Ok) {
        ShowMessage(program.messages, kMsgCreateFileFailed);
        return false;
    }
    return true;
}

} // namespace kor
