#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kor {

// Texts in the quoted header cards the program writes (FITS headers and the
// settings file, which uses the same card layout). A card holds printable
// ASCII only (blank to '~'), and a quote inside a quoted text is written
// twice, so that the reader can tell it from the closing quote.

// Whether `ch` may stand in a card.
inline bool isCardCharacter(char ch)
{
    return ch >= ' ' && ch <= '~';
}

// The text with every character a card cannot hold replaced: a line break or
// tab by a blank (a CR LF pair by one blank), any other control character and
// each non-ASCII character (a whole UTF-8 sequence) by '?'.
std::string cardSafeText(std::string_view text);

// Every quote doubled.
std::string doubleQuotes(std::string_view text);

// The text of a quoted value that starts right after its opening quote: a
// doubled quote stands for one quote, a single quote ends the text. Without
// a closing quote the whole of `quoted` is the text.
std::string undoubleQuotes(std::string_view quoted);

// A long text kept in `count` cards of `width` columns each: the text made
// card-safe, its quotes doubled, cut to what the cards hold (never between
// the two quotes of a pair) and padded with blanks to count x width columns,
// then split into the pieces. A doubled quote may straddle two pieces; the
// pieces are meant to be joined again before the quotes are undone.
std::vector<std::string> splitIntoCardPieces(std::string_view text, int count, std::size_t width);

// The inverse: the pieces (each the full `width` columns between the opening
// and closing quote of its card) joined, the quotes undone, and the blanks
// that padded the last piece dropped.
std::string joinCardPieces(const std::vector<std::string>& pieces);

} // namespace kor
