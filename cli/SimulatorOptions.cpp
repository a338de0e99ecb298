#include "cli/SimulatorOptions.h"

#include <charconv>
#include <cmath>

namespace kor::cli {

namespace {

// A decimal number from `min` to `max`; throws UsageError naming the option.
double number(const std::string& option, const std::string& text, double min, double max)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < min || v > max) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        throw UsageError{option + ": '" + text + "' is not a number from " + range};
    }
    return v;
}

struct SimOption {
    const char* name;
    const char* values;
    int count;
    double min, max;
    double SimulatorOptions::*first;
    double SimulatorOptions::*second;
};

const SimOption kOptions[] = {
    {"--sim-guide-rate", "ARCSEC_PER_S", 1, 0.1, 3600, &SimulatorOptions::guideRateArcsecPerSecond, nullptr},
    {"--sim-periodic-error", "ARCSEC PERIOD_S", 2, 0, 3600, &SimulatorOptions::periodicErrorArcsec,
     &SimulatorOptions::periodicPeriodSeconds},
    {"--sim-drift", "RA DEC", 2, -100, 100, &SimulatorOptions::driftRaArcsecPerSecond,
     &SimulatorOptions::driftDecArcsecPerSecond},
    {"--sim-backlash", "ARCSEC", 1, 0, 3600, &SimulatorOptions::decBacklashArcsec, nullptr},
    {"--sim-camera-angle", "DEG", 1, -360, 360, &SimulatorOptions::cameraAngleDegrees, nullptr},
    {"--sim-image-scale", "ARCSEC_PER_PX", 1, 0.01, 100, &SimulatorOptions::imageScaleArcsecPerPixel, nullptr},
    {"--sim-focus", "POS", 1, -100000, 100000, &SimulatorOptions::focuserStart, nullptr},
};

} // namespace

bool takeSimulatorOption(const Words& args, std::size_t& i, SimulatorOptions& options)
{
    for (const SimOption& o : kOptions) {
        if (args[i] != o.name)
            continue;
        if (args.size() - i - 1 < std::size_t(o.count))
            throw UsageError{std::string(o.name) + " needs " + o.values};
        options.*o.first = number(o.name, args[i + 1], o.min, o.max);
        if (o.second) {
            // The period of the periodic error must be more than nothing.
            const bool period = o.second == &SimulatorOptions::periodicPeriodSeconds;
            options.*o.second = number(o.name, args[i + 2], period ? 1 : o.min, period ? 86400 : o.max);
        }
        i += std::size_t(o.count);
        return true;
    }
    return false;
}

void printSimulatorOptionsHelp(std::FILE* out)
{
    std::fputs("  The simulated telescope, with --simulator (the mount and the adaptive-optics\n"
               "  unit answer on both camera serial ports; both sensors see the same sky):\n"
               "  --sim-guide-rate ARCSEC_PER_S  the mount's guide rate, 0.1 to 3600 (7.5)\n"
               "  --sim-periodic-error ARCSEC PERIOD_S  periodic error in right ascension:\n"
               "                  amplitude 0 to 3600 (0), period 1 to 86400 s (480)\n"
               "  --sim-drift RA DEC  tracking drift, arcsec per second, -100 to 100 (0 0)\n"
               "  --sim-backlash ARCSEC  declination backlash, 0 to 3600 (0)\n"
               "  --sim-camera-angle DEG  the sensors turned against the mount's axes,\n"
               "                  clockwise in the picture, -360 to 360 (0)\n"
               "  --sim-image-scale ARCSEC_PER_PX  sky on one full-resolution pixel, both\n"
               "                  sensors, 0.01 to 100 (1.25)\n"
               "  --sim-focus POS the simulated focuser's starting position, -100000 to\n"
               "                  100000 (0; star images are sharpest at 0)\n",
               out);
}

} // namespace kor::cli
