#pragma once

namespace kor {

// How the simulated rig of --simulator behaves: its mount's tracking and
// guiding, how the sky maps onto the sensors, and where the focuser starts.
// The command line sets them for a run; the simulator reads them when the
// simulated camera is plugged in.
struct SimulatorOptions {
    double guideRateArcsecPerSecond = 7.5; // half the sidereal rate
    double periodicErrorArcsec = 0;        // amplitude of the right-ascension sine
    double periodicPeriodSeconds = 480;
    double driftRaArcsecPerSecond = 0;
    double driftDecArcsecPerSecond = 0;
    double decBacklashArcsec = 0;
    // The sensors turned against the mount's axes, clockwise in the picture
    // (x right, y down): at 0 a move west shifts the stars toward +x, at 90
    // toward +y.
    double cameraAngleDegrees = 0;
    double imageScaleArcsecPerPixel = 1.25; // both sensors; with the guide rate, 6 pixels a second
    double focuserStart = 0;                // the simulated focuser's position at switch-on
    // Seeing, FWHM in arcseconds: the width of the star images and the
    // wander of their centres from one guider frame to the next. 0 keeps the
    // sky's own star width and no wander.
    double seeingArcsec = 0;
    // The mount's east and west inputs wired the other way round.
    bool swapEastWest = false;
    // Minutes after switch-on when clouds hide every star; below 0 never.
    double cloudAtMinutes = -1;
};

} // namespace kor
