/*
 * Tests the FITS writer and reader. It checks the card layout of each header form, round trips
 * through SaveFitsFile and LoadRawFile, reading by cfitsio and checking by fitsverify, and the
 * refusal of altered or short files. It also covers quick saves with their counter and
 * universal-time stamp, the cleaning of texts that cannot go into a card, and the BAYERPAT card as
 * it follows the offsets, mirror and flip. Headers are checked card by card through card(), which
 * cuts card n out of the header string. Damage tests save a good file, rewrite bytes in place with
 * patch, and load the result over a different image, so that a refusal can be shown to have
 * changed nothing.
 */
#include "files/FitsFile.h"
#include "camera/Exposure.h"
#include "camera/Rearrange.h"
#include "files/FilesTestSupport.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "processing/Filters.h"
#include "processing/MonoFromRaw.h"
#include "processing/Stretches.h"
#include "settings/SettingsFile.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <fitsio.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>

namespace kor {
namespace {

using test::makeImage;
using test::planeEquals;

// Card n starts at (n - 1) * kFitsCardBytes, so card 1 is at offset 0 and card 2 at one card
// length.
std::string card(const std::string& header, int n) // 1-based
{
    return header.substr(std::size_t(n - 1) * kFitsCardBytes, kFitsCardBytes);
}

// Pads a text with spaces to a full card, the form every header card is expected to take.
std::string padded(std::string text)
{
    text.resize(kFitsCardBytes, ' ');
    return text;
}

// Fills every FITS text and number with values the header and round-trip tests expect back. The
// history setting is 300 characters long, more than the header stores, and the workspace history
// is cleared and given two lines.
void setTexts(Program& p)
{
    Settings& s = p.settings;
    s.fitsObject = "M42 Barnard's Loop";
    s.fitsObserver = "A. Observer";
    s.fitsTelescope = "8in SCT";
    s.fitsOrigin = "Backyard";
    s.fitsFilter = "Red";
    s.fitsComment = "Clear sky";
    s.fitsHistory = std::string(300, 'h');
    s.fitsFocalLengthInches = 80;
    s.fitsApertureSquareInches = 50.25;
    p.files.fits.date = "2014-01-07";
    p.files.fits.time = "21:05:09";
    p.files.fits.exposureSeconds = 120;
    p.files.fits.pixelWidth = 6.8;
    p.files.fits.pixelHeight = -6.8;
    p.workspace.ClearHistory();
    p.workspace.AppendHistory("Normal Stretch 100 2000");
    p.workspace.AppendHistory("Unsharp Mask 3 1");
}

TEST(FitsHeader, CardsInTheirOrderAndForms)
{
    test::TestProgram t;
    Program& p = t.program;
    makeImage(p.workspace, true, false, 5, '5');
    setTexts(p);
    // A binned mode-5 image in the 16-bit mono form, the layout the card numbers below belong to.
    const std::string h = buildFitsHeader(p.workspace, p.settings, p.files.fits, FitsForm::Mono16);
    ASSERT_EQ(h.size(), kFitsHeaderBytes);
    EXPECT_EQ(card(h, 1), padded("SIMPLE  =                    T /"));
    EXPECT_EQ(card(h, 2), padded("BITPIX  =                   16 /"));
    EXPECT_EQ(card(h, 3), padded("NAXIS   =                    2 /"));
    EXPECT_EQ(card(h, 4), padded("NAXIS1  =                 1950 /"));
    EXPECT_EQ(card(h, 5), padded("NAXIS2  =                 1308 /"));
    EXPECT_EQ(card(h, 6), padded("OBJECT  = 'M42 Barnard''s Loop'"));
    EXPECT_EQ(card(h, 7), padded("TELESCOP= '8in SCT'"));
    EXPECT_EQ(card(h, 8), padded("INSTRUME= 'Kestrova CCD'"));
    EXPECT_EQ(card(h, 11), padded("DATE-OBS= '2014-01-07'"));
    EXPECT_EQ(card(h, 12), padded("TIME-OBS= '21:05:09'"));
    // Card 13 names the readout. Cards 14 and 15 carry the two workspace history lines, and an
    // empty history line is written as an empty string.
    EXPECT_EQ(card(h, 13), padded("HISTORY = 'Subframe Image        '"));
    EXPECT_EQ(card(h, 14), padded("HISTORY = 'Normal Stretch 100 2000'"));
    EXPECT_EQ(card(h, 16), padded("HISTORY = ''")); // an empty line
    // The 300-character history setting is cut into 68-character pieces on cards 29 to 32. Four
    // pieces make 272 characters, and the rest is dropped.
    EXPECT_EQ(card(h, 29), "HISTORY = '" + std::string(68, 'h') + "'");
    EXPECT_EQ(card(h, 32), "HISTORY = '" + std::string(68, 'h') + "'"); // characters 205-272
    // Inside the quotes the comment is padded with spaces to the full 68 characters.
    EXPECT_EQ(card(h, 33), "COMMENT = 'Clear sky" + std::string(59, ' ') + "'");
    // BZERO 32768 is the FITS offset that lets signed 16-bit data carry unsigned values.
    EXPECT_EQ(card(h, 37), padded("BZERO   =   +3.2768000000E+04"));
    EXPECT_EQ(card(h, 38), padded("BSCALE  =   +1.0000000000E+00"));
    EXPECT_EQ(card(h, 39), padded("PIXWIDTH=    6.8000000000E+00"));
    EXPECT_EQ(card(h, 40), padded("PIXHEIGH=    -6.8000000000E+00"));
    EXPECT_EQ(card(h, 41), padded("SATURATE=                32768"));
    EXPECT_EQ(card(h, 42), padded("EXPTIME =    1.2000000000E+02"));
    EXPECT_EQ(card(h, 43), padded("FOCALLEN=    8.0000000000E+01"));
    EXPECT_EQ(card(h, 44), padded("APERTURE=    5.0250000000E+01"));
    EXPECT_EQ(card(h, 45), padded("FILTER  = 'Red'"));
    EXPECT_EQ(card(h, 46), padded("ROWORDER= 'TOP-DOWN'"));
    // END follows the last keyword, and every card after it up to card 72 is blank.
    EXPECT_EQ(card(h, 47), padded("END"));
    EXPECT_EQ(card(h, 48), std::string(80, ' '));
    EXPECT_EQ(card(h, 72), std::string(80, ' '));
}

TEST(FitsHeader, FormsChangeOnlyTheirCards)
{
    test::TestProgram t;
    Program& p = t.program;
    const auto header = [&](FitsForm form) { return buildFitsHeader(p.workspace, p.settings, p.files.fits, form); };
    // A full-frame frame still carrying the colour matrix says which.
    makeImage(p.workspace, false, false, 1, '1');
    // A frame that still carries the mosaic, neither mirrored nor flipped, gets BAYERPAT 'BGGR' as
    // card 47. This pushes END to card 48.
    p.workspace.Mosaic = SensorMosaic{true, false, false};
    std::string h = header(FitsForm::Mono16);
    EXPECT_EQ(card(h, 13), padded("HISTORY = 'Fullframe Image       '"));
    EXPECT_EQ(card(h, 46), padded("ROWORDER= 'TOP-DOWN'"));
    EXPECT_EQ(card(h, 47), padded("BAYERPAT= 'BGGR'"));
    EXPECT_EQ(card(h, 48), padded("END"));
    // The 8-bit form carries no offset.
    h = header(FitsForm::Mono8);
    EXPECT_EQ(card(h, 2), padded("BITPIX  =                    8 /"));
    EXPECT_EQ(card(h, 37), padded("BZERO   =   +0.0000000000E+00"));

    // A full-frame mode-7 image is named "Fullframe Image Binned" and has no BAYERPAT card.
    makeImage(p.workspace, false, false, 7, '7');
    p.workspace.Mosaic = SensorMosaic{};
    h = header(FitsForm::Mono16);
    EXPECT_EQ(card(h, 13), padded("HISTORY = 'Fullframe Image Binned'"));
    EXPECT_EQ(card(h, 47), padded("END"));

    makeImage(p.workspace, false, true, 1, '1');
    // The four-plane colour form is marked SIMPLE = F and has three axes, the third counting four
    // planes.
    h = header(FitsForm::Colour16);
    EXPECT_EQ(h.size(), kFitsHeaderBytes);
    EXPECT_EQ(card(h, 1), padded("SIMPLE  =                    F /"));
    EXPECT_EQ(card(h, 3), padded("NAXIS   =                    3 /"));
    EXPECT_EQ(card(h, 6), padded("NAXIS3  =                    4 /"));
    EXPECT_EQ(card(h, 48), padded("END"));
    // The RGB form stays standard (SIMPLE = T) with three planes. Its filter cards from card 47
    // and a BOTTOM-UP row order push END to card 51.
    h = header(FitsForm::Rgb16);
    EXPECT_EQ(card(h, 1), padded("SIMPLE  =                    T /"));
    EXPECT_EQ(card(h, 6), padded("NAXIS3  =                    3 /"));
    EXPECT_EQ(card(h, 47), padded("FILTER1 = 'RED'"));
    EXPECT_EQ(card(h, 50), padded("ROWORDER= 'BOTTOM-UP'"));
    EXPECT_EQ(card(h, 51), padded("END"));
}

// `mode` and `digit` are the exposure mode the load must restore, and `length` is the expected
// file size.
struct FitsCase {
    const char* name;
    bool binned, colour;
    std::int16_t mode;
    char digit;
    std::size_t length;
};

// Prints only the case name, so gtest output shows it instead of the struct's bytes.
void PrintTo(const FitsCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsRoundTrip : public testing::TestWithParam<FitsCase> {};

TEST_P(FitsRoundTrip, KeepsPixelsModeTextsAndHistory)
{
    const FitsCase& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, c.binned, c.colour, c.mode, c.digit);
    setTexts(p);
    // Set to 'y' before saving: the save itself sets it back to 'n', and reloading the file must
    // leave it at 'n'.
    p.settings.unsignedIntFits = 'y';
    const auto path = t.dir / "image.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    EXPECT_EQ(p.settings.unsignedIntFits, 'n');
    EXPECT_EQ(std::filesystem::file_size(path), c.length);

    const Settings written = p.settings;
    const FitsObservation observed = p.files.fits;
    // The image is overwritten with the opposite binning and colour and mode 3, and its texts are
    // cleared. Origin is cleared by hand because ResetFitsText keeps it. Everything checked below
    // must then come from the file.
    makeImage(ws, !c.binned, !c.colour, 3, '3');
    ws.ClearHistory();
    ResetFitsText(p);
    p.settings.fitsOrigin.clear();
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::Image);
    EXPECT_TRUE(t.messages.messages.empty());
    EXPECT_EQ(ws.BinnedMode, c.binned);
    EXPECT_EQ(ws.ColourImage, c.colour);
    EXPECT_EQ(ws.ExposureMode, c.mode);
    EXPECT_EQ(ws.ModeDigit, c.digit);
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
    for (unsigned k = 0; k < 3 && c.colour; ++k)
        EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k));
    EXPECT_EQ(ws.HistoryLines[0], "Normal Stretch 100 2000");
    EXPECT_EQ(ws.HistoryLines[1], "Unsharp Mask 3 1");
    EXPECT_EQ(ws.historyLineCount(), 2);
    const Settings& s = p.settings;
    EXPECT_EQ(s.fitsObject, written.fitsObject);
    EXPECT_EQ(s.fitsObserver, written.fitsObserver);
    EXPECT_EQ(s.fitsTelescope, written.fitsTelescope);
    EXPECT_EQ(s.fitsOrigin, written.fitsOrigin);
    EXPECT_EQ(s.fitsFilter, written.fitsFilter);
    EXPECT_EQ(s.fitsComment, written.fitsComment);
    EXPECT_EQ(s.fitsHistory, std::string(255, 'h')); // 272 written, 255 read back
    EXPECT_DOUBLE_EQ(s.fitsFocalLengthInches, 80);
    EXPECT_DOUBLE_EQ(s.fitsApertureSquareInches, 50.25);
    EXPECT_EQ(p.files.fits.date, observed.date);
    EXPECT_EQ(p.files.fits.time, observed.time);
    EXPECT_DOUBLE_EQ(p.files.fits.exposureSeconds, 120);
    EXPECT_DOUBLE_EQ(p.files.fits.pixelWidth, 6.8);
    EXPECT_DOUBLE_EQ(p.files.fits.pixelHeight, -6.8);
    EXPECT_EQ(s.unsignedIntFits, 'n');
}

INSTANTIATE_TEST_SUITE_P(Forms, FitsRoundTrip,
                         testing::Values(FitsCase{"BinnedMono", true, false, 2, '2', kFitsBinnedPaddedLength},
                                         FitsCase{"SubFrame", true, false, 5, '5', kFitsBinnedPaddedLength},
                                         FitsCase{"FullMono", false, false, 1, '1', kFitsFullLength},
                                         FitsCase{"FullField7", false, false, 7, '7', kFitsFullLength},
                                         FitsCase{"BinnedColour", true, true, 2, '2', kFitsFullLength},
                                         FitsCase{"FullColour", false, true, 1, '1', kFitsFullColourLength}),
                         [](const auto& info) { return std::string(info.param.name); });

// cfitsio, an independent reader, sees the values and texts we wrote.
void readWithCfitsio(const std::filesystem::path& path, int expectedBitpix, std::vector<long>& pixels,
                     std::string& object)
{
    // The pixels are read as TLONG, so 16-bit data with its BZERO and 8-bit data both compare as
    // plain numbers. An ASSERT failing in this void helper ends only the helper, not the calling
    // test.
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_file(&f, path.c_str(), READONLY, &status), 0) << status;
    int bitpix = 0, naxis = 0;
    long naxes[3] = {0, 0, 0};
    fits_get_img_param(f, 3, &bitpix, &naxis, naxes, &status);
    EXPECT_EQ(bitpix, expectedBitpix);
    EXPECT_EQ(naxis, 2);
    pixels.assign(std::size_t(naxes[0] * naxes[1]), 0);
    int anyNull = 0;
    fits_read_img(f, TLONG, 1, long(pixels.size()), nullptr, pixels.data(), &anyNull, &status);
    char value[FLEN_VALUE] = {0};
    fits_read_key(f, TSTRING, "OBJECT", value, nullptr, &status);
    object = value;
    char rowOrder[FLEN_VALUE] = {0};
    fits_read_key(f, TSTRING, "ROWORDER", rowOrder, nullptr, &status);
    EXPECT_STREQ(rowOrder, "TOP-DOWN");
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
}

TEST(FitsCfitsio, ReadsOurSixteenAndEightBitFiles)
{
    test::TestProgram t;
    Program& p = t.program;
    for (const bool binned : {true, false}) {
        makeImage(p.workspace, binned, false, binned ? 2 : 1, binned ? '2' : '1');
        setTexts(p);
        const auto path16 = t.dir / "a16.FIT";
        const auto path8 = t.dir / "a8.FIT";
        ASSERT_TRUE(SaveFitsFile(p, path16));
        // eightBit is set for the second save and cleared again, so the next loop pass starts from
        // a 16-bit save.
        p.files.fits.eightBit = true;
        ASSERT_TRUE(SaveFitsFile(p, path8));
        p.files.fits.eightBit = false;
        // The data unit is completed with zeros to a whole 2,880-byte record.
        const std::size_t length8 = std::filesystem::file_size(path8);
        EXPECT_EQ(length8 % kFitsRecordBytes, 0u);
        EXPECT_GE(length8, kFitsHeaderBytes + p.workspace.PixelCount);
        EXPECT_LT(length8, kFitsHeaderBytes + p.workspace.PixelCount + kFitsRecordBytes);
        // Everything after the header and one byte per pixel is padding, and it must be zero
        // bytes.
        const std::string tail = test::fileTail(path8, length8 - kFitsHeaderBytes - p.workspace.PixelCount);
        EXPECT_EQ(tail, std::string(tail.size(), '\0'));

        std::vector<long> pixels;
        std::string object;
        readWithCfitsio(path16, 16, pixels, object);
        ASSERT_EQ(pixels.size(), p.workspace.PixelCount);
        EXPECT_EQ(object, "M42 Barnard's Loop");
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != long(p.workspace.CurrentImage[i]);
        EXPECT_EQ(wrong, 0u);

        readWithCfitsio(path8, 8, pixels, object);
        ASSERT_EQ(pixels.size(), p.workspace.PixelCount);
        wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != long(p.workspace.CurrentImage[i] >> 8);
        EXPECT_EQ(wrong, 0u);
    }
}

// Rewrites bytes of a saved header: card n (1-based), 0-based column.
void patch(const std::filesystem::path& path, int cardNumber, std::size_t column, const std::string& bytes)
{
    // Writes `bytes` over the given card and column without padding, unlike a whole-card
    // replacement. Card 2, column 28 is file offset 108.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff((cardNumber - 1) * kFitsCardBytes + column));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

struct HeaderFault {
    const char* name;
    int card;
    std::size_t column; // 0-based
    const char* bytes;
};

void PrintTo(const HeaderFault& c, std::ostream* os)
{
    *os << c.name;
}

class FitsHeaderFault : public testing::TestWithParam<HeaderFault> {};

// A refused file changes nothing: the colour image on screen keeps its planes,
// flags, texts, history and name.
TEST_P(FitsHeaderFault, IsNotOursAndChangesNothing)
{
    const HeaderFault& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, true, false, 2, '2');
    const auto path = t.dir / "IMG5.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    patch(path, c.card, c.column, c.bytes);

    // The workspace is loaded with a full-frame colour image, a mirrored mosaic, texts, a file
    // name and a replay counter. Each of these is checked afterwards to show the refused load
    // touched none of them.
    makeImage(ws, false, true, 1, '1');
    ws.Mosaic = SensorMosaic{true, true, false};
    setTexts(p);
    const Settings texts = p.settings;
    const FitsObservation observation = p.files.fits;
    const auto history = ws.HistoryLines;
    p.files.currentFileName = "/data/m42";
    p.files.ReplayCounter = 3;
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::Failed);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgFitsNotOurs});
    EXPECT_EQ(p.files.ReplayCounter, 3);
    EXPECT_EQ(p.files.currentFileName, "/data/m42");
    EXPECT_TRUE(ws.ColourImage);
    EXPECT_FALSE(ws.BinnedMode);
    EXPECT_EQ(ws.ExposureMode, 1);
    EXPECT_EQ(ws.PixelCount, kPlaneCapacity);
    EXPECT_TRUE(ws.Mosaic.present && ws.Mosaic.mirrored);
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k));
    EXPECT_EQ(ws.HistoryLines, history);
    EXPECT_EQ(p.settings.fitsObject, texts.fitsObject);
    EXPECT_EQ(p.settings.fitsHistory, texts.fitsHistory);
    EXPECT_EQ(p.settings.fitsInstrument, texts.fitsInstrument);
    EXPECT_EQ(p.settings.fitsFocalLengthInches, texts.fitsFocalLengthInches);
    EXPECT_EQ(p.files.fits.date, observation.date);
    EXPECT_EQ(p.files.fits.exposureSeconds, observation.exposureSeconds);
}

// Each fault writes digits into the right-justified value of a card. Card 4's 1950 becomes 1951.
// Card 5's 1308 becomes 1408, 1328 or 1307, depending on the column. Card 13's readout text is
// overwritten from just after the opening quote.
INSTANTIATE_TEST_SUITE_P(Columns, FitsHeaderFault,
                         testing::Values(HeaderFault{"Bitpix32", 2, 28, "32"}, HeaderFault{"Bitpix8", 2, 28, " 8"},
                                         HeaderFault{"Naxis4", 3, 29, "4"}, HeaderFault{"Naxis1Wrong", 4, 27, "951"},
                                         HeaderFault{"Naxis2Col28", 5, 27, "4"}, HeaderFault{"Naxis2Col29", 5, 28, "2"},
                                         HeaderFault{"Naxis2Col30", 5, 29, "7"},
                                         HeaderFault{"ModeSaysFullFrame", 13, 11, "Fullframe"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitsReader, UnsignedDataAndShortFiles)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, true, false, 2, '2');
    const auto path = t.dir / "u.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    // With BZERO 0 the stored bytes are the values: v - 32768 reads back as itself.
    patch(path, 37, 0, "BZERO   =   +0.0000000000E+00");
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::Image);
    EXPECT_EQ(p.settings.unsignedIntFits, 'y');
    EXPECT_EQ(ws.CurrentImage[0], 32768); // 0 was written as 0x8000
    EXPECT_EQ(ws.CurrentImage[3], 32767); // 65535 as 0x7fff

    // A reader handed a file that ends inside the header or the data.
    auto bytes = test::readFileBytes(path);
    // Cuts inside the header, one byte short of it, and 1000 bytes into the data. Each must make
    // ReadFits fail, and so must a file that does not exist.
    for (std::size_t cut : {std::size_t(100), kFitsHeaderBytes - 1, kFitsHeaderBytes + 1000}) {
        test::writeFileBytes(t.dir / "cut.FIT", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        EXPECT_EQ(ReadFits(p, t.dir / "cut.FIT", kFitsBinnedLength), FitsReadResult::ReadFailed) << cut;
    }
    EXPECT_EQ(ReadFits(p, t.dir / "none.FIT", kFitsBinnedLength), FitsReadResult::ReadFailed);
}

TEST(FitsWriter, FailedSaveKeepsTheOldFile)
{
    test::TestProgram t;
    Program& p = t.program;
    makeImage(p.workspace, true, false, 2, '2');
    // A missing directory and a path that is itself a directory both fail with
    // kMsgCreateFileFailed. The directory and what it holds are still there afterwards.
    EXPECT_FALSE(SaveFitsFile(p, t.dir / "missing" / "a.FIT"));
    std::filesystem::create_directories(t.dir / "blocked.FIT" / "x");
    EXPECT_FALSE(SaveFitsFile(p, t.dir / "blocked.FIT"));
    EXPECT_EQ(t.messages.codes(), (std::vector<int>{kMsgCreateFileFailed, kMsgCreateFileFailed}));
    EXPECT_TRUE(std::filesystem::is_directory(t.dir / "blocked.FIT" / "x"));
}

TEST(FitsQuickSave, NumbersWrapAndTheCounterPersists)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    makeImage(p.workspace, true, false, 2, '2');
    // 65528 passes through uint16 into the signed counter, so the first save is numbered one
    // higher, IMG65529.
    p.settings.AutosaveCounter = std::int16_t(std::uint16_t(65528));
    p.settings.AutosaveDir = (t.dir / "night").string();
    EXPECT_TRUE(QuickSaveCommand(p));
    EXPECT_TRUE(std::filesystem::exists(t.dir / "night" / "IMG65529.FIT"));
    // After 65,529 files the numbers start again at 1.
    EXPECT_TRUE(QuickSaveCommand(p));
    EXPECT_TRUE(std::filesystem::exists(t.dir / "night" / "IMG1.FIT"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "night" / "IMG65530.FIT"));
    EXPECT_EQ(autosaveCount(p), 1);

    // A fresh load of the settings file shows that the wrapped counter was saved to disk.
    Settings reloaded;
    ASSERT_EQ(LoadSettings(reloaded, p.paths, t.messages), SettingsResult::Ok);
    EXPECT_EQ(reloaded.AutosaveCounter, 1);
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST(FitsQuickSave, StampsTheMidExposureInUniversalTime)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    makeImage(p.workspace, true, false, 2, '2');
    p.files.exposureStart = 1700000000;
    p.files.exposureEnd = 1700000000 + 301; // mid-exposure 150 whole seconds in
    p.settings.utOffsetHours = -5;
    ASSERT_EQ(QuickSaveFits(p), FitsWriteResult::Ok);
    // The midpoint is the start plus 301 / 2 whole seconds, which is 150.
    const std::time_t mid = 1700000150;
    std::tm local{};
    ::localtime_r(&mid, &local);
    const FitsDateTime expected = universalTimeFromLocal(local, -5);
    EXPECT_EQ(p.files.fits.date, expected.date);
    EXPECT_EQ(p.files.fits.time, expected.time);
}

TEST(FitsQuickSave, UniversalTimeIsLocalTimePlusTheOffset)
{
    struct Case {
        int year, month, day, hour, minute, second, offset;
        const char *date, *time;
    };
    // The offset is added to the local time and carries into the next or previous day, month or
    // year. In the fourth case, 2016-02-28 23:59:59 plus 11 hours reaches the leap day 2016-02-29
    // 10:59:59.
    for (const Case& c : {Case{2014, 1, 7, 21, 5, 9, 0, "2014-01-07", "21:05:09"},
                          Case{2014, 1, 7, 21, 5, 9, 5, "2014-01-08", "02:05:09"},
                          Case{2014, 1, 1, 3, 0, 0, -5, "2013-12-31", "22:00:00"},
                          Case{2016, 2, 28, 23, 59, 59, 11, "2016-02-29", "10:59:59"},
                          Case{2015, 12, 31, 13, 0, 0, 11, "2016-01-01", "00:00:00"}}) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = 1; // daylight saving in the local fields changes nothing
        const FitsDateTime ut = universalTimeFromLocal(local, c.offset);
        EXPECT_EQ(ut.date, c.date);
        EXPECT_EQ(ut.time, c.time);
    }
    // Whole-second division: (1301 - 1000) / 2 = 150, added to 1000.
    EXPECT_EQ(midExposure(1000, 1301), 1150);
}

TEST(FitsSave, DateDefaultsOnlyWhenShort)
{
    test::TestProgram t;
    Program& p = t.program;
    p.files.fits.eightBit = true;
    p.files.fits.date = "2014-1-7";
    std::tm when{};
    when.tm_year = 2014 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 7;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    // A date shorter than the ten-character form, such as "2014-1-7", is replaced by the date of
    // the given time. The eightBit flag is cleared.
    prepareFitsSave(p, std::mktime(&when));
    EXPECT_EQ(p.files.fits.date, "2014-01-07");
    EXPECT_FALSE(p.files.fits.eightBit);
    p.files.fits.date = "1999-12-31";
    // A full-length date is kept whatever time is passed.
    prepareFitsSave(p, std::time(nullptr));
    EXPECT_EQ(p.files.fits.date, "1999-12-31");
}

TEST(FitsText, ResetKeepsOriginAndPixelSizes)
{
    test::TestProgram t;
    Program& p = t.program;
    setTexts(p);
    p.settings.fitsInstrument = "Other";
    // Clears object, history, date, exposure and the workspace history lines. It restores the
    // instrument and filter defaults and keeps origin and pixel width.
    ResetFitsText(p);
    EXPECT_EQ(p.settings.fitsObject, "");
    EXPECT_EQ(p.settings.fitsHistory, "");
    EXPECT_EQ(p.settings.fitsInstrument, "Kestrova CCD");
    EXPECT_EQ(p.settings.fitsFilter, "None");
    EXPECT_EQ(p.settings.fitsOrigin, "Backyard");
    EXPECT_EQ(p.files.fits.date, "");
    EXPECT_EQ(p.files.fits.exposureSeconds, 0);
    EXPECT_EQ(p.files.fits.pixelWidth, 6.8);
    EXPECT_EQ(p.workspace.historyLineCount(), 0);
}

// Texts with quotes come back as typed, wherever the quotes fall.
TEST(FitsTexts, QuotesSurviveTheRoundTrip)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, true, false, 2, '2');
    setTexts(p);
    Settings& s = p.settings;
    s.fitsObject = "It's";
    s.fitsTelescope = "''";
    // 66 characters and a quote make 67. Doubling the quote makes 68, which fills the card's text
    // to its last column.
    s.fitsFilter = std::string(66, 'f') + "'"; // a doubled quote that needs the last column
    s.fitsHistory = "It's a test";
    // The quote in the comment falls on the 68th character, where the text is cut between cards,
    // with more quotes further on.
    s.fitsComment = std::string(67, 'c') + "'s over the seam, and 'quoted' words at the end'";
    ws.HistoryLines[2] = "Barnard's 'Loop'";
    const Settings written = s;
    const auto path = t.dir / "quotes.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    ResetFitsText(p);
    ASSERT_EQ(LoadRawFile(p, path), LoadResult::Image);
    EXPECT_EQ(s.fitsObject, written.fitsObject);
    EXPECT_EQ(s.fitsTelescope, written.fitsTelescope);
    EXPECT_EQ(s.fitsFilter, written.fitsFilter);
    EXPECT_EQ(s.fitsHistory, written.fitsHistory);
    EXPECT_EQ(s.fitsComment, written.fitsComment);
    EXPECT_EQ(ws.HistoryLines[2], "Barnard's 'Loop'");
}

// Texts and numbers that reach the writer by any way (settings file, command
// line) never make a card that is not FITS.
void setUnwritableTexts(Program& p)
{
    // Fills texts and numbers with what a card cannot hold as it stands: multibyte and invalid
    // bytes, control characters, line breaks, NaN and infinities, and an impossible date and time.
    Settings& s = p.settings;
    s.fitsObject = "caf\xc3\xa9 \"M42\" it's";
    s.fitsObserver = std::string("nul\0bel\a", 8);
    s.fitsTelescope = "\xff\xfe";
    s.fitsComment = "first line\nsecond line\r\n\ttabbed \xe2\x82\xac";
    s.fitsHistory = std::string(120, '\'') + "\n" + std::string(200, 'h');
    s.fitsFilter = "H\xce\xb1";
    s.fitsFocalLengthInches = std::numeric_limits<double>::quiet_NaN();
    s.fitsApertureSquareInches = std::numeric_limits<double>::infinity();
    p.files.fits.exposureSeconds = -std::numeric_limits<double>::infinity();
    p.files.fits.pixelWidth = 1e308;
    p.files.fits.date = "2014-13-45";
    p.files.fits.time = "25:61\n";
    p.workspace.HistoryLines[0] = "two\nlines \xc3\xa9";
}

TEST(FitsWriter, HeaderHoldsOnlyCardCharactersAndFiniteNumbers)
{
    test::TestProgram t;
    Program& p = t.program;
    makeImage(p.workspace, true, false, 2, '2');
    setUnwritableTexts(p);
    const auto path = t.dir / "odd.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    const auto bytes = test::readFileBytes(path);
    const std::string h(bytes.begin(), bytes.begin() + long(kFitsHeaderBytes));
    // Every header byte must be printable ASCII, from space to tilde.
    for (const char ch : h)
        ASSERT_TRUE(ch >= ' ' && ch <= '~') << int(ch);
    // A run of bytes outside printable ASCII, such as the two bytes of an accented letter, appears
    // as a single '?'. The quote is doubled.
    EXPECT_EQ(card(h, 6), padded("OBJECT  = 'caf? \"M42\" it''s'"));
    EXPECT_EQ(card(h, 9), padded("OBSERVER= 'nul?bel?'"));
    EXPECT_EQ(card(h, 11).substr(0, 11), "DATE-OBS= '");
    EXPECT_TRUE(isFitsDate(card(h, 11).substr(11, 10))); // a date that is none is written as today's
    // A line break in a history line is written as a space.
    EXPECT_EQ(card(h, 14), padded("HISTORY = 'two lines ?'"));
    EXPECT_EQ(card(h, 33).substr(0, 44), "COMMENT = 'first line second line  tabbed ? ");
    // A finite 1e308 is written as it is, while NaN and both infinities become 0.
    EXPECT_EQ(card(h, 39), padded("PIXWIDTH=    1.0000000000E+308"));
    EXPECT_EQ(card(h, 42), padded("EXPTIME =    0.0000000000E+00"));
    EXPECT_EQ(card(h, 43), padded("FOCALLEN=    0.0000000000E+00"));
    EXPECT_EQ(card(h, 44), padded("APERTURE=    0.0000000000E+00"));
    EXPECT_EQ(card(h, 45), padded("FILTER  = 'H?'"));
}

// fitsverify (Debian package fitsverify), an outside verifier that reports
// every card and record that breaks the FITS standard.
std::optional<std::string> fitsverifyReport(const std::filesystem::path& path, int& status)
{
    // Returns nullopt when fitsverify is not on the PATH or popen fails, so callers can skip
    // rather than fail.
    if (std::system("command -v fitsverify >/dev/null 2>&1") != 0)
        return std::nullopt;
    // -e limits the report to errors, and 2>&1 folds stderr into the text that is read. The path
    // is quoted in single quotes for the shell.
    const std::string command = "fitsverify -e '" + path.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string report;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        report.append(buffer, n);
    const int wait = ::pclose(pipe);
    // status is the verifier's exit code, or -1 when it did not exit normally.
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return report;
}

TEST(FitsVerifier, EveryFormPassesWhateverTheTexts)
{
    test::TestProgram t;
    Program& p = t.program;
    struct Form {
        const char* name;
        bool binned, eightBit, mosaic;
    };
    // Binned and full frame, each in 16 and 8 bits, with a mosaic in two of the four, so BAYERPAT
    // is checked as well.
    for (const Form& f : {Form{"binned16", true, false, false}, Form{"full16", false, false, true},
                          Form{"binned8", true, true, true}, Form{"full8", false, true, false}}) {
        SCOPED_TRACE(f.name);
        makeImage(p.workspace, f.binned, false, f.binned ? 2 : 1, f.binned ? '2' : '1');
        p.workspace.Mosaic = SensorMosaic{f.mosaic, false, false};
        setUnwritableTexts(p);
        p.files.fits.eightBit = f.eightBit;
        const auto path = t.dir / (std::string(f.name) + ".FIT");
        ASSERT_TRUE(SaveFitsFile(p, path));
        int status = -1;
        const auto report = fitsverifyReport(path, status);
        // GTEST_SKIP ends the whole test at the first form when the verifier is missing.
        if (!report)
            GTEST_SKIP() << "fitsverify is not installed (Debian package fitsverify; scripts/setup installs it)";
        EXPECT_EQ(status, 0) << *report;
    }
}

// The colour matrix pattern of the top-left cell, or "" without a BAYERPAT card.
std::string bayerCard(const Program& p)
{
    // Builds the header in the form fitsFormFor picks for the workspace and scans every card. It
    // returns the four characters after "BAYERPAT= '", or "" if no card starts that way.
    const std::string h = buildFitsHeader(p.workspace, p.settings, p.files.fits, fitsFormFor(p.workspace, false));
    for (int n = 1; n <= kFitsHeaderCards; ++n)
        if (card(h, n).rfind("BAYERPAT= '", 0) == 0)
            return card(h, n).substr(11, 4);
    return "";
}

TEST(FitsBayerPattern, FollowsTheOffsetsMirrorAndFlip)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    // Matrix: row phase 0 green, red; row phase 1 blue, green. Full frame
    // starts from line offset 1, binned from 0; the pixel offset is stored.
    struct Case {
        bool binned;
        char pixelOffset;
        bool mirrored, flipped;
        const char* pattern;
    };
    // Mirroring swaps columns (BGGR to GBRG), flipping swaps rows (BGGR to GRBG), and both give
    // RGGB. Pixel offset 'y' shifts by one column. Binned starts from line offset 0, so unmirrored
    // it reads GRBG.
    for (const Case& c : {Case{false, 'n', false, false, "BGGR"}, Case{false, 'n', true, false, "GBRG"},
                          Case{false, 'n', false, true, "GRBG"}, Case{false, 'n', true, true, "RGGB"},
                          Case{false, 'y', false, false, "GBRG"}, Case{true, 'n', false, false, "GRBG"},
                          Case{true, 'y', false, false, "RGGB"}, Case{true, 'n', true, true, "GBRG"}}) {
        SCOPED_TRACE(std::string(c.pattern));
        makeImage(ws, c.binned, false, c.binned ? 2 : 1, c.binned ? '2' : '1');
        p.settings.colourPixelOffset = c.pixelOffset;
        ws.Mosaic = SensorMosaic{true, c.mirrored, c.flipped};
        EXPECT_EQ(bayerCard(p), c.pattern);
    }
    // No pattern for an image that no longer holds the mosaic, or holds colour planes.
    ws.Mosaic = SensorMosaic{};
    EXPECT_EQ(bayerCard(p), "");
    makeImage(ws, false, true, 1, '1');
    ws.Mosaic = SensorMosaic{true, false, false};
    EXPECT_EQ(bayerCard(p), "");
}

TEST(FitsBayerPattern, KeptOnlyWhileTheImageIsTheSensorsMosaic)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    p.settings.colourPixelOffset = 'n';
    // Each readout mode says whether its frame carries the matrix.
    for (const int mode : {1, 2, 3, 4}) {
        makeImage(ws, mode != 1, false, std::int16_t(mode), char('0' + mode));
        ArrangeReadout(p, mode);
        EXPECT_EQ(ws.Mosaic.present, mode <= 2) << mode;
    }
    makeImage(ws, false, false, 1, '1');
    ArrangeReadout(p, 1);
    EXPECT_EQ(bayerCard(p), "BGGR");
    // Mirror, flip and mirror take BGGR to GBRG, then RGGB, then GRBG. A stretch keeps the
    // pattern, a filter or mono-from-raw drops it, and undo brings it back.
    MirrorImage(p);
    EXPECT_EQ(bayerCard(p), "GBRG");
    FlipImage(p);
    EXPECT_EQ(bayerCard(p), "RGGB");
    MirrorImage(p);
    EXPECT_EQ(bayerCard(p), "GRBG");
    invertImage(p); // a stretch moves no pixel
    EXPECT_EQ(bayerCard(p), "GRBG");
    kernelFilter(p, KernelId::Gaussian);
    EXPECT_EQ(bayerCard(p), "");
    ws.RestoreUndo(); // the snapshot before the filter still held the mosaic
    EXPECT_EQ(bayerCard(p), "GRBG");
    ASSERT_EQ(createMonoFromRaw(p, 1), MonoFromRawResult::Built);
    EXPECT_EQ(bayerCard(p), "");
    ws.RestoreUndo();

    // A FITS file says how it holds the matrix, and loads back with it.
    const auto fits = t.dir / "frame.FIT";
    // The saved FITS carries BAYERPAT, so reloading restores the GRBG pattern even after the
    // mosaic has been cleared.
    ASSERT_TRUE(SaveFitsFile(p, fits));
    ws.Mosaic = SensorMosaic{};
    ASSERT_EQ(LoadRawFile(p, fits), LoadResult::Image);
    EXPECT_EQ(bayerCard(p), "GRBG");
    // A raw file, a flat among them, does not say: no pattern.
    const auto raw = t.dir / "frame";
    ASSERT_TRUE(SaveRawFile(p, raw));
    ASSERT_EQ(LoadRawFile(p, raw), LoadResult::Image);
    EXPECT_EQ(bayerCard(p), "");
    // Nor the start-up test pattern.
    ArrangeReadout(p, 1);
    ws.FillTestPatterns();
    EXPECT_EQ(bayerCard(p), "");
}

// cfitsio reads the pattern of a simulated exposure.
TEST(FitsBayerPattern, WrittenForASimulatedColourFrame)
{
    test::SimulatedCamera s;
    Program& p = s.program();
    // A single mode-2 exposure with pixel offset 'n' gives a binned frame that still carries the
    // mosaic, hence GRBG, as in the binned case above.
    p.workspace.ExposureMode = 2;
    p.settings.colourPixelOffset = 'n';
    TakeExposure(p, [](Program& q) {
        q.exposure.ExposureUnit = 'q';
        q.exposure.ExposureValue = 100;
        q.exposure.ExposureCount = 1;
        return PanelResult::TakePhoto;
    });
    const auto path = s.t.dir / "frame.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_file(&f, path.c_str(), READONLY, &status), 0) << status;
    char pattern[FLEN_VALUE] = {0};
    fits_read_key(f, TSTRING, "BAYERPAT", pattern, nullptr, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(pattern, "GRBG");
}

} // namespace
} // namespace kor
