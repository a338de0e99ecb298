#include "files/FitsText.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

TEST(FitsText, CardSafeTextKeepsPrintableAsciiOnly)
{
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {
             Case{"M42 Orion's ~{}", "M42 Orion's ~{}"},
             Case{"two\nlines", "two lines"},
             Case{"dos\r\nline\rmac\ttab", "dos line mac tab"},
             Case{"caf\xc3\xa9", "caf?"},            // one '?' for a two-byte character
             Case{"\xe2\x82\xac 5", "? 5"},          // three bytes
             Case{"\xf0\x9f\x8c\x8c!", "?!"},        // four bytes
             Case{"latin1 \xe9t\xe9", "latin1 ?t?"}, // single bytes of another code page
             Case{std::string("nul\0bel\a\x7f", 9), "nul?bel??"},
         }) {
        const std::string safe = cardSafeText(c.in);
        EXPECT_EQ(safe, c.out) << c.in;
        for (const char ch : safe)
            EXPECT_TRUE(isCardCharacter(ch));
    }
}

TEST(FitsText, QuotedTextsReadBackAsWritten)
{
    EXPECT_EQ(doubleQuotes("It's 'x'"), "It''s ''x''");
    EXPECT_EQ(undoubleQuotes("It''s a test'   "), "It's a test");
    EXPECT_EQ(undoubleQuotes("It's a test'"), "It"); // a lone quote ends the text, as in older files
    EXPECT_EQ(undoubleQuotes("no closing quote  "), "no closing quote  ");
}

// Four pieces of 68 columns, as the HISTORY and COMMENT texts are kept.
TEST(FitsText, LongTextsSurviveThePieces)
{
    const std::string quoteAtSeam = std::string(67, 'a') + "'s b"; // the pair straddles pieces 1 and 2
    const std::string allQuotes(136, '\'');                        // exactly fills the four pieces
    for (const std::string& text : {std::string("It's a test"), quoteAtSeam, allQuotes, std::string("'"),
                                    std::string("ends with a quote'"), std::string(272, 'h'), std::string()}) {
        const auto pieces = splitIntoCardPieces(text, 4, 68);
        ASSERT_EQ(pieces.size(), 4u);
        for (const auto& piece : pieces)
            EXPECT_EQ(piece.size(), 68u);
        EXPECT_EQ(joinCardPieces(pieces), text) << text;
    }
    EXPECT_EQ(splitIntoCardPieces(std::string(67, 'a') + "'s", 4, 68)[0], std::string(67, 'a') + "'");

    // A text longer than the cards is cut where it no longer fits, never
    // between the two quotes of a pair.
    EXPECT_EQ(joinCardPieces(splitIntoCardPieces(std::string(300, 'h'), 4, 68)), std::string(272, 'h'));
    const std::string tooManyQuotes = std::string(271, 'a') + "'b";
    const auto cut = splitIntoCardPieces(tooManyQuotes, 4, 68);
    EXPECT_EQ(cut[3].back(), ' ');
    EXPECT_EQ(joinCardPieces(cut), std::string(271, 'a'));
    EXPECT_EQ(joinCardPieces(splitIntoCardPieces("two\nlines", 4, 68)), "two lines");
}

} // namespace
} // namespace kor
