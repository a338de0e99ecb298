#pragma once

namespace kor {

class Program;

enum class TrainingResult {
    Trained,  // the values are stored and the settings saved
    NotStarted, // no guide star selected, or no drive method: nothing happened
    Failed,   // the star was lost at a stage (the centroid's message was shown); nothing stored
};

// Guider camera and mount: rate vectors, angle, backlash.
TrainingResult TrainGuiderMount(Program& program);
// Guider camera and the AO unit: steps per pixel.
TrainingResult TrainGuiderAo(Program& program);
// Main camera on a 128 x 128 focus frame ("Train Auto-Guiding").
TrainingResult TrainMainGuiding(Program& program);

} // namespace kor
