/*
 * Registers the centroid and photometry verbs. The plans check positions only against a wide
 * ±100000 bound, leaving the real image bounds to the measuring routines when the step runs. Each
 * step sets the measure-state flags it needs for its own call: guiderStarMode, or photometryMode
 * and starBoxHalfSize. It then restores their earlier values, so an interactive session's state is
 * left as it was. Either step reports failure without printing.
 */
#include "cli/Cli.h"

#include "display/BackgroundLevel.h"
#include "measure/Centroid.h"
#include "measure/Photometry.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace kor::cli {

namespace {

// Positions are checked against the image when the step runs; here only
// against anything an image could hold.
constexpr long kPositionLimit = 100000;
// Upper bound for the --box half-size at parse time.
constexpr long kBoxLimit = 1000;

struct Position {
    int x = 0, y = 0;
};

// Reads the words at `at` and `at + 1` as x and then y.
Position position(const Words& words, std::size_t at)
{
    return {int(wholeNumber(words[at], -kPositionLimit, kPositionLimit)),
            int(wholeNumber(words[at + 1], -kPositionLimit, kPositionLimit))};
}

// centroid X Y [--box C] [--guider]: the main slot on CurrentImage, or with
// --guider the guider slot on the guider image; the box half-size defaults to
// "Radius of Guide Star Mask", as when picking a star.
Step planCentroid(const Words& words)
{
    // The positional X and Y are words 0 and 1, so options are scanned from word 2.
    const Position at = position(words, 0);
    std::optional<int> box;
    bool guider = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "--box")
            box = int(wholeNumber(words[++i], 0, kBoxLimit));
        else if (words[i] == "--guider")
            guider = true;
    }
    return [at, box, guider](Context& ctx) {
        Program& program = ctx.program;
        MeasureState& m = program.measure;
        // The default is read when the step runs, so a settings change by an earlier step applies.
        const int c = box.value_or(program.settings.guideStarMaskRadius);
        // guiderStarMode selects the guider image and slot for FindCentre. It is restored whatever
        // FindCentre returns.
        const bool wasGuider = m.guiderStarMode;
        m.guiderStarMode = guider;
        const int result = FindCentre(program, at.x, at.y, nullptr, c);
        m.guiderStarMode = wasGuider;
        if (result != 0)
            return false;
        const StarCentre& s = guider ? m.guiderSlot : m.mainSlot;
        std::fprintf(ctx.out, "centre %d %d tenths %d %d\n", s.x, s.y, s.tenthsX, s.tenthsY);
        return true;
    };
}

// photometry --object X Y --comparison X Y [--background X Y] [--mask C]
Step planPhotometry(const Words& words)
{
    std::optional<Position> object, comparison, background;
    // Used when --mask is not given.
    int mask = kPhotometryOpeningMask;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--object")
            object = position(words, i + 1), i += 2;
        else if (option == "--comparison")
            comparison = position(words, i + 1), i += 2;
        else if (option == "--background")
            background = position(words, i + 1), i += 2;
        else if (option == "--mask") {
            const std::string& text = words[++i];
            // Checked first against the range up to the table's last entry, then for membership. 5
            // is within the range but is not in the table, so it is rejected with the list of
            // allowed sizes.
            mask = int(wholeNumber(text, 0, kPhotometryMasks[std::size(kPhotometryMasks) - 1]));
            if (std::find(std::begin(kPhotometryMasks), std::end(kPhotometryMasks), mask) == std::end(kPhotometryMasks))
                throw UsageError{"--mask: " + text + " is not one of 0, 2, 3, 4, 6, 8"};
        }
    }
    if (!object || !comparison)
        throw UsageError{"photometry needs --object X Y and --comparison X Y"};
    return [object, comparison, background, mask](Context& ctx) {
        Program& program = ctx.program;
        PhotometryState state;
        const bool wasOpen = program.measure.photometryMode;
        const int previousBox = program.measure.starBoxHalfSize;
        // Photometry mode is cleared before OpenPhotometry and, like the box half-size the mask
        // sets, is restored after the read-out.
        program.measure.photometryMode = false;
        bool ok = OpenPhotometry(program, state) == 0;
        if (ok) {
            SetPhotometryMask(program, state, mask);
            auto measureAt = [&](PhotometryTarget target, const Position& p) {
                SetPhotometryTarget(state, target);
                return MeasurePhotometry(program, state, p.x, p.y);
            };
            // Measures in order object, comparison, then background if given. The first failure
            // stops the rest.
            ok = measureAt(PhotometryTarget::Object, *object) && measureAt(PhotometryTarget::Comparison, *comparison) &&
                 (!background || measureAt(PhotometryTarget::Background, *background));
            if (!background)
                BackgroundLevelByInterior(program.workspace); // the level a display of the image finds
            ClosePhotometry(program);
        }
        // The means are taken over the mask, so the read-out comes before the
        // box size is given back.
        const PhotometryReadout r = photometryReadout(program, state);
        program.measure.photometryMode = wasOpen;
        program.measure.starBoxHalfSize = previousBox;
        if (!ok)
            return false;
        // Values print rounded to whole numbers; the magnitude prints as '-' when the read-out has
        // none.
        std::fprintf(ctx.out, "object %.0f comparison %.0f background %.0f magnitude %s\n", r.objectValue,
                     r.comparisonValue, r.backgroundValue, r.hasMagnitude ? r.magnitudeText.c_str() : "-");
        return true;
    };
}

} // namespace

// Verbs for centroid, focus-measure and photometry.
void addMeasureVerbs(VerbTable& verbs)
{
    verbs.push_back({"centroid",
                     {"X", "Y"},
                     "the star centre around image pixel X Y: prints 'centre X Y tenths TX TY'; --box C is the box "
                     "half-size (default the guide star mask radius), --guider measures the guider image (500 x 290) "
                     "in tenths of a pixel; fails when the box leaves the image",
                     planCentroid,
                     {{"--box", {"C"}}, {"--guider"}}});
    verbs.push_back({"photometry",
                     {},
                     "mean values in square masks at the object, the comparison star and optionally the sky "
                     "background (image pixels), and the object's magnitude difference from the comparison: prints "
                     "'object M comparison M background M magnitude D' ('-' when there is none); without "
                     "--background the background shown is the display's level; --mask C is the mask half-size 0, "
                     "2, 3, 4, 6 or 8 (1 to 17 pixels across, default 4)",
                     planPhotometry,
                     {{"--object", {"X", "Y"}, true},
                      {"--comparison", {"X", "Y"}, true},
                      {"--background", {"X", "Y"}},
                      {"--mask", {"C"}}}});
}

} // namespace kor::cli
