#include "settings/SettingsFile.h"

#include "files/FitsText.h"
#include "messages/Messages.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "settings/SettingsFields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <system_error>

namespace kor {

namespace {

constexpr std::size_t kCardLength = 80;
constexpr std::size_t kCardTextOffset = 11;                                 // "KEYWORD = '"
constexpr std::size_t kCardTextMax = kCardLength - kCardTextOffset - 1;     // 68, before the closing quote
constexpr std::size_t kLongTextMax = 255;                                   // FITS history and comment
constexpr int kLongTextPieces = 4;
constexpr std::size_t kDirectoryLength = 100;
constexpr std::size_t kFilterNameLength = 10;
constexpr std::size_t kFilterNamesLength = kFilterNameLength * kMaxFilters;
constexpr int kFieldCount = 101;

// Shorts that are written as 10 when above 49, and those written as 0.
bool limitedToTen(int field)
{
    return field == 9 || field == 10 || field == 11 || field == 16 || field == 17 || (field >= 48 && field <= 50) ||
           field == 52 || field == 53 || (field >= 76 && field <= 79);
}
bool limitedToZero(int field)
{
    return field == 12 || field == 51;
}

// Texts between quotes (the card texts and the auto-save directory) are stored
// with every quote doubled, so a quote in the text is told apart from the
// closing one. The doubled form counts against the field's width, and a text
// that does not fit is cut before a whole character, never between the two
// quotes of a pair.

// The longest start of `text` whose stored form fits in `width` bytes.
std::string_view fittingStart(std::string_view text, std::size_t width)
{
    std::size_t used = 0;
    std::size_t taken = 0;
    for (char c : text) {
        const std::size_t w = c == '\'' ? 2 : 1;
        if (used + w > width)
            break;
        used += w;
        ++taken;
    }
    return text.substr(0, taken);
}

// Reads a stored text: a doubled quote is one quote; a lone quote ends the
// text, and so does a NUL where `nulEnds`.
std::string undoubled(std::span<const std::uint8_t> bytes, bool nulEnds)
{
    std::string_view stored(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (nulEnds)
        stored = stored.substr(0, stored.find('\0'));
    return undoubleQuotes(stored);
}

// The four pieces of a FITS history or comment text, as characters of the
// text. The text (at most 255 characters) is padded with blanks and cut into
// pieces whose stored form fills 68 bytes, so without quotes the pieces are
// characters 1-68, 69-136, 137-204 and 205-272, and every closing quote stands
// in column 80. A piece holding a quote carries one character less for it,
// and ends one byte short where the next pair would not fit; whatever does not
// fit in the four cards is cut.
std::array<std::string, kLongTextPieces> longTextPieces(const std::string& text)
{
    std::string padded = text.substr(0, kLongTextMax);
    padded.resize(kLongTextPieces * kCardTextMax, ' ');
    std::string_view rest = padded;
    std::array<std::string, kLongTextPieces> pieces;
    for (auto& piece : pieces) {
        piece = fittingStart(rest, kCardTextMax);
        rest.remove_prefix(piece.size());
    }
    return pieces;
}

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void shortField(int n, const char*, std::int16_t value)
    {
        if (value > 49 && limitedToTen(n))
            value = 10;
        else if (value > 49 && limitedToZero(n))
            value = 0;
        const auto u = std::uint16_t(value);
        bytes.push_back(std::uint8_t(u & 0xFF));
        bytes.push_back(std::uint8_t(u >> 8));
    }
    void charField(int, const char*, char value) { bytes.push_back(std::uint8_t(value)); }
    void lettersField(int, const char*, const std::array<char, 4>& letters)
    {
        for (char c : letters)
            bytes.push_back(std::uint8_t(c));
    }
    void cardField(int, const char*, const char* keyword, const std::string& text)
    {
        card(keyword, doubleQuotes(fittingStart(text, kCardTextMax)));
    }
    void cardPiece(int, const char*, const char* keyword, const std::string& text, int piece)
    {
        card(keyword, doubleQuotes(longTextPieces(text)[std::size_t(piece)]));
    }
    void doubleField(int, const char*, double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(std::uint8_t(bits >> (8 * i)));
    }
    void truncatedShortField(int n, const char* name, double value)
    {
        // Truncation toward zero; values beyond a short saturate instead of wrapping.
        double clamped = std::isnan(value) ? 0.0 : std::clamp(value, -32768.0, 32767.0);
        shortField(n, name, std::int16_t(clamped));
    }
    void directoryField(int, const char*, const std::string& text)
    {
        std::string field = doubleQuotes(fittingStart(text, kMaxAutosaveDirBytes));
        field.push_back('\0');
        field.resize(kDirectoryLength, ' ');
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    void filterNamesField(int, const char*, const std::array<std::string, kMaxFilters>& names)
    {
        for (const auto& name : names) {
            std::string field = name.substr(0, kFilterNameLength - 1);
            field.resize(kFilterNameLength, '\0');
            bytes.insert(bytes.end(), field.begin(), field.end());
        }
    }

private:
    void card(const char* keyword, const std::string& text)
    {
        std::string c = keyword;
        c.resize(8, ' ');
        c += "= '";
        c += text;
        c += '\'';
        c.resize(kCardLength, ' ');
        bytes.insert(bytes.end(), c.begin(), c.end());
    }
};

// The value each short and one-byte field holds in a new Settings, by field
// number, for the fields that fall back on it.
struct FieldDefaults {
    std::array<std::int16_t, kFieldCount + 1> shorts{};
    std::array<char, kFieldCount + 1> chars{};

    FieldDefaults()
    {
        const Settings defaults;
        visitSettingsFields(defaults, *this);
    }

    void shortField(int n, const char*, std::int16_t v) { shorts[std::size_t(n)] = v; }
    void charField(int n, const char*, char c) { chars[std::size_t(n)] = c; }
    void lettersField(int, const char*, const std::array<char, 4>&) {}
    void cardField(int, const char*, const char*, const std::string&) {}
    void cardPiece(int, const char*, const char*, const std::string&, int) {}
    void doubleField(int, const char*, double) {}
    void truncatedShortField(int, const char*, double) {}
    void directoryField(int, const char*, const std::string&) {}
    void filterNamesField(int, const char*, const std::array<std::string, kMaxFilters>&) {}
};

const FieldDefaults& fieldDefaults()
{
    static const FieldDefaults defaults;
    return defaults;
}

// The second copy of the auto-processing choices (fields 63-64 and 67-73)
// shares its values with the first: a bad value there keeps the first copy's.
bool secondAutoProcessingCopy(int field)
{
    return field == 63 || field == 64 || (field >= 67 && field <= 73);
}

bool isOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Values that no rewrite rule covers but that the controls setting them
// confine: a short outside this range takes the field's default, and loading
// goes on. Fields not listed take any value.
bool shortInControlRange(int field, int v)
{
    const auto within = [v](int low, int high) { return v >= low && v <= high; };
    if (field == 2) // "Time Difference to UT in Hrs:"
        return within(-kMaxUtOffsetHours, kMaxUtOffsetHours);
    if (field == 5) // "Radius of Guide Star Mask"
        return isOneOf(v, {7, 8, 9, 11, 13, 15});
    if (isOneOf(field, {9, 10, 48, 49})) // pixels per second of the slew table
        return within(0, kMaxSlewRate);
    if (isOneOf(field, {16, 17, 52, 53})) // hysteresis
        return within(0, kMaxHysteresis);
    if (field == 68) // user stretch power, second copy
        return within(1, 36);
    if (isOneOf(field, {71, 72})) // unsharp diameter and power, second copy
        return within(1, 6);
    if (isOneOf(field, {76, 77, 78, 79})) // adaptive-optics steps per pixel
        return within(1, kMaxSlewRate);
    if (field == 81) // "Ser 1", "Ser 2", "PC "
        return isOneOf(v, {1, 0, 3});
    if (field == 89) // "PC Com Port"
        return within(0, kMaxPcComPort);
    if (field == 98) // drift threshold in thousandths of a pixel
        return isOneOf(v, {1000, 800, 500, 200});
    return true;
}

// The letters a one-byte field may hold, for the fields no rewrite rule
// covers; nullptr for fields that take any byte or have a rule of their own.
const char* lettersInControlRange(int field)
{
    if (field == 8) // the digit flag "1 sec delay when focussing"
        return "10";
    if (isOneOf(field, {19, 20, 21, 46, 54, 55, 57, 60, 61, 62, 63, 64, 65,  67, 69,
                        70, 73, 74, 75, 80, 87, 88, 94, 95, 96, 97, 99, 100, 101}))
        return "yn";
    if (field == 82) // telescope drives or adaptive-optics unit
        return "TA";
    return nullptr;
}

// Letter pairs held in two one-byte fields: the second field of each pair
// with the two letters the pair swaps. A pair that is not those two letters
// in either order takes its defaults.
const char* letterPairEndingAt(int field)
{
    switch (field) {
    case 84: return "ns";
    case 86: return "ew";
    case 91: return "NS";
    case 93: return "TW";
    default: return nullptr;
    }
}

bool isLetterPair(char first, char second, const char* pair)
{
    return (first == pair[0] && second == pair[1]) || (first == pair[1] && second == pair[0]);
}

// Reads the fields in order, storing each one once it has been read and has
// passed its check. A field that fails its check is not stored, so that the
// rewrite that follows produces a file that loads cleanly.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, MessageSink& sink) : m_bytes(bytes), m_sink(sink) {}

    DecodeOutcome outcome;

    void shortField(int n, const char*, std::int16_t& value)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, 2, b))
            return;
        const auto v = std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
        switch (n) {
        case 11: case 12: case 50: case 51:
            if (v < 0 || v > 30)
                return damaged(n);
            break;
        case 22:
            if (v < 1 || v > 36)
                return damaged(n);
            break;
        case 25: case 26:
            if (v < 1 || v > 6)
                return damaged(n);
            break;
        case 58:
            // A count that later indexes the eight filter names: never trusted.
            value = (v >= 1 && v <= kMaxFilters) ? v : 7;
            return;
        case 66:
            value = (v >= 1 && v <= 9) ? v : 3;
            return;
        default:
            break;
        }
        if (!shortInControlRange(n, v)) {
            if (!secondAutoProcessingCopy(n))
                value = fieldDefaults().shorts[std::size_t(n)];
            return;
        }
        value = v;
    }

    void charField(int n, const char*, char& value)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, 1, b))
            return;
        const char c = char(b[0]);
        char* const previous = m_previousChar;
        m_previousChar = &value;
        switch (n) {
        case 3:
            if (c == '1' || c == '2')
                value = c;
            else
                ShowFreeText(m_sink, kProgramTitle, "Failed to read comm port value");
            return;
        case 7:
            if (c != 'l' && c != 'r' && c != 'g')
                return damaged(n);
            break;
        case 13: case 15:
            if (c != '1' && c != '0')
                return damaged(n);
            break;
        case 14:
            if (c != 'n' && c != 'l' && c != 'b') {
                value = 'n';
                return damaged(n);
            }
            break;
        case 23: case 24: case 27:
            if (c != 'y' && c != 'n')
                return damaged(n);
            break;
        case 28:
            // A file written before this field existed: the byte is the first
            // byte of the next card.
            if (c != 'y' && c != 'n') {
                m_carriedByte = b[0];
                m_hasCarriedByte = true;
                return;
            }
            break;
        case 45:
            value = 'n';
            return;
        default:
            break;
        }
        if (const char* letters = lettersInControlRange(n); letters && (c == '\0' || !std::strchr(letters, c))) {
            if (!secondAutoProcessingCopy(n))
                value = fieldDefaults().chars[std::size_t(n)];
            return;
        }
        if (const char* pair = letterPairEndingAt(n); pair && previous && !isLetterPair(*previous, c, pair)) {
            *previous = pair[0];
            value = pair[1];
            return;
        }
        value = c;
    }

    void lettersField(int n, const char*, std::array<char, 4>& letters)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, 4, b))
            return;
        for (int i = 2; i < 4; ++i)
            if (b[i] != 'e' && b[i] != 'w')
                return damaged(n);
        for (int i = 0; i < 4; ++i)
            letters[std::size_t(i)] = char(b[std::size_t(i)]);
        // Each pair must be its two letters in either order; a pair that is not
        // (say "nn", which would send both directions north) takes its defaults.
        if (!isLetterPair(letters[0], letters[1], "ns"))
            letters[0] = 'n', letters[1] = 's';
        if (!isLetterPair(letters[2], letters[3], "ew"))
            letters[2] = 'e', letters[3] = 'w';
    }

    void cardField(int n, const char*, const char*, std::string& text)
    {
        std::array<std::uint8_t, kCardLength> card{};
        if (!takeCard(n, card))
            return;
        text = cardText(card);
    }

    void cardPiece(int n, const char*, const char*, std::string& text, int piece)
    {
        std::array<std::uint8_t, kCardLength> card{};
        if (!takeCard(n, card))
            return;
        if (piece == 0)
            text.clear();
        // The pieces are joined, padding blanks included, up to the longest
        // text kept: without quotes the fourth piece gives 51 characters.
        text += cardText(card);
        if (text.size() > kLongTextMax)
            text.resize(kLongTextMax);
    }

    void doubleField(int n, const char*, double& value)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, 8, b))
            return;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(b[std::size_t(i)]) << (8 * i);
        const double v = std::bit_cast<double>(bits);
        // The FITS number boxes take finite numbers only.
        value = std::isfinite(v) ? v : 0.0;
    }

    void truncatedShortField(int n, const char* name, double& value)
    {
        std::int16_t v = 0;
        const bool wasActive = active();
        shortField(n, name, v);
        if (wasActive && active())
            value = v;
    }

    void directoryField(int n, const char*, std::string& text)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, kDirectoryLength, b))
            return;
        text = undoubled(b, true); // empty means the root directory
    }

    void filterNamesField(int n, const char*, std::array<std::string, kMaxFilters>& names)
    {
        std::span<const std::uint8_t> b;
        if (!take(n, kFilterNamesLength, b))
            return;
        for (std::size_t f = 0; f < kMaxFilters; ++f) {
            std::string name;
            for (std::size_t i = 0; i < kFilterNameLength; ++i) {
                const std::uint8_t c = b[f * kFilterNameLength + i];
                if (c == '\0')
                    break;
                name.push_back(char(c));
            }
            names[f] = name;
        }
    }

private:
    static std::string cardText(std::span<const std::uint8_t> card)
    {
        return undoubled(card.subspan(kCardTextOffset), false);
    }

    bool active() const { return m_running; }

    bool take(int n, std::size_t count, std::span<const std::uint8_t>& out)
    {
        if (!m_running)
            return false;
        if (m_bytes.size() - m_pos < count) {
            shortRead(n);
            return false;
        }
        out = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return true;
    }

    bool takeCard(int n, std::array<std::uint8_t, kCardLength>& card)
    {
        std::span<const std::uint8_t> b;
        if (m_hasCarriedByte) {
            if (!take(n, kCardLength - 1, b))
                return false;
            m_hasCarriedByte = false;
            card[0] = m_carriedByte;
            std::copy(b.begin(), b.end(), card.begin() + 1);
            return true;
        }
        if (!take(n, kCardLength, b))
            return false;
        std::copy(b.begin(), b.end(), card.begin());
        return true;
    }

    void shortRead(int n)
    {
        m_running = false;
        outcome = {DecodeOutcome::End::ShortRead, n};
        if (n >= 63 && n <= 71)
            ShowFreeText(m_sink, "", messageText(kMsgNoIniFile));
    }

    void damaged(int n)
    {
        m_running = false;
        outcome = {DecodeOutcome::End::Damaged, n};
    }

    std::span<const std::uint8_t> m_bytes;
    MessageSink& m_sink;
    std::size_t m_pos = 0;
    bool m_running = true;
    std::uint8_t m_carriedByte = 0;
    bool m_hasCarriedByte = false;
    char* m_previousChar = nullptr; // the one-byte field read last, for the letter pairs
};

class Lister {
public:
    std::string out;

    void shortField(int n, const char* name, std::int16_t value) { line(n, name, std::to_string(value)); }
    void charField(int n, const char* name, char value) { line(n, name, std::string(1, value)); }
    void lettersField(int n, const char* name, const std::array<char, 4>& letters)
    {
        line(n, name, std::string(letters.begin(), letters.end()));
    }
    void cardField(int n, const char* name, const char*, const std::string& text)
    {
        line(n, name, quoted(std::string(fittingStart(text, kCardTextMax))));
    }
    void cardPiece(int n, const char* name, const char*, const std::string& text, int piece)
    {
        line(n, name, quoted(longTextPieces(text)[std::size_t(piece)]));
    }
    void doubleField(int n, const char* name, double value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        line(n, name, buffer);
    }
    void truncatedShortField(int n, const char* name, double value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        line(n, name, buffer);
    }
    void directoryField(int n, const char* name, const std::string& text)
    {
        line(n, name, quoted(std::string(fittingStart(text, kMaxAutosaveDirBytes))));
    }
    void filterNamesField(int n, const char* name, const std::array<std::string, kMaxFilters>& names)
    {
        std::string joined;
        for (const auto& filter : names)
            joined += (joined.empty() ? "" : " ") + quoted(filter);
        line(n, name, joined);
    }

private:
    static std::string quoted(const std::string& text) { return '"' + text + '"'; }
    void line(int n, const char* name, const std::string& value)
    {
        out += std::to_string(n) + ' ' + name + ' ' + value + '\n';
    }
};

} // namespace

Rgb backgroundColour(const Settings& settings)
{
    switch (settings.windowBackground) {
    case 'r':
        return {120, 40, 40};
    case 'g':
        return {90, 90, 90};
    default:
        return {192, 192, 192};
    }
}

std::vector<std::uint8_t> encodeSettings(const Settings& settings)
{
    Writer writer;
    writer.bytes.reserve(kSettingsFileSize);
    visitSettingsFields(settings, writer);
    return writer.bytes;
}

DecodeOutcome decodeSettings(std::span<const std::uint8_t> bytes, Settings& settings, MessageSink& sink)
{
    Reader reader(bytes, sink);
    visitSettingsFields(settings, reader);
    return reader.outcome;
}

std::size_t storedTextLength(std::string_view text)
{
    return text.size() + std::size_t(std::count(text.begin(), text.end(), '\''));
}

std::string listSettings(const Settings& settings)
{
    Lister lister;
    visitSettingsFields(settings, lister);
    return lister.out;
}

SettingsResult SaveSettings(const Settings& settings, const Paths& paths)
{
    std::error_code ec;
    std::filesystem::create_directories(paths.root(), ec);
    const std::vector<std::uint8_t> bytes = encodeSettings(settings);
    if (!writeFileSafely(paths.settingsFile(), std::as_bytes(std::span(bytes))))
        return SettingsResult::SaveFailed;
    return SettingsResult::Ok;
}

namespace {

// The setting a damaged field holds, in the words of the controls that set it.
std::string damagedSettingName(int field)
{
    switch (field) {
    case 7: return "window background";
    case 11: return "RA backlash";
    case 12: return "Dec backlash";
    case 13: return "\"Ignore drift < Selected\"";
    case 14: return "telescope guiding type";
    case 15: return "\"Disable Interrupts during Download\"";
    case 18: return "telescope drive directions";
    case 22: return "auto-processing user stretch power";
    case 23: return "auto-processing \"High Pass, Low Power\"";
    case 24: return "auto-processing unsharp mask";
    case 25: return "auto-processing unsharp mask diameter";
    case 26: return "auto-processing unsharp mask power";
    case 27: return "auto-processing \"Remove Background\"";
    case 50: return "autoguider RA backlash";
    case 51: return "autoguider Dec backlash";
    default: return "field " + std::to_string(field);
    }
}

// A damaged field: the file is rewritten from the values held, but only once
// the damaged file has been kept beside it, so that the settings after the
// damaged one are not lost for good. When it cannot be kept, the file is left
// as it is and the load fails.
SettingsResult rewriteDamagedFile(int field, const Settings& settings, const Paths& paths, MessageSink& sink)
{
    const std::string damaged = "The settings file has a damaged value for the " + damagedSettingName(field) +
                                ". That setting and the ones after it were not read and keep the values in use.";
    std::error_code ec;
    std::filesystem::copy_file(paths.settingsFile(), paths.damagedSettingsFile(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        ShowFreeText(sink, kProgramTitle,
                     damaged + " The file could not be copied to " + paths.damagedSettingsFile().string() +
                         ", so it was left as it is.");
        return SettingsResult::LoadFailed;
    }
    const SettingsResult saved = SaveSettings(settings, paths);
    ShowFreeText(sink, kProgramTitle,
                 damaged + " The damaged file was kept as " + paths.damagedSettingsFile().string() +
                     (saved == SettingsResult::Ok ? " and a new settings file was written." : "."));
    return saved;
}

} // namespace

SettingsResult LoadSettings(Settings& settings, const Paths& paths, MessageSink& sink)
{
    std::error_code ec;
    if (std::filesystem::create_directories(paths.root(), ec))
        return SaveSettings(settings, paths); // a new root cannot hold a file yet
    if (!std::filesystem::is_directory(paths.root(), ec))
        return SettingsResult::LoadFailed;
    // A root made by the user (or one whose file was deleted) starts the same way.
    if (std::filesystem::symlink_status(paths.settingsFile(), ec).type() == std::filesystem::file_type::not_found)
        return SaveSettings(settings, paths);

    if (std::filesystem::is_directory(paths.settingsFile(), ec))
        return SettingsResult::LoadFailed;
    std::ifstream in(paths.settingsFile(), std::ios::binary);
    if (!in)
        return SettingsResult::LoadFailed;
    // A complete file is all that is ever read; anything beyond it is ignored.
    std::vector<std::uint8_t> bytes(kSettingsFileSize);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad())
        return SettingsResult::LoadFailed;
    bytes.resize(std::size_t(in.gcount()));
    in.close();

    const DecodeOutcome outcome = decodeSettings(bytes, settings, sink);
    switch (outcome.end) {
    case DecodeOutcome::End::Complete:
        return SettingsResult::Ok;
    case DecodeOutcome::End::ShortRead:
        return SettingsResult::LoadFailed;
    case DecodeOutcome::End::Damaged: return rewriteDamagedFile(outcome.field, settings, paths, sink);
    }
    return SettingsResult::LoadFailed;
}

} // namespace kor
