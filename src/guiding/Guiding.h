#pragma once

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

} // namespace kor
