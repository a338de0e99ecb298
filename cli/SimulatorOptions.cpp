/*
 * Reads the --sim-... command-line options into SimulatorOptions. A table gives each option its
 * name, value count, range and the one or two members it fills, and takeSimulatorOption walks that
 * table for the word at args[i]. Two cases are handled before the table: the flag --sim-swap-ew,
 * and the one-number form of --sim-drift. Every value goes through number, which throws UsageError
 * naming the option. The help text repeats the table's ranges, so a changed range has to be
 * changed in both places.
 */
#include "cli/SimulatorOptions.h"

#include <charconv>
#include <cmath>

namespace kor::cli {

namespace {

// A decimal number from `min` to `max`; throws UsageError naming the option.
double number(const std::string& option, const std::string& text, double min, double max)
{
    double v = 0;
    // Parses in the general format with no leading whitespace or '+', so "1e3" is read but " 2"
    // and "+2" are not.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole word must be consumed: "3.5x" stops at 'x' and is refused. isfinite refuses "inf"
    // and "nan", which from_chars accepts. Both bounds are inclusive.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < min || v > max) {
        char range[96];
        // For --sim-seeing this gives "0.1 to 60".
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        throw UsageError{option + ": '" + text + "' is not a number from " + range};
    }
    return v;
}

// One table row. `values` is the usage text shown when values are missing, `count` is 1 or 2, one
// min and max serve both values, and `second` is null for one-value options.
struct SimOption {
    const char* name;
    const char* values;
    int count;
    double min, max;
    double SimulatorOptions::*first;
    double SimulatorOptions::*second;
};

// Two names can fill the same member: --sim-angle is another name for --sim-camera-angle, and
// --sim-pe sets the amplitude that --sim-periodic-error also sets. The --sim-drift row is reached
// only for the two-number form.
const SimOption kOptions[] = {
    {"--sim-guide-rate", "ARCSEC_PER_S", 1, 0.1, 3600, &SimulatorOptions::guideRateArcsecPerSecond, nullptr},
    {"--sim-periodic-error", "ARCSEC PERIOD_S", 2, 0, 3600, &SimulatorOptions::periodicErrorArcsec,
     &SimulatorOptions::periodicPeriodSeconds},
    {"--sim-drift", "RA DEC", 2, -100, 100, &SimulatorOptions::driftRaArcsecPerSecond,
     &SimulatorOptions::driftDecArcsecPerSecond},
    {"--sim-backlash", "ARCSEC", 1, 0, 3600, &SimulatorOptions::decBacklashArcsec, nullptr},
    {"--sim-camera-angle", "DEG", 1, -360, 360, &SimulatorOptions::cameraAngleDegrees, nullptr},
    {"--sim-angle", "DEG", 1, -360, 360, &SimulatorOptions::cameraAngleDegrees, nullptr},
    {"--sim-seeing", "ARCSEC", 1, 0.1, 60, &SimulatorOptions::seeingArcsec, nullptr},
    {"--sim-pe", "ARCSEC", 1, 0, 3600, &SimulatorOptions::periodicErrorArcsec, nullptr},
    {"--sim-pe-period", "S", 1, 1, 86400, &SimulatorOptions::periodicPeriodSeconds, nullptr},
    {"--sim-cloud-at", "MINUTES", 1, 0, 100000, &SimulatorOptions::cloudAtMinutes, nullptr},
    {"--sim-image-scale", "ARCSEC_PER_PX", 1, 0.01, 100, &SimulatorOptions::imageScaleArcsecPerPixel, nullptr},
    {"--sim-focus", "POS", 1, -100000, 100000, &SimulatorOptions::focuserStart, nullptr},
};

} // namespace

bool takeSimulatorOption(const Words& args, std::size_t& i, SimulatorOptions& options)
{
    if (args[i] == "--sim-swap-ew") {
        options.swapEastWest = true;
        return true;
    }
    // "--sim-drift ARCSEC_PER_MIN" drifts in declination only; followed by a
    // second number it is "--sim-drift RA DEC" in arcseconds per second.
    if (args[i] == "--sim-drift" && args.size() - i - 1 >= 1) {
        double second = 0;
        const std::string* next = args.size() - i - 1 >= 2 ? &args[i + 2] : nullptr;
        // The second word counts as a number only if from_chars consumes all of it. Otherwise it
        // is left for the caller as a separate word.
        const bool two = next && std::from_chars(next->data(), next->data() + next->size(), second).ptr ==
                                     next->data() + next->size();
        if (!two) {
            options.driftRaArcsecPerSecond = 0;
            // Example: "--sim-drift 30" gives 30 / 60 = 0.5 arcsec per second in declination and
            // no drift in right ascension.
            options.driftDecArcsecPerSecond = number("--sim-drift", args[i + 1], -6000, 6000) / 60.0;
            i += 1;
            return true;
        }
    }
    for (const SimOption& o : kOptions) {
        if (args[i] != o.name)
            continue;
        // A row needing two values fails here when only one word follows the option.
        if (args.size() - i - 1 < std::size_t(o.count))
            throw UsageError{std::string(o.name) + " needs " + o.values};
        options.*o.first = number(o.name, args[i + 1], o.min, o.max);
        if (o.second) {
            // The period of the periodic error must be more than nothing.
            const bool period = o.second == &SimulatorOptions::periodicPeriodSeconds;
            // Example: "--sim-periodic-error 5 480" checks 5 against 0 to 3600 and 480 against 1
            // to 86400, not against the row's shared 0 lower bound.
            options.*o.second = number(o.name, args[i + 2], period ? 1 : o.min, period ? 86400 : o.max);
        }
        // Leaves i on the option's last value, as the header promises.
        i += std::size_t(o.count);
        return true;
    }
    return false;
}

void printSimulatorOptionsHelp(std::FILE* out)
{
    // The ranges here are the ones in kOptions and in the one-number --sim-drift form.
    std::fputs("  The simulated telescope, with --simulator (the mount and the adaptive-optics\n"
               "  unit answer on both camera serial ports; both sensors see the same sky):\n"
               "  --sim-guide-rate ARCSEC_PER_S  the mount's guide rate, 0.1 to 3600 (7.5)\n"
               "  --sim-periodic-error ARCSEC PERIOD_S  periodic error in right ascension:\n"
               "                  amplitude 0 to 3600 (0), period 1 to 86400 s (480)\n"
               "  --sim-pe ARCSEC, --sim-pe-period S  the same two values one at a time\n"
               "  --sim-drift RA DEC  tracking drift, arcsec per second, -100 to 100 (0 0)\n"
               "  --sim-drift ARCSEC_PER_MIN  declination drift alone, arcsec per minute,\n"
               "                  -6000 to 6000\n"
               "  --sim-backlash ARCSEC  declination backlash, 0 to 3600 (0)\n"
               "  --sim-camera-angle DEG, --sim-angle DEG  the sensors turned against the\n"
               "                  mount's axes, clockwise in the picture, -360 to 360 (0)\n"
               "  --sim-swap-ew   the mount's east and west inputs wired the other way round\n"
               "  --sim-seeing ARCSEC  seeing, FWHM 0.1 to 60: the star images' width and\n"
               "                  their wander between guider frames (a tenth of it, each\n"
               "                  axis); without it the stars are 3 pixels wide and still\n"
               "  --sim-cloud-at MINUTES  clouds hide every star from this many minutes after\n"
               "                  the simulated camera is first used\n"
               "  --sim-image-scale ARCSEC_PER_PX  sky on one full-resolution pixel, both\n"
               "                  sensors, 0.01 to 100 (1.25)\n"
               "  --sim-focus POS the simulated focuser's starting position, -100000 to\n"
               "                  100000 (0; star images are sharpest at 0)\n",
               out);
}

} // namespace kor::cli
