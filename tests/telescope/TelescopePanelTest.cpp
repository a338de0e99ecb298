// The telescope panels' rules without their widgets: the goto range checks,
// the rate and focus choices, and the arrows' one-move-at-a-time rule, with
// the simulated mount on the camera's serial port.

#include "sim/SimMount.h"
#include "support/SimulatedCamera.h"
#include "telescope/TelescopeControl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace kor::test {
namespace {

struct MountOnCamera {
    SimulatedCamera s;
    sim::SimMount mount{s.t.clock};
    Program& program = s.program();

    MountOnCamera()
    {
        program.settings.telescopeType = 'l';
        ConnectTelescope(program);
        s.camera->attachSerialDevice(program.telescope.telescopePort, &mount);
    }
    // The commands the mount received since the last call, without ':' and '#'.
    std::vector<std::string> sent()
    {
        std::vector<std::string> out(mount.commands().begin() + long(m_seen), mount.commands().end());
        m_seen = mount.commands().size();
        return out;
    }

private:
    std::size_t m_seen = 0;
};

TEST(TelescopePanel, CatalogueRangeRules)
{
    struct Case {
        int messier, cngc;
        std::optional<CatalogueTarget> target;
    };
    const Case cases[] = {
        {0, 31, CatalogueTarget{'c', 31}},   // Messier 0: the CNGC number is used
        {31, 31, CatalogueTarget{'m', 31}},  // both: Messier wins
        {110, 0, CatalogueTarget{'m', 110}}, // the last Messier
        {111, 0, std::nullopt},              // past it, and no CNGC
        {111, 7000, CatalogueTarget{'c', 7000}},
        {-5, 7815, CatalogueTarget{'c', 7815}}, // the last CNGC
        {0, 7816, std::nullopt},
        {0, 0, std::nullopt},
        {0, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.messier) + " " + std::to_string(c.cngc));
        EXPECT_EQ(catalogueTarget(c.messier, c.cngc), c.target);
    }
}

TEST(TelescopePanel, CoordinateRangeRules)
{
    struct Case {
        const char *h, *m, *d, *n;
        bool valid;
        bool south = false;
    };
    const Case cases[] = {
        {"0", "0", "0", "0", true},          {"23", "59", "89", "59", true},
        {"24", "0", "0", "0", false},        {"-1", "0", "0", "0", false},
        {"5", "60", "0", "0", false},        {"5", "35", "-89", "0", true},
        {"5", "35", "-90", "0", false},      {"5", "35", "90", "0", false},
        {"5", "35", "10", "60", false},      {"5", "35", "10", "-1", false},
        {"5", "35", "-0", "30", true, true}, // half a degree south: only the sign can say so
        {"5", "35", "0", "30", true, false}, {" 5 ", "+35", "-5", "30", true},
        {"5h", "35", "0", "0", false}, // not a whole number
        {"", "35", "0", "0", false},         {"5", "35", "99999999999", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + "|" + c.m + "|" + c.d + "|" + c.n);
        const auto target = typedCoordinates(c.h, c.m, c.d, c.n);
        ASSERT_EQ(target.has_value(), c.valid);
        if (target) {
            EXPECT_EQ(target->south, c.south);
        }
    }
}

TEST(TelescopePanel, OutOfRangeIsShownAndNothingIsSent)
{
    MountOnCamera m;
    EXPECT_EQ(gotoObject(m.program, 111, 0), ScopeResult::BadInput);
    EXPECT_EQ(gotoTypedCoordinates(m.program, "5", "35", "90", "0"), ScopeResult::BadInput);
    EXPECT_TRUE(m.sent().empty());
    ASSERT_EQ(m.s.t.messages.messages.size(), 2u);
    EXPECT_EQ(m.s.t.messages.messages[0].title, "KOR_T53K - Control Telescope");
    EXPECT_EQ(m.s.t.messages.messages[0].text, "Object out of range - try again");
    EXPECT_EQ(m.s.t.messages.messages[1].title, "TarnB - Control Telescope");
    EXPECT_EQ(m.s.t.messages.messages[1].text, "Invalid Co-ordinates set.\n\nRange is R.A. 0hr 00min, to 23hr 59mins\n"
                                               "        Dec  -89deg 00min, to +89deg 59mins");

    // In range, the goto goes out; half a degree south keeps its sign.
    m.s.t.messages.messages.clear();
    EXPECT_EQ(gotoObject(m.program, 0, 7000), ScopeResult::Ok);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"LC 7000", "LI", "MS"}));
    EXPECT_EQ(gotoTypedCoordinates(m.program, "5", "35", "-0", "30"), ScopeResult::Ok);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"Sr 05:35.0", "Sd -00*30", "LI", "MS"}));
    EXPECT_TRUE(m.s.t.messages.messages.empty());
}

// Each planet button's number selects that planet in the mount's star list.
TEST(TelescopePanel, PlanetNumbersSelectThePlanets)
{
    MountOnCamera m;
    for (const Planet& planet : kPlanets) {
        SCOPED_TRACE(planet.name);
        EXPECT_EQ(GotoCatalogObject(m.program, 's', planet.number), ScopeResult::Ok);
        std::string name = planet.name;
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(m.program.telescope.scopeInfoText, name);
    }
}

TEST(TelescopePanel, RadiosFollowTheCommandTexts)
{
    for (const MoveRate rate : {MoveRate::Slew, MoveRate::Find, MoveRate::Centre, MoveRate::Guide})
        EXPECT_EQ(rateOf(rateCommand(rate)), rate);
    EXPECT_EQ(rateOf("#:R?#"), MoveRate::Guide); // anything else shows "Guide"
    EXPECT_TRUE(focusIsFast(focusSpeedCommand(true)));
    EXPECT_FALSE(focusIsFast(focusSpeedCommand(false)));
    EXPECT_EQ(planetNamed("mars")->number, 904);
    EXPECT_EQ(planetNamed("Pluto")->number, 909);
    EXPECT_FALSE(planetNamed("Earth"));
}

// Holding an arrow sends one start pair, and its end the four stops once;
// the presses a held arrow repeats, and presses of other mount arrows while
// it is held, send nothing. The focuser has its own move.
TEST(TelescopePanel, OneMoveAtATime)
{
    MountOnCamera m;
    ManualMoves moves;
    m.program.telescope.slewRateCommand = rateCommand(MoveRate::Centre);

    EXPECT_TRUE(moves.press(m.program, Arrow::West));
    EXPECT_FALSE(moves.press(m.program, Arrow::West));
    EXPECT_FALSE(moves.press(m.program, Arrow::North));
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"RC", "Mw"}));
    EXPECT_TRUE(m.mount.rate() == m.mount.config.rates.centre);

    EXPECT_TRUE(moves.press(m.program, Arrow::FocusIn));
    EXPECT_FALSE(moves.press(m.program, Arrow::FocusOut));
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"FS", "F+"}));

    EXPECT_TRUE(moves.release(m.program, false));
    EXPECT_FALSE(moves.release(m.program, false));
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"Qn", "Qs", "Qe", "Qw"}));
    EXPECT_TRUE(moves.manualFocusActive());
    EXPECT_TRUE(moves.release(m.program, true));
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"FQ"}));

    // "Swap e/w direction": the left arrow sends the east move.
    std::swap(m.program.settings.driveDirections[2], m.program.settings.driveDirections[3]);
    EXPECT_TRUE(moves.press(m.program, Arrow::West));
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"RC", "Me"}));
    EXPECT_EQ(m.program.telescope.moveCommand, "#:Me#");
}

// On the autoguider socket the arrows hold the socket's output for their
// direction until released, one at a time.
TEST(TelescopePanel, SocketArrowsHoldTheGuideOutputs)
{
    MountOnCamera m;
    m.program.settings.telescopeType = 'b';
    ManualMoves moves(true);
    struct Case {
        Arrow arrow;
        std::uint8_t bit;
    };
    for (const Case c : {Case{Arrow::West, 1}, Case{Arrow::South, 2}, Case{Arrow::North, 4}, Case{Arrow::East, 8}}) {
        EXPECT_TRUE(moves.press(m.program, c.arrow));
        EXPECT_FALSE(moves.press(m.program, Arrow::East));
        EXPECT_EQ(m.s.camera->guideOutputs(), c.bit);
        EXPECT_TRUE(moves.release(m.program, false));
        EXPECT_EQ(m.s.camera->guideOutputs(), 0);
    }
    EXPECT_FALSE(moves.press(m.program, Arrow::FocusIn)); // no focuser on the socket
    EXPECT_TRUE(m.sent().empty());
}

} // namespace
} // namespace kor::test
