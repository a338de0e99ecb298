/*
 * Converts the program's texts to and from the quoted values of header cards. cardSafeText narrows
 * a text to printable ASCII and doubleQuotes escapes its quotes. splitIntoCardPieces does both,
 * cuts the result to the columns the cards hold and slices it into equal pieces. joinCardPieces
 * joins the pieces again and undoes the quotes with undoubleQuotes.
 */
#include "files/FitsText.h"

namespace kor {

namespace {

constexpr char kQuote = '\'';
constexpr char kReplacement = '?';

bool isUtf8Continuation(unsigned char byte)
{
    // Continuation bytes of UTF-8 have the bit pattern 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string cardSafeText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        if (isCardCharacter(ch)) {
            safe.push_back(ch);
        } else if (ch == '\r' || ch == '\n' || ch == '\t') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            safe.push_back(' ');
        } else {
            // One replacement for a whole multi-byte character.
            if (byte >= 0xC0)
                while (i + 1 < text.size() && isUtf8Continuation(static_cast<unsigned char>(text[i + 1])))
                    ++i;
            safe.push_back(kReplacement);
        }
    }
    return safe;
}

std::string doubleQuotes(std::string_view text)
{
    std::string doubled;
    doubled.reserve(text.size() + 4);
    for (const char ch : text) {
        doubled.push_back(ch);
        if (ch == kQuote)
            doubled.push_back(kQuote);
    }
    return doubled;
}

std::string undoubleQuotes(std::string_view quoted)
{
    std::string text;
    text.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == kQuote) {
            if (i + 1 < quoted.size() && quoted[i + 1] == kQuote) {
                text.push_back(kQuote);
                ++i;
                continue;
            }
            // A quote not followed by a second one is the closing quote, and anything after it is
            // ignored.
            break;
        }
        text.push_back(quoted[i]);
    }
    return text;
}

std::vector<std::string> splitIntoCardPieces(std::string_view text, int count, std::size_t width)
{
    const std::size_t room = std::size_t(count) * width;
    std::string columns;
    columns.reserve(room);
    for (const char ch : cardSafeText(text)) {
        const std::size_t needed = ch == kQuote ? 2 : 1;
        // Each quote is checked together with its double, so the cut falls before a pair that does
        // not fit whole. With 4 cards of 68 columns, 271 plain characters followed by a quote stop
        // at 271 columns, the last one blank.
        if (columns.size() + needed > room)
            break;
        columns.push_back(ch);
        if (ch == kQuote)
            columns.push_back(kQuote);
    }
    columns.resize(room, ' ');
    std::vector<std::string> pieces;
    pieces.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k)
        pieces.push_back(columns.substr(std::size_t(k) * width, width));
    return pieces;
}

std::string joinCardPieces(const std::vector<std::string>& pieces)
{
    std::string joined;
    for (const std::string& piece : pieces)
        joined += piece;
    std::string text = undoubleQuotes(joined);
    // Blanks that ended the text itself are dropped along with the padding.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace kor
