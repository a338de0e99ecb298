#pragma once

#include <cstdint>

namespace kor {

class Program;

enum class CorrectionResult { Corrected, Lost };

// One main-camera frame: centroid against the reference, pulses to the mount.
void CorrectMainCamera(Program& program);
// One guider frame: to the mount ('T') or to the AO unit ('A'), as the drive choice says.
CorrectionResult CorrectGuiderToMount(Program& program);
CorrectionResult CorrectGuiderToAo(Program& program);
CorrectionResult CorrectGuider(Program& program);

// Start of guider guiding: the checks (messages 55 and 53), the reference, the
// stabilising corrections. False when guiding cannot start.
bool GuideSetup(Program& program);
// One guider frame and its correction; false when the star was lost.
bool GuideCycle(Program& program);
// "Start AutoGuiding": guider guiding until "Stop Guiding" or a lost star.
void RunGuiderGuiding(Program& program);
// "Start Auto-Guiding": main-camera guiding on a focus frame until a key or click.
void RunMainGuiding(Program& program);

// The same two runs ending by themselves after `forMs` of guiding (the
// command line's guide --minutes), unless stopped or lost before.
void RunGuiderGuiding(Program& program, std::uint32_t forMs);
void RunMainGuiding(Program& program, std::uint32_t forMs);

// An autoguided exposure ("Autoguide Photo"): the guiding window and
// GuideSetup before the exposure (false: guiding could not start, the frame is
// not taken), one GuideCycle in each wait of the exposure (true: the star was
// lost, end the exposure early and keep the frame), and at the end the AO
// unit walked back to centre when it did the guiding, and the window closed.
bool StartGuidedExposure(Program& program);
bool GuidedExposureStep(Program& program);
void EndGuidedExposure(Program& program);

} // namespace kor
