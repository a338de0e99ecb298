/*
 * Tests the fixed-layout binary settings file: encodeSettings and decodeSettings turn a Settings
 * value into 101 fields and back, and LoadSettings and SaveSettings read and write it under a
 * Paths root, reporting through a RecordingMessageSink. kFieldSizes and offset give a separate map
 * of the layout, so a test can put bytes into a chosen field of an encoded file, store it with
 * writeFile and load it. Three failure kinds are kept apart. A damaged field stops reading, keeps
 * a copy of the file and rewrites it from the values held. An out-of-range value takes a default
 * while loading goes on without a rewrite, and a short file fails without a rewrite. Texts are
 * stored as 80-byte cards with quotes doubled.
 */
#include "messages/MessageSink.h"
#include "platform/Paths.h"
#include "settings/SettingsFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

#include <numeric>
#include <random>

namespace kor {
namespace {

// Field sizes in bytes, field 1 first, written down from the file layout
// independently of the codec.
constexpr int kFieldSizes[101] = {
    2, 2, 1, 2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 4,             // 1-18
    1, 1, 1, 2, 1, 1, 2, 2, 1, 1,                                     // 19-28
    80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80,           // 29-42
    8, 8, 1, 1, 100, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1, 2, 80,             // 43-59
    1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 2, 1, 1, 1,                   // 60-75
    2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1,             // 76-93
    1, 1, 1, 1, 2, 1, 1, 1,                                           // 94-101
};

// Byte offset of field n (1-based); offset(102) is the file length.
std::size_t offset(int n)
{
    // Sums the sizes of fields 1 to n - 1, so n must be from 1 to 102: offset(1) is 0, offset(12)
    // is 19, and offset(102), the sum of all 101 sizes, is 1435.
    return std::size_t(std::accumulate(kFieldSizes, kFieldSizes + (n - 1), 0));
}

// Settings with a value other than the default in many fields, valid for every check.
Settings unusual()
{
    // Starts from defaults and sets many fields to values that every load check accepts, so
    // loading its encoding gives no message. fitsOrigin's 68 characters fill a card exactly,
    // fitsHistory's 255 need all four HISTORY pieces, and '123456789' plus its terminator fills a
    // 10-byte filter name.
    Settings s;
    s.AutosaveCounter = 1234;
    s.utOffsetHours = -5;
    s.telescopeComPort = '2';
    s.unused4 = 77;
    s.guideStarMaskRadius = 13;
    s.windowBackground = 'r';
    s.focusDelayOneSecond = '1';
    s.raPixelsPerSecond = 7;
    s.decPixelsPerSecond = 9;
    s.raBacklash = 30;
    s.decBacklash = 12;
    s.ignoreDriftBelowThreshold = '0';
    s.telescopeType = 'l';
    s.raHysteresis = 20;
    s.driveDirections = {'s', 'n', 'w', 'e'};
    s.autoProcessing = {'n', 'y', 'n', 18, 'y', 'y', 5, 6, 'y'};
    s.unused28 = 'y';
    s.fitsObject = "M42";
    s.fitsTelescope = "Newtonian 10in";
    s.fitsObserver = "A. Observer";
    s.fitsOrigin = std::string(68, 'o');
    s.fitsHistory = std::string(255, 'h');
    s.fitsComment = "dark skies";
    s.fitsFilter = "Red";
    s.fitsFocalLengthInches = 47.25;
    s.fitsApertureSquareInches = -0.5;
    s.showInterfaceDetails = 'n';
    s.AutosaveDir = "/data/night";
    s.guiderRaPixelsPerSecond = 3;
    s.guiderDecBacklash = 30;
    s.guiderDecHysteresis = 20;
    s.ignoreBacklash = 'n';
    s.serialFilterWheel = 'y';
    // Has a fraction so the round trip shows the stored value is truncated toward zero.
    s.guiderDefaultAngle = -37.9;
    s.filterCount = 5;
    s.filterNames = {"L", "R", "G", "B", "Ha", "OIII", "SII", "123456789"};
    s.colourPixelOffset = 'y';
    s.irFilterUsed = 'y';
    s.colourSetting = 9;
    s.ignoreCameraVidPid = 'y';
    s.aoTrainedDecScale = 49;
    s.aoParallelMode = 'y';
    s.aoPortSelect = 3;
    s.guideDrive = 'A';
    s.guiderDirections = {'s', 'n', 'w', 'e'};
    s.aoPcComPort = 2;
    s.guiderClearCamera = 'y';
    s.noSouthCorrections = 'y';
    s.driftThresholdMilliPixels = 200;
    s.tiff16Bit = 'y';
    s.forceMaximumCooling = 'y';
    return s;
}

// Each test gets a fresh temporary directory; the Paths root is a subdirectory that does not exist
// until a load, a save or writeFile creates it.
class SettingsFileTest : public testing::Test {
protected:
    test::TempDir dir;
    Paths paths{dir.path() / "autosave"};
    RecordingMessageSink sink;

    std::vector<std::uint8_t> fileBytes() const { return test::readFileBytes(paths.settingsFile()); }
    // Creates the root first so a test can place a file before any load.
    void writeFile(const std::vector<std::uint8_t>& bytes)
    {
        std::filesystem::create_directories(paths.root());
        test::writeFileBytes(paths.settingsFile(), bytes);
    }
};

TEST_F(SettingsFileTest, FirstStartCreatesTheRootAndWritesTheDefaults)
{
    Settings s;
    // The root does not exist yet: the load creates it, writes the values held, here the defaults,
    // and reports Ok with no message.
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
    EXPECT_TRUE(sink.messages.empty());
    const auto bytes = fileBytes();
    ASSERT_EQ(bytes.size(), kSettingsFileSize);
    ASSERT_EQ(offset(102), kSettingsFileSize);

    // Returns len bytes from the start of a field, so several adjacent fields can be read as one
    // string.
    const auto at = [&](int field, std::size_t len) {
        return std::string(bytes.begin() + long(offset(field)), bytes.begin() + long(offset(field) + len));
    };
    // Two-byte numbers are little-endian: field 5 holds 8, field 6 holds 1.
    EXPECT_EQ(at(5, 2), std::string("\x08\x00", 2));
    EXPECT_EQ(at(6, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(at(7, 1), "l");
    EXPECT_EQ(at(18, 4), "nsew");
    // Fields 19 to 28 at once: one-byte flags and little-endian shorts packed back to back, as the
    // table lists them.
    EXPECT_EQ(at(19, 10), std::string("nnn\x04\x00nn\x03\x00\x01", 10));
    // A card is the keyword, '= ', the quoted text and blanks to 80 bytes; an empty text gives two
    // quotes, 12 bytes in all, then 68 blanks.
    EXPECT_EQ(at(29, 80), "OBJECT  = ''" + std::string(68, ' '));
    EXPECT_EQ(at(31, 80), "INSTRUME= 'Kestrova CCD'" + std::string(56, ' '));
    EXPECT_EQ(at(34, 80), "HISTORY = '" + std::string(68, ' ') + "'");
    // Every piece of the long texts is padded to 68 characters, the fourth too.
    EXPECT_EQ(at(37, 80), "HISTORY = '" + std::string(68, ' ') + "'");
    EXPECT_EQ(at(41, 80), "COMMENT = '" + std::string(68, ' ') + "'");
    EXPECT_EQ(at(42, 80), "FILTER  = 'None'" + std::string(64, ' '));
    // Fields 43 and 44 are 8-byte doubles, zero by default.
    EXPECT_EQ(at(43, 16), std::string(16, '\0'));
    EXPECT_EQ(at(45, 2), "yy");
    // An empty directory is a terminating zero followed by blanks to 100 bytes.
    EXPECT_EQ(at(47, 100), std::string(1, '\0') + std::string(99, ' '));
    EXPECT_EQ(at(48, 12), std::string("\x06\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12));
    // Filter names take 10 bytes each with zero fill; these 20 bytes cover the first two of eight.
    EXPECT_EQ(at(59, 20), std::string("Blank\0\0\0\0\0Filter 2\0\0", 20));
    EXPECT_EQ(at(76, 8), std::string("\x06\x00\x06\x00\x06\x00\x06\x00", 8));
    EXPECT_EQ(at(82, 5), "Tnsew");
    EXPECT_EQ(at(90, 4), "NSTW");
    // Field 98 is 1000 as a little-endian short, 0x03E8.
    EXPECT_EQ(at(98, 2), "\xE8\x03");
    EXPECT_EQ(at(99, 3), "nnn");

    // Run again, the file is there and loads cleanly.
    Settings again;
    // The second load finds a complete file; only the always-cleared flag and the two padded long
    // texts differ from the defaults.
    EXPECT_EQ(LoadSettings(again, paths, sink), SettingsResult::Ok);
    Settings expected;
    expected.unsignedIntFits = 'n';
    expected.fitsHistory = std::string(255, ' '); // the long texts come back padded
    expected.fitsComment = std::string(255, ' ');
    EXPECT_EQ(again, expected);
}

TEST_F(SettingsFileTest, EveryFieldRoundTrips)
{
    const Settings s = unusual();
    // Goes through the disk, not only the codec, so SaveSettings and LoadSettings are both
    // covered.
    ASSERT_EQ(SaveSettings(s, paths), SettingsResult::Ok);
    ASSERT_EQ(fileBytes().size(), kSettingsFileSize);
    Settings loaded;
    ASSERT_EQ(LoadSettings(loaded, paths, sink), SettingsResult::Ok);
    Settings expected = s;
    expected.unsignedIntFits = 'n';      // cleared on every load
    expected.guiderDefaultAngle = -37;   // stored truncated toward zero
    expected.fitsComment.resize(255, ' ');
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(SettingsFileTest, WriteLimits)
{
    struct Case {
        int field;
        std::int16_t Settings::*member;
        std::int16_t value, written;
    };
    // A positive value past a field's limit is written as a fixed replacement, 10, or 0 for both
    // Dec backlash fields; below the limit it is written unchanged, so raPixelsPerSecond 49 stays
    // 49 while 50 becomes 10.
    const Case cases[] = {
        {9, &Settings::raPixelsPerSecond, 50, 10},     {9, &Settings::raPixelsPerSecond, 49, 49},
        {10, &Settings::decPixelsPerSecond, 300, 10},  {11, &Settings::raBacklash, 50, 10},
        {12, &Settings::decBacklash, 50, 0},           {12, &Settings::decBacklash, 49, 49},
        {16, &Settings::raHysteresis, 99, 10},         {17, &Settings::decHysteresis, 32767, 10},
        {48, &Settings::guiderRaPixelsPerSecond, 51, 10}, {49, &Settings::guiderDecPixelsPerSecond, 51, 10},
        {50, &Settings::guiderRaBacklash, 51, 10},     {51, &Settings::guiderDecBacklash, 51, 0},
        {52, &Settings::guiderRaHysteresis, 51, 10},   {53, &Settings::guiderDecHysteresis, 51, 10},
        {76, &Settings::aoRaScale, 60, 10},            {79, &Settings::aoTrainedDecScale, 60, 10},
        {1, &Settings::AutosaveCounter, 30000, 30000}, // not limited
        {10, &Settings::decPixelsPerSecond, -4, -4},   // negative values are not limited
    };
    for (const auto& c : cases) {
        Settings s;
        s.*c.member = c.value;
        const auto bytes = encodeSettings(s);
        ASSERT_EQ(bytes.size(), kSettingsFileSize);
        // Rebuilds the little-endian short from its two bytes; the cast to int16_t restores the
        // sign, so -4 reads back as -4.
        const auto v = std::int16_t(bytes[offset(c.field)] | (bytes[offset(c.field) + 1] << 8));
        EXPECT_EQ(v, c.written) << "field " << c.field << " value " << c.value;
        EXPECT_EQ(s.*c.member, c.value) << "the value held is not changed";
    }
}

TEST_F(SettingsFileTest, DamagedFieldKeepsTheOldFileAndRewritesItFromTheValuesHeld)
{
    struct Case {
        const char* what;
        int field;
        std::vector<std::uint8_t> bytes;
        const char* named; // how the message names the setting
    };
    // Each case writes bytes that fail a field's check and stop reading there: numbers out of
    // range such as Dec backlash 40 or user power 0, a letter outside its set, a flag in the wrong
    // case or as a digit, or a direction that is not a letter of the set.
    const Case cases[] = {
        {"Dec backlash 40", 12, {40, 0}, "Dec backlash"},
        {"RA backlash -1", 11, {0xFF, 0xFF}, "RA backlash"},
        {"background letter", 7, {'x'}, "window background"},
        {"drift flag", 13, {'y'}, "Ignore drift"},
        {"download flag", 15, {'2'}, "Disable Interrupts"},
        {"telescope type", 14, {'q'}, "telescope guiding type"},
        {"drive directions", 18, {'n', 's', 'e', 'x'}, "drive directions"},
        {"user power 37", 22, {37, 0}, "user stretch power"},
        {"user power 0", 22, {0, 0}, "user stretch power"},
        {"high-pass flag", 23, {'1'}, "High Pass, Low Power"},
        {"unsharp flag", 24, {'Y'}, "unsharp mask"},
        {"unsharp diameter 7", 25, {7, 0}, "unsharp mask diameter"},
        {"unsharp power 0", 26, {0, 0}, "unsharp mask power"},
        {"remove background flag", 27, {'0'}, "Remove Background"},
        {"guider RA backlash 31", 50, {31, 0}, "autoguider RA backlash"},
        {"guider Dec backlash -2", 51, {0xFE, 0xFF}, "autoguider Dec backlash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.messages.clear();
        const Settings source = unusual();
        auto bytes = encodeSettings(source);
        // Overwrites only the damaged field; every other field still holds the unusual values.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(offset(c.field)));
        writeFile(bytes);

        Settings held; // defaults, as at start-up
        EXPECT_EQ(LoadSettings(held, paths, sink), SettingsResult::Ok);
        // Fields before the damaged one were read, the damaged one and those after keep what was held.
        EXPECT_EQ(held.AutosaveCounter, source.AutosaveCounter);
        // Field 82 lies after every damaged field here, so the default 'T' stays.
        EXPECT_EQ(held.guideDrive, 'T');
        // fitsFilter (field 42) and telescopeType (field 14) come from the file only when they lie
        // before the damaged field; otherwise the held defaults stay.
        EXPECT_EQ(held.fitsFilter, c.field < 42 ? "None" : source.fitsFilter);
        EXPECT_EQ(held.telescopeType, c.field <= 14 ? 'n' : source.telescopeType);
        if (c.field == 12) {
            EXPECT_EQ(held.raBacklash, source.raBacklash);
            EXPECT_EQ(held.decBacklash, 0);
        }
        // The damaged file is kept beside the new one, which holds exactly the values held.
        EXPECT_EQ(test::readFileBytes(paths.damagedSettingsFile()), bytes);
        // The rewrite is encodeSettings of the values held after the partial read, so it mixes
        // file values before the damage with defaults from there on.
        EXPECT_EQ(fileBytes(), encodeSettings(held));
        // One message says which setting was damaged and where the old file is.
        ASSERT_EQ(sink.messages.size(), 1u);
        const std::string& text = sink.messages[0].text;
        EXPECT_EQ(sink.messages[0].title, "KOR_T53K_USB");
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find(paths.damagedSettingsFile().string()), std::string::npos) << text;

        // A later load succeeds without a rewrite or a message.
        sink.messages.clear();
        // Starting from the held values, a later load finds a clean file; the damaged copy is not
        // touched again.
        Settings later = held;
        EXPECT_EQ(LoadSettings(later, paths, sink), SettingsResult::Ok);
        EXPECT_EQ(fileBytes(), encodeSettings(held));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(test::readFileBytes(paths.damagedSettingsFile()), bytes);
    }
}

TEST_F(SettingsFileTest, DamagedFileThatCannotBeKeptIsLeftAsItIs)
{
    auto bytes = encodeSettings(unusual());
    // Dec backlash 40 damages field 12, as in the previous test.
    bytes[offset(12)] = 40;
    writeFile(bytes);
    // A directory holds the damaged copy's name, so the copy cannot be made; the load fails,
    // leaves the file byte for byte and says so in its one message.
    std::filesystem::create_directories(paths.damagedSettingsFile()); // the name is taken
    Settings s;
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::LoadFailed);
    EXPECT_EQ(fileBytes(), bytes);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("Dec backlash"), std::string::npos);
    EXPECT_NE(sink.messages[0].text.find("left as it is"), std::string::npos);
}

TEST_F(SettingsFileTest, BadCommPortIsReportedAndLoadingGoesOn)
{
    auto bytes = encodeSettings(unusual());
    // An invalid comm port letter is reported but does not stop reading: the port takes '1' and
    // the last field still comes from the file.
    bytes[offset(3)] = '3';
    writeFile(bytes);
    Settings s;
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (Message{Message::kFreeText, "KOR_T53K_USB", "Failed to read comm port value"}));
    EXPECT_EQ(s.telescopeComPort, '1');
    EXPECT_EQ(s.forceMaximumCooling, 'y');
}

TEST_F(SettingsFileTest, OutOfRangeValuesThatAreReplacedOnLoad)
{
    auto bytes = encodeSettings(unusual());
    bytes[offset(66)] = 10;  // colour setting: 3 when outside 1 to 9
    bytes[offset(58)] = 9;   // filter count: 7 when outside 1 to 8
    bytes[offset(45)] = 'y'; // always cleared
    writeFile(bytes);
    Settings s;
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
    EXPECT_EQ(s.colourSetting, 3);
    EXPECT_EQ(s.filterCount, 7);
    EXPECT_EQ(s.unsignedIntFits, 'n');
    EXPECT_EQ(fileBytes(), bytes) << "no rewrite for these";
}

TEST_F(SettingsFileTest, ShortFiles)
{
    const Settings source = unusual();
    const auto full = encodeSettings(source);
    struct Case {
        int cutBeforeField;
        bool warning;
    };
    // Cuts before fields 63 and 71 give the missing-file warning; cuts elsewhere, including 72 and
    // 81, fail silently. Every truncated load fails.
    for (const Case c : {Case{63, true}, Case{71, true}, Case{72, false}, Case{81, false}, Case{2, false},
                         Case{62, false}, Case{101, false}}) {
        SCOPED_TRACE(testing::Message() << "cut before field " << c.cutBeforeField);
        sink.messages.clear();
        // Keeps the bytes of fields 1 to cutBeforeField - 1 only.
        writeFile({full.begin(), full.begin() + long(offset(c.cutBeforeField))});
        Settings s;
        EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::LoadFailed);
        if (c.warning) {
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0], (Message{Message::kFreeText, "", "Warning!\nNo INI file found, please set defaults..."}));
        } else {
            EXPECT_TRUE(sink.messages.empty());
        }
        // Fields before the cut are read even though the load fails; the first missing field keeps
        // its default.
        if (c.cutBeforeField == 63) {
            EXPECT_EQ(s.applyAntiAlias, source.applyAntiAlias); // field 62 kept
            EXPECT_EQ(s.irFilterUsed, 'n');
        }
        if (c.cutBeforeField == 81) {
            EXPECT_EQ(s.aoParallelMode, 'y'); // field 80 kept
            EXPECT_EQ(s.aoPortSelect, 0);
        }
        EXPECT_EQ(fileBytes().size(), offset(c.cutBeforeField)) << "a short file is not rewritten";
    }
}

TEST_F(SettingsFileTest, TruncationAtEveryBytePosition)
{
    const Settings source = unusual();
    const auto full = encodeSettings(source);
    // Tracks the field holding byte n; when n equals a field's offset, the cut removes that whole
    // field and it is the one reported.
    int field = 1; // the field that byte n falls in
    for (std::size_t n = 0; n < full.size(); ++n) {
        while (offset(field + 1) <= n)
            ++field;
        std::vector<std::uint8_t> cut(full.begin(), full.begin() + long(n));
        RecordingMessageSink messages;
        Settings s;
        // Calls the decoder directly, so no file is written and the outcome gives the end kind and
        // the field where reading stopped.
        const DecodeOutcome outcome = decodeSettings(cut, s, messages);
        ASSERT_EQ(outcome.end, DecodeOutcome::End::ShortRead) << n;
        ASSERT_EQ(outcome.field, field) << n;
        // Only cuts inside fields 63 to 71 produce a message.
        ASSERT_EQ(messages.messages.size(), (field >= 63 && field <= 71) ? 1u : 0u) << n;
        // Everything before the cut field was read: re-encoding gives the same bytes.
        const auto again = encodeSettings(s);
        // Compares no further than field 45, because that flag is cleared by every decode and
        // re-encodes differently; past the cut, re-encoding gives defaults.
        const std::size_t keep = std::min(offset(field), offset(45));
        ASSERT_TRUE(std::equal(again.begin(), again.begin() + long(keep), full.begin())) << n;
    }
}

TEST_F(SettingsFileTest, RandomFilesNeverBreakTheLoaderAndARewriteLoadsCleanly)
{
    std::mt19937 rng(20261210);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 1599; every third round uses the exact file length so the size
        // check passes.
        std::size_t length = rng() % 1600;
        if (round % 3 == 0)
            length = kSettingsFileSize;
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes)
            b = std::uint8_t(rng());
        // Even rounds replace the random bytes with a valid encoding, cut or padded with blanks to
        // the length, then change three random bytes.
        if (round % 2 == 0) {
            // Mostly valid file with random damage, so that the loader gets deep.
            auto good = encodeSettings(unusual());
            good.resize(length, ' ');
            for (int k = 0; k < 3; ++k)
                if (!good.empty())
                    good[rng() % good.size()] = std::uint8_t(rng());
            bytes = good;
        }
        writeFile(bytes);
        Settings s;
        const SettingsResult first = LoadSettings(s, paths, sink);
        // Any input ends in Ok or LoadFailed; after Ok, loading again from the values produced
        // must give Ok.
        ASSERT_TRUE(first == SettingsResult::Ok || first == SettingsResult::LoadFailed) << round;
        if (first == SettingsResult::Ok) {
            Settings later = s;
            ASSERT_EQ(LoadSettings(later, paths, sink), SettingsResult::Ok) << round;
        }
    }
}

TEST_F(SettingsFileTest, DirectoryWithoutTerminatorIsReadToTheFieldEnd)
{
    auto bytes = encodeSettings(Settings{});
    // The 100-byte directory field is filled with letters and holds no zero at all.
    std::fill_n(bytes.begin() + long(offset(47)), 100, std::uint8_t('d'));
    writeFile(bytes);
    Settings s;
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
    // The whole field is taken as the directory.
    EXPECT_EQ(s.AutosaveDir, std::string(100, 'd'));
    // Written back, it is cut so that the terminator fits.
    const auto again = encodeSettings(s);
    EXPECT_EQ(again.size(), kSettingsFileSize);
    EXPECT_EQ(again[offset(47) + 99], 0);
}

TEST_F(SettingsFileTest, HistoryTextOf200CharactersComesBackPaddedTo255)
{
    Settings s;
    // Loading pads the joined pieces to 255 characters with blanks, and an empty comment comes
    // back as 255 blanks.
    s.fitsHistory = std::string(200, 'x');
    ASSERT_EQ(SaveSettings(s, paths), SettingsResult::Ok);
    Settings loaded;
    ASSERT_EQ(LoadSettings(loaded, paths, sink), SettingsResult::Ok);
    EXPECT_EQ(loaded.fitsHistory, std::string(200, 'x') + std::string(55, ' '));
    EXPECT_EQ(loaded.fitsComment, std::string(255, ' '));
}

TEST_F(SettingsFileTest, FileWithoutField28ReadsItsByteAsTheStartOfField29)
{
    Settings source = unusual();
    auto full = encodeSettings(source);
    // Builds a file one byte short by dropping field 28's single byte; the load still finds field
    // 29 onward in place and leaves unused28 at its default.
    std::vector<std::uint8_t> old(full.begin(), full.begin() + long(offset(28)));
    old.insert(old.end(), full.begin() + long(offset(29)), full.end());
    ASSERT_EQ(old.size(), kSettingsFileSize - 1);
    writeFile(old);
    Settings s;
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
    EXPECT_EQ(s.fitsObject, "M42");
    EXPECT_EQ(s.unused28, 'n');
    EXPECT_EQ(s.forceMaximumCooling, 'y');
}

TEST_F(SettingsFileTest, UnreadableFileAndUnwritableRoot)
{
    // The settings file's name is taken by a directory.
    std::filesystem::create_directories(paths.settingsFile());
    Settings s;
    // Reading fails, and saving fails without removing the directory.
    EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::LoadFailed);
    EXPECT_EQ(SaveSettings(s, paths), SettingsResult::SaveFailed);
    EXPECT_TRUE(std::filesystem::is_directory(paths.settingsFile()));

    // The root is a plain file: nothing can be created in it.
    test::writeFileBytes(dir / "plain", {1});
    // The root names a plain file, so neither it nor the settings file inside can be created.
    Paths blocked(dir / "plain");
    EXPECT_EQ(SaveSettings(s, blocked), SettingsResult::SaveFailed);
    EXPECT_EQ(LoadSettings(s, blocked, sink), SettingsResult::LoadFailed);
}

TEST_F(SettingsFileTest, MissingFileInAnExistingRootIsWrittenWithTheDefaults)
{
    for (const bool deletedFile : {false, true}) {
        SCOPED_TRACE(deletedFile ? "file deleted" : "root made by the user");
        // Clears the root left by the previous run of the loop so each starts empty.
        std::filesystem::remove_all(paths.root());
        std::filesystem::create_directories(paths.root());
        if (deletedFile) {
            // Writes and then removes a file, leaving the root as after a user deleted it.
            ASSERT_EQ(SaveSettings(Settings{}, paths), SettingsResult::Ok);
            std::filesystem::remove(paths.settingsFile());
        }
        Settings s;
        s.windowBackground = 'g'; // the values held are what is written
        EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
        EXPECT_TRUE(sink.messages.empty());
        // The file holds the values held, not the defaults, and the next load reads them back.
        EXPECT_EQ(fileBytes(), encodeSettings(s));
        Settings again;
        EXPECT_EQ(LoadSettings(again, paths, sink), SettingsResult::Ok);
        EXPECT_EQ(again.windowBackground, 'g');
    }
}

// A card as the file holds it: keyword, "= '", the text, the closing quote, blanks.
std::string cardBytes(const std::vector<std::uint8_t>& file, int field)
{
    // Returns the 80 bytes of a card field; field must be a card so offset(field) + 80 stays
    // inside the file.
    return std::string(file.begin() + long(offset(field)), file.begin() + long(offset(field) + 80));
}

TEST_F(SettingsFileTest, QuotesAreDoubledInTheFileAndComeBackSingle)
{
    Settings s;
    s.fitsObject = "It's a test";
    s.fitsObserver = "'" + std::string(66, 'a') + "'"; // the second quote would end past the card: cut
    s.fitsHistory = std::string(67, 'h') + "'tail";    // the pair would straddle two pieces
    s.fitsComment = std::string(255, '\'');            // the doubled form cannot fit whole
    s.AutosaveDir = "/data/Bob's images";
    ASSERT_EQ(SaveSettings(s, paths), SettingsResult::Ok);
    const auto file = fileBytes();
    ASSERT_EQ(file.size(), kSettingsFileSize);
    // Inside the quotes each ' becomes '', so 'It's a test' grows from 11 to 12 characters: 11 +
    // 12 + 1 + 56 blanks makes 80.
    EXPECT_EQ(cardBytes(file, 29), "OBJECT  = 'It''s a test'" + std::string(56, ' '));
    // The doubled leading quote plus 66 letters fills all 68 columns, so the final quote is
    // dropped.
    EXPECT_EQ(cardBytes(file, 32), "OBSERVER= '''" + std::string(66, 'a') + "'");
    // The first piece holds 67 letters; the quote pair needs two columns with one left, so the
    // piece closes in column 79, a blank fills column 80 and the pair opens the next piece.
    EXPECT_EQ(cardBytes(file, 34), "HISTORY = '" + std::string(67, 'h') + "' ");
    EXPECT_EQ(cardBytes(file, 35), "HISTORY = '''tail" + std::string(62, ' ') + "'");
    // Each card takes 34 pairs; four cards hold 136 of the 255 quotes.
    EXPECT_EQ(cardBytes(file, 38), "COMMENT = '" + std::string(68, '\'') + "'");
    // The directory field also doubles quotes, then ends with a zero and blanks.
    EXPECT_EQ(std::string(file.begin() + long(offset(47)), file.begin() + long(offset(47) + 21)),
              std::string("/data/Bob''s images\0 ", 21));

    Settings loaded;
    ASSERT_EQ(LoadSettings(loaded, paths, sink), SettingsResult::Ok);
    EXPECT_EQ(loaded.fitsObject, "It's a test");
    EXPECT_EQ(loaded.fitsObserver, "'" + std::string(66, 'a'));
    std::string history = s.fitsHistory;
    history.resize(255, ' ');
    EXPECT_EQ(loaded.fitsHistory, history);
    // Only the 136 quotes that fit come back, with no padding.
    EXPECT_EQ(loaded.fitsComment, std::string(4 * 34, '\''));
    EXPECT_EQ(loaded.AutosaveDir, "/data/Bob's images");

    // Saved again, the file is the same: nothing is lost or doubled twice.
    loaded.unsignedIntFits = s.unsignedIntFits; // cleared by every load
    EXPECT_EQ(encodeSettings(loaded), file);
}

TEST_F(SettingsFileTest, AnyTextSurvivesTheRoundTripUpToWhatFits)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 200; ++round) {
        // Odd rounds make about one character in four a quote, even rounds one in forty.
        const unsigned quoteOneIn = round % 2 ? 4 : 40; // many quotes or few
        std::string text(rng() % 300, ' ');
        for (char& c : text)
            c = rng() % quoteOneIn == 0 ? '\'' : "ab "[rng() % 3];
        Settings s;
        s.fitsHistory = text;
        s.fitsObject = text.substr(0, 70);
        const auto bytes = encodeSettings(s);
        ASSERT_EQ(bytes.size(), kSettingsFileSize);
        // Each piece closes in column 80, or in column 79 where a quote pair did not fit.
        for (int field = 34; field <= 37; ++field) {
            const std::string card = cardBytes(bytes, field);
            // Indices are 0-based: index 79 is the closing quote, or index 78 holds it and 79 is
            // blank where a pair did not fit.
            ASSERT_TRUE(card[79] == '\'' || (card[78] == '\'' && card[79] == ' ')) << card;
        }
        Settings loaded;
        RecordingMessageSink messages;
        ASSERT_EQ(decodeSettings(bytes, loaded, messages).end, DecodeOutcome::End::Complete);

        // What comes back is the text from its start; with a few quotes, all of it.
        std::string padded = text.substr(0, 255);
        padded.resize(255, ' ');
        // The loaded text must be a prefix of the padded original; doubled quotes can push the
        // tail past the 4 x 68 = 272 columns the pieces hold.
        ASSERT_EQ(padded.compare(0, loaded.fitsHistory.size(), loaded.fitsHistory), 0) << text;
        // With at most 14 quotes the doubled text is at most 269 columns, and one wasted column in
        // each of the first three pieces brings it only to 272, so all of it fits.
        if (std::count(padded.begin(), padded.end(), '\'') <= 14) {
            ASSERT_EQ(loaded.fitsHistory, padded) << text;
        }
        // Up to 68 stored characters fit a card whole; beyond that the loaded text is a prefix
        // whose stored length is at least 67, one short where a final pair did not fit.
        if (storedTextLength(s.fitsObject) <= 68) {
            ASSERT_EQ(loaded.fitsObject, s.fitsObject);
        } else {
            ASSERT_TRUE(s.fitsObject.starts_with(loaded.fitsObject) && storedTextLength(loaded.fitsObject) >= 67)
                << s.fitsObject;
        }
    }
}

TEST_F(SettingsFileTest, ValuesOutsideTheirControlsTakeTheirDefaultsAndLoadingGoesOn)
{
    const Settings source = unusual();
    // ap is the first copy of the auto-processing choices, which the second-copy cases fall back
    // on.
    const auto& ap = source.autoProcessing;
    struct Case {
        const char* what;
        int field;
        std::vector<std::uint8_t> bytes;
        std::function<bool(const Settings&)> expected;
    };
    // Splits a value into the two little-endian bytes of a short; negatives wrap, so -12 gives
    // 0xF4, 0xFF.
    const auto shortBytes = [](int v) {
        return std::vector<std::uint8_t>{std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF)};
    };
    using Letters = std::array<char, 4>;
    // Unlike the damaged cases, each value here is replaced by a fixed default and reading goes
    // on. The doubles use the little-endian bytes of a quiet NaN and of positive infinity, and
    // both give 0.0.
    const Case cases[] = {
        {"UT offset 15490", 2, shortBytes(15490), [](const Settings& s) { return s.utOffsetHours == 0; }},
        {"UT offset -12", 2, shortBytes(-12), [](const Settings& s) { return s.utOffsetHours == 0; }},
        {"mask radius 27586", 5, shortBytes(27586), [](const Settings& s) { return s.guideStarMaskRadius == 8; }},
        {"mask radius 10", 5, shortBytes(10), [](const Settings& s) { return s.guideStarMaskRadius == 8; }},
        {"focus delay flag", 8, {'y'}, [](const Settings& s) { return s.focusDelayOneSecond == '0'; }},
        {"RA rate 50", 9, shortBytes(50), [](const Settings& s) { return s.raPixelsPerSecond == 2; }},
        {"Dec rate -1", 10, shortBytes(-1), [](const Settings& s) { return s.decPixelsPerSecond == 2; }},
        {"RA hysteresis 21", 16, shortBytes(21), [](const Settings& s) { return s.raHysteresis == 0; }},
        {"Dec hysteresis -3", 17, shortBytes(-3), [](const Settings& s) { return s.decHysteresis == 0; }},
        {"drive directions nn",
         18,
         {'n', 'n', 'w', 'e'},
         [](const Settings& s) {
             // Duplicated letters in the north/south pair reset only that pair to n, s; the
             // east/west pair stays as read.
             return s.driveDirections == Letters{'n', 's', 'w', 'e'};
         }},
        {"drive directions ee",
         18,
         {'s', 'n', 'e', 'e'},
         [](const Settings& s) {
             // Here the east/west pair e, e resets to e, w while s, n is kept.
             return s.driveDirections == Letters{'s', 'n', 'e', 'w'};
         }},
        {"focal length NaN",
         43,
         {0, 0, 0, 0, 0, 0, 0xF8, 0x7F},
         [](const Settings& s) { return s.fitsFocalLengthInches == 0.0; }},
        {"aperture infinite",
         44,
         {0, 0, 0, 0, 0, 0, 0xF0, 0x7F},
         [](const Settings& s) { return s.fitsApertureSquareInches == 0.0; }},
        {"interface details flag", 46, {0}, [](const Settings& s) { return s.showInterfaceDetails == 'y'; }},
        {"guider RA rate 4000", 48, shortBytes(4000), [](const Settings& s) { return s.guiderRaPixelsPerSecond == 6; }},
        {"guider Dec hysteresis 99", 53, shortBytes(99), [](const Settings& s) { return s.guiderDecHysteresis == 0; }},
        // The second copy of the auto-processing choices keeps what the first copy said.
        {"second strong stretch flag",
         64,
         {'?'},
         [&](const Settings& s) { return s.autoProcessing.strongStretch == ap.strongStretch; }},
        {"second user power 0", 68, shortBytes(0),
         [&](const Settings& s) { return s.autoProcessing.userStretchPower == ap.userStretchPower; }},
        {"second user power 40", 68, shortBytes(40),
         [&](const Settings& s) { return s.autoProcessing.userStretchPower == ap.userStretchPower; }},
        {"second unsharp diameter 7", 71, shortBytes(7),
         [&](const Settings& s) { return s.autoProcessing.unsharpDiameter == ap.unsharpDiameter; }},
        {"second unsharp power 0", 72, shortBytes(0),
         [&](const Settings& s) { return s.autoProcessing.unsharpPower == ap.unsharpPower; }},
        {"AO scale 0", 76, shortBytes(0), [](const Settings& s) { return s.aoRaScale == 6; }},
        {"trained AO scale 50", 79, shortBytes(50), [](const Settings& s) { return s.aoTrainedDecScale == 6; }},
        {"serial route 2", 81, shortBytes(2), [](const Settings& s) { return s.aoPortSelect == 0; }},
        {"guide drive letter", 82, {'t'}, [](const Settings& s) { return s.guideDrive == 'T'; }},
        {"guider north/south pair",
         84,
         {'s'},
         [](const Settings& s) {
             // An 's' at field 84 or an 'x' at field 86 resets just the guider pair it falls in,
             // where the same 'x' in field 18 counts as damage.
             return s.guiderDirections == Letters{'n', 's', 'w', 'e'};
         }},
        {"guider east/west pair",
         86,
         {'x'},
         [](const Settings& s) {
             return s.guiderDirections == Letters{'s', 'n', 'e', 'w'};
         }},
        {"AO PC port 100", 89, shortBytes(100), [](const Settings& s) { return s.aoPcComPort == 0; }},
        {"mount bump pair",
         93,
         {'T'},
         [](const Settings& s) {
             return s.directionLetters == Letters{'N', 'S', 'T', 'W'};
         }},
        {"drift threshold 300", 98, shortBytes(300),
         [](const Settings& s) { return s.driftThresholdMilliPixels == 1000; }},
        {"last flag", 101, {'1'}, [](const Settings& s) { return s.forceMaximumCooling == 'n'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = encodeSettings(source);
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(offset(c.field)));
        writeFile(bytes);
        Settings s;
        s.utOffsetHours = 3; // a value held is not what a bad field falls back on
        EXPECT_EQ(LoadSettings(s, paths, sink), SettingsResult::Ok);
        EXPECT_TRUE(c.expected(s));
        // Loading went on: later fields come from the file.
        EXPECT_EQ(s.tiff16Bit, source.tiff16Bit);
        if (c.field != 101) {
            EXPECT_EQ(s.forceMaximumCooling, source.forceMaximumCooling);
        }
        if (c.field != 2) {
            EXPECT_EQ(s.utOffsetHours, source.utOffsetHours);
        }
        // The replacement is silent and the file keeps the bad bytes.
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(fileBytes(), bytes) << "nothing is rewritten";
    }
}

TEST_F(SettingsFileTest, ListingHasEveryFieldOnItsOwnLine)
{
    // Every line of the listing ends with a newline, so splitting on it gives one entry per field.
    const std::string listing = listSettings(Settings{});
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(listing.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 101u);
    // Each line starts with its field number, 1 to 101, then a space.
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), std::to_string(i + 1));
    // Texts are quoted, and filter names list all eight on one line.
    EXPECT_EQ(lines[30], "31 fitsInstrument \"Kestrova CCD\"");
    EXPECT_EQ(lines[97], "98 driftThresholdMilliPixels 1000");
    EXPECT_EQ(lines[58], "59 filterNames \"Blank\" \"Filter 2\" \"Filter 3\" \"Filter 4\" \"Filter 5\" \"Filter 6\" "
                         "\"Filter 7\" \"Filter 8\"");
}

} // namespace
} // namespace kor
