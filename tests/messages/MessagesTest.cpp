/*
 * Checks the message catalogue and how messages are shown. Each code maps to a fixed text under
 * one window title, own-text messages carry the caller's text cut to 255 characters, and
 * CheckSerialResult reports negative results and calls the close callback.
 */
#include "messages/Messages.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

TEST(Messages, CatalogueTextsAndTitle)
{
    struct Case {
        int code;
        const char* text;
    };
    // Codes 23 and 27 share a text, and several codes, including any outside the table, give an
    // empty text.
    const Case cases[] = {
        {1, "Warning!\nNo INI file found, please set defaults..."},
        {4, "Sorry. Guide star lost.\n\nStar may have moved more than 10 pixels, or has different intensity to "
            "previous reading (+/-5%)"},
        {12, "You didn't choose a valid KOR or suitable FITs File"},
        {23, "Unable to load INI file, please delete and try again"},
        {27, "Unable to load INI file, please delete and try again"},
        {33, "Sorry. Cannot Pick Star in ths display mode"},
        {52, "Sorry, Invalid directory"},
        {69, "Image Not Colour Converted"},
        {73, "Sorry, Not available in full screen display"},
        {53, "Please select a guide star on the guider image first"},
        {55, "Please choose a telescope drive method and check the guider camera before guiding"},
        // codes with an empty text, codes outside the table
        {0, ""}, {3, ""}, {41, ""}, {74, ""}, {-5, ""}, {32767, ""},
    };
    for (const auto& c : cases) {
        RecordingMessageSink sink;
        // The extra text matters only for code 50, so every case here expects the catalogue text.
        ShowMessage(sink, c.code, "ignored except for code 50");
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], (Message{c.code, "KOR_T53K_USB", c.text})) << "code " << c.code;
    }
}

TEST(Messages, EveryNonEmptyTextFitsTheBox)
{
    // Every code from -1 to 80, empty ones included, must give a text no longer than
    // kMaxMessageLength.
    for (int code = -1; code <= 80; ++code)
        EXPECT_LE(messageText(code).size(), kMaxMessageLength) << code;
}

TEST(Messages, OwnTextIsShownWholeUpTo255Characters)
{
    RecordingMessageSink sink;
    ShowMessage(sink, kMsgOwnText, "");
    ShowMessage(sink, kMsgOwnText, "Focus star too faint");
    // A 300-character text is cut to its first 255.
    ShowMessage(sink, kMsgOwnText, std::string(300, 'x'));
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].text, "");
    EXPECT_EQ(sink.messages[1].text, "Focus star too faint");
    EXPECT_EQ(sink.messages[2].text, std::string(255, 'x'));
}

TEST(Messages, CheckSerialResult)
{
    RecordingMessageSink sink;
    int closes = 0;
    const auto close = [&] { ++closes; };
    // Zero and positive results pass through unchanged, with no message and no close.
    EXPECT_EQ(CheckSerialResult(0, sink, close), 0);
    EXPECT_EQ(CheckSerialResult(17, sink, close), 17);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(closes, 0);

    // A negative result is shown as message 50 with the value in its text, the close callback runs
    // once, and the function returns -1.
    EXPECT_EQ(CheckSerialResult(-3, sink, close), -1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (Message{50, "KOR_T53K_USB", "ERROR -3 "}));
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace kor
