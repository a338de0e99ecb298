/*
 * Registers the file verbs: open, the raw, flat, FITS and TIFF savers, quick-save, auto-save
 * browsing, the hot pixel map and info. It also registers the options that set FITS header values.
 * Each verb's planner checks its words when the line is parsed and returns a step that runs later
 * against the Context. The FITS options change nothing at once: fitsValue gives ctx.holdFitsValue
 * a setter. The FITS save steps call prepareFitsSave and then ctx.applyHeldFitsValues, so the held
 * values override what preparation filled in. Savers that need a different setting for one save
 * change it and put it back afterwards.
 */
#include "cli/Cli.h"

#include "files/FitsFile.h"
#include "files/HotPixelMap.h"
#include "files/RawFile.h"
#include "files/TiffFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace kor::cli {

namespace {

// The FITS numbers: a number of 0 or more.
double fitsNumber(const std::string& text)
{
    // The whole text must be consumed. For example, "1.5" passes and "1.5s" stops early and is
    // refused. An empty text, an infinity and a negative number are refused too.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0)
        throw UsageError{"'" + text + "' is not a number of 0 or more"};
    return v;
}

// A FITS text: a header card carries printable ASCII only, and a text that
// does not fit is refused rather than cut unseen.
std::string fitsText(const std::string& text, std::size_t limit)
{
    // Length is checked first, so an over-long text is reported by its length even if it also has
    // a bad character.
    if (text.size() > limit)
        throw UsageError{"'" + text + "' is longer than " + std::to_string(limit) + " characters"};
    // Printable ASCII is ' ' to '~'. A byte above 127 fails one of the two tests whether char is
    // signed or not.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c < ' ' || c > '~'; }))
        throw UsageError{"'" + text + "' holds a character other than printable ASCII"};
    return text;
}

// DATE-OBS: a calendar date written YYYY-MM-DD, the one form FITS readers take.
std::string fitsDate(const std::string& text)
{
    // Any non-digit yields -1, so one negative test below covers bad characters in year, month and
    // day alike.
    const auto digits = [&](std::size_t from, std::size_t n) {
        int value = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The shape is checked first so that digits only indexes a text of exactly 10 characters.
    // Month 02 with day 30 passes the digit checks but fails ok().
    const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-';
    const int year = shaped ? digits(0, 4) : -1, month = shaped ? digits(5, 2) : -1, day = shaped ? digits(8, 2) : -1;
    if (year < 0 || month < 0 || day < 0 ||
        !std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(unsigned(month)),
                                     std::chrono::day(unsigned(day)))
             .ok())
        throw UsageError{"'" + text + "' is not a date written YYYY-MM-DD"};
    return text;
}

// Only reads program state. It prints the labelled values, then one line per history entry, then
// pixel statistics.
void printInfo(Context& ctx)
{
    const Program& p = ctx.program;
    const Workspace& ws = p.workspace;
    const Settings& s = p.settings;
    const FitsObservation& fits = p.files.fits;
    std::FILE* out = ctx.out;
    // An image with no current file name prints as (Untitled).
    std::fprintf(out, "file %s\n", p.files.currentFileName.empty() ? "(Untitled)" : p.files.currentFileName.c_str());
    std::fprintf(out, "geometry %d x %d %s\n", ws.ImageWidth, ws.ImageHeight, ws.BinnedMode ? "binned" : "full-frame");
    std::fprintf(out, "mode %d digit %c\n", ws.ExposureMode, ws.ModeDigit);
    std::fprintf(out, "colour %s\n", ws.ColourImage ? "yes" : "no");
    std::fprintf(out, "object '%s'\nobserver '%s'\ntelescope '%s'\ninstrument '%s'\norigin '%s'\n",
                 s.fitsObject.c_str(), s.fitsObserver.c_str(), s.fitsTelescope.c_str(), s.fitsInstrument.c_str(),
                 s.fitsOrigin.c_str());
    std::fprintf(out, "date '%s'\ntime '%s'\nfilter '%s'\ncomment '%s'\nhistory-text '%s'\n", fits.date.c_str(),
                 fits.time.c_str(), s.fitsFilter.c_str(), s.fitsComment.c_str(), s.fitsHistory.c_str());
    std::fprintf(out, "exposure %f\nfocal-length %f\naperture %f\npixel-size %f x %f\n", fits.exposureSeconds,
                 s.fitsFocalLengthInches, s.fitsApertureSquareInches, fits.pixelWidth, fits.pixelHeight);
    for (int i = 0; i < ws.historyLineCount(); ++i)
        std::fprintf(out, "history %s\n", ws.HistoryLines[i].c_str());
    // The statistics cover the first PixelCount values of CurrentImage only. For example, pixels
    // 10, 20 and 30 print min 10 max 30 mean 20.00.
    const auto pixels = ws.CurrentImage.first(ws.PixelCount);
    const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
    // The sum is kept in a double so that many 16-bit values do not overflow it.
    double sum = 0;
    for (std::uint16_t v : pixels)
        sum += v;
    std::fprintf(out, "min %u max %u mean %.2f\n", unsigned(*lo), unsigned(*hi), sum / double(pixels.size()));
}

// An option that sets one FITS value from where it stands for every later save.
Verb fitsValue(const std::string& name, const std::string& param, const std::string& help,
               std::function<std::function<void(Program&)>(const std::string&)> parse)
{
    // parse runs when the line is planned, so a bad value throws UsageError before any step runs.
    // The step only hands the setter to holdFitsValue under the option's name and always succeeds.
    return {name, {param}, help, [name, parse](const Words& p) -> Step {
                auto set = parse(p[0]);
                return [name, set](Context& ctx) {
                    ctx.holdFitsValue(name, set);
                    return true;
                };
            }};
}

// The text is checked by fitsText at planning and stored in the setter. The setter writes it
// through the member pointer into Settings.
Verb textOption(const std::string& name, const std::string& what, std::string Settings::*field, std::size_t limit)
{
    return fitsValue(name, "TEXT", "the FITS " + what + ", up to " + std::to_string(limit) + " characters",
                     [field, limit](const std::string& word) {
                         return [field, text = fitsText(word, limit)](Program& program) {
                             program.settings.*field = text;
                         };
                     });
}

Verb observationTextOption(const std::string& name, const std::string& what, std::string FitsObservation::*field,
                           std::size_t limit)
{
    return fitsValue(name, "TEXT", "the FITS " + what + ", up to " + std::to_string(limit) + " characters",
                     [field, limit](const std::string& word) {
                         return [field, text = fitsText(word, limit)](Program& program) {
                             program.files.fits.*field = text;
                         };
                     });
}

// Saves as FITS, the form chosen by `eightBit`. The values held from the line
// win over today's date that an empty date field takes.
bool saveFits(Context& ctx, const std::string& file, bool eightBit)
{
    // Preparation takes the current time first, and the held values are applied after it, so a
    // value given on the line replaces the prepared one.
    prepareFitsSave(ctx.program, std::time(nullptr));
    ctx.applyHeldFitsValues();
    // The 8-bit flag is set only for this save and cleared afterwards whatever the save returned,
    // so a later save-fits writes 16 bits.
    ctx.program.files.fits.eightBit = eightBit;
    const bool ok = SaveFitsFile(ctx.program, file);
    ctx.program.files.fits.eightBit = false;
    return ok;
}

// A verb that runs `run` with its one file parameter.
Verb fileVerb(std::string name, std::string help, std::function<bool(Context&, const std::string&)> run)
{
    // The file name is copied into the step at planning, so the words need not outlive the plan.
    return {std::move(name), {"FILE"}, std::move(help), [run = std::move(run)](const Words& p) -> Step {
                return [run, file = p[0]](Context& ctx) { return run(ctx, file); };
            }};
}

} // namespace

void addFilesVerbs(VerbTable& verbs)
{
    verbs.push_back(fileVerb(
        "open",
        "load a raw, FITS or hot pixel map file; a FITS file brings its FITS values, which those "
        "given on the line win over",
        [](Context& ctx, const std::string& file) { return LoadRawFile(ctx.program, file) != LoadResult::Failed; }));
    verbs.push_back(fileVerb("save", "save the image as a raw file (a colour image with its three colour planes)",
                             [](Context& ctx, const std::string& file) { return SaveRawFile(ctx.program, file); }));
    verbs.push_back(fileVerb("save-flat", "save a colour converted image as a flat file",
                             [](Context& ctx, const std::string& file) { return SaveFlatFile(ctx.program, file); }));
    verbs.push_back(fileVerb("save-fits",
                             "save the image as a 16-bit FITS file (DATE-OBS today when none was given or opened); "
                             "a colour image in the four-plane form: luminance, red, green, blue",
                             [](Context& ctx, const std::string& file) { return saveFits(ctx, file, false); }));
    verbs.push_back(fileVerb("save-rgb-fits",
                             "export a colour converted image as an RGB FITS cube for other programs: the red, green "
                             "and blue of the colour rendering as three 16-bit planes, bottom row first",
                             [](Context& ctx, const std::string& file) {
                                 // Same order as saveFits, preparation and then held values,
                                 // without touching the 8-bit flag.
                                 prepareFitsSave(ctx.program, std::time(nullptr));
                                 ctx.applyHeldFitsValues();
                                 return SaveRgbFitsFile(ctx.program, file);
                             }));
    verbs.push_back(fileVerb("save-fits-8bit", "save the image as an 8-bit FITS file",
                             [](Context& ctx, const std::string& file) { return saveFits(ctx, file, true); }));
    verbs.push_back(fileVerb("save-tiff",
                             "save as TIFF, 8 or 16-bit as the settings choose; a colour image as RGB samples of the "
                             "colour rendering",
                             [](Context& ctx, const std::string& file) { return SaveTiffFile(ctx.program, file); }));
    // Builds save-tiff8 and save-tiff16. Each lambda captures its own copy of sixteen.
    for (const bool sixteen : {false, true}) {
        verbs.push_back(fileVerb(sixteen ? "save-tiff16" : "save-tiff8",
                                 sixteen ? "save as a 16-bit TIFF" : "save as an 8-bit TIFF",
                                 [sixteen](Context& ctx, const std::string& file) {
                                     Settings& s = ctx.program.settings;
                                     // The user's tiff16Bit choice is kept and restored whatever
                                     // the save returned, so save-tiff and a later settings save
                                     // still see it.
                                     const char kept = s.tiff16Bit;
                                     s.tiff16Bit = sixteen ? 'y' : 'n';
                                     const bool ok = SaveTiffFile(ctx.program, file);
                                     s.tiff16Bit = kept;
                                     return ok;
                                 }));
    }
    verbs.push_back(plainVerb("quick-save",
                              "write the image as the next IMG<n>.FIT in the auto-save directory and save the "
                              "settings file with the new number; DATE-OBS and TIME-OBS are the middle of the last "
                              "exposure in universal time (the time of saving when none was taken), whatever "
                              "--date-obs and --time-obs say",
                              [](Context& ctx) {
                                  if (!QuickSaveCommand(ctx.program))
                                      return false;
                                  // After a successful quick-save, prints the path
                                  // autosavedFilePath gives for the current autosaveCount.
                                  std::fprintf(ctx.out, "%s\n",
                                               autosavedFilePath(ctx.program, autosaveCount(ctx.program)).c_str());
                                  return true;
                              }));
    verbs.push_back(plainVerb("load-next-autosaved", "load the auto-saved file after the last one loaded",
                              [](Context& ctx) { return LoadNextAutosavedFile(ctx.program) != LoadResult::Failed; }));
    verbs.push_back({"hot-pixel-map",
                     {"THRESHOLD"},
                     "find the hot pixels of a dark frame, each pixel at least THRESHOLD (5000-65535), and write the "
                     "map " +
                         std::string(kDefaultHotPixelMapName) + ".HPM in the auto-save directory",
                     [](const Words& p) -> Step {
                         // The threshold is range-checked at planning, so a bad number stops the
                         // line before any step runs.
                         const int threshold = int(wholeNumber(p[0], kHotPixelThresholdMin, kHotPixelThresholdMax));
                         return [threshold](Context& ctx) {
                             // Any search result other than Found fails the step. Otherwise the
                             // count is printed and the step's result is that of saving the map.
                             if (FindHotPixels(ctx.program, threshold) != HotPixelSearch::Found)
                                 return false;
                             std::fprintf(ctx.out, "%d hot pixels\n", ctx.program.files.hotPixels.count);
                             return SaveHotPixelMap(ctx.program);
                         };
                     }});
    verbs.push_back(plainVerb("apply-hot-pixel-map",
                              "replace each pixel of the map found or opened by the mean of its neighbours",
                              [](Context& ctx) {
                                  // The flag is read before the call because ApplyHotPixelMap
                                  // returns nothing. The step fails exactly when no map was
                                  // loaded.
                                  const bool loaded = ctx.program.files.hotPixels.loaded;
                                  ApplyHotPixelMap(ctx.program); // reports that no map is loaded
                                  return loaded;
                              }));
    verbs.push_back(plainVerb("info", "print the geometry, mode, whether the image is colour converted, FITS values, history and "
                              "statistics",
                              [](Context& ctx) {
                                  printInfo(ctx);
                                  return true;
                              }));

    verbs.push_back(textOption("--object", "object", &Settings::fitsObject, kFitsTextLength));
    verbs.push_back(textOption("--observer", "observer", &Settings::fitsObserver, kFitsTextLength));
    verbs.push_back(textOption("--telescope", "telescope", &Settings::fitsTelescope, kFitsTextLength));
    verbs.push_back(textOption("--instrument", "instrument", &Settings::fitsInstrument, kFitsTextLength));
    verbs.push_back(textOption("--origin", "origin", &Settings::fitsOrigin, kFitsTextLength));
    verbs.push_back(textOption("--filter", "filter", &Settings::fitsFilter, kFitsTextLength));
    // COMMENT and HISTORY take the longer kFitsLongTextLength, the other texts kFitsTextLength.
    verbs.push_back(textOption("--comment", "comment text", &Settings::fitsComment, kFitsLongTextLength));
    verbs.push_back(textOption("--history", "history text", &Settings::fitsHistory, kFitsLongTextLength));
    verbs.push_back(fitsValue("--date-obs", "DATE", "the FITS observation date (DATE-OBS), as 2024-03-15",
                              [](const std::string& word) {
                                  // fitsDate checks the date at planning, and the setter stores
                                  // the checked text unchanged.
                                  return [date = fitsDate(word)](Program& program) { program.files.fits.date = date; };
                              }));
    // Only length and printable ASCII are checked here; the time's format is not.
    verbs.push_back(observationTextOption("--time-obs", "observation time (TIME-OBS) in universal time, as 21:30:00",
                                          &FitsObservation::time, kFitsTimeLength));
    // In each entry below exactly one of observation and setting is set. The setter tests
    // observation first and otherwise writes the setting.
    struct NumberOption {
        const char* name;
        const char* help;
        double FitsObservation::*observation;
        double Settings::*setting;
    };
    for (const NumberOption& o : {NumberOption{"--exposure", "the FITS exposure time (EXPTIME) in seconds, 0 or more",
                                               &FitsObservation::exposureSeconds, nullptr},
                                  NumberOption{"--focal-length", "the FITS focal length in inches, 0 or more", nullptr,
                                               &Settings::fitsFocalLengthInches},
                                  NumberOption{"--aperture", "the FITS aperture in square inches, 0 or more", nullptr,
                                               &Settings::fitsApertureSquareInches}}) {
        // o is captured by value into both lambdas, so the loop's temporary list may end before
        // the steps run.
        verbs.push_back(fitsValue(o.name, "NUMBER", o.help, [o](const std::string& word) {
            return [o, v = fitsNumber(word)](Program& program) {
                if (o.observation)
                    program.files.fits.*o.observation = v;
                else
                    program.settings.*o.setting = v;
            };
        }));
    }
    verbs.push_back(fitsValue("--ut-offset", "HOURS", "universal time = local time + HOURS (-11 to 11), for quick-save",
                              [](const std::string& word) {
                                  // Checked to -kUtOffsetLimitHours to kUtOffsetLimitHours, then
                                  // narrowed to std::int16_t for the setting.
                                  const auto hours =
                                      std::int16_t(wholeNumber(word, -kUtOffsetLimitHours, kUtOffsetLimitHours));
                                  return [hours](Program& program) { program.settings.utOffsetHours = hours; };
                              }));
}

} // namespace kor::cli
