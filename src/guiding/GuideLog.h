#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kor {

class Program;
struct GuiderState;

// The guide log: each guiding run writes a plain CSV file in the auto-save
// directory, GUIDE<n>.CSV with the first number not yet taken, so an earlier
// run's log is never overwritten. One line per guide frame:
//
//   time_s,star_x,star_y,err_x_px,err_y_px,ra_px,dec_px,x_drive,x_amount,y_drive,y_amount,unit,event
//
// time_s counts from the start of the run on the program's clock; star_x/y
// is the centroid with its tenths; err_x/y_px the error of the frame (reference
// minus position, pixels); ra/dec_px the same error along the trained axes
// (x and y when there are none); x/y_drive the direction letter of the
// pulse or AO move sent on each axis (empty when none) and x/y_amount its
// length; unit is "ms" for pulses and "steps" for AO moves; event is empty,
// "skipped" (an error beyond the limit), or "lost" (the star was lost; the
// position fields are then empty). Each line is flushed as it is written, so a
// run that ends at any point leaves every line before it.

struct GuideLogFrame {
    double x = 0, y = 0;    // centroid, pixels
    int errX = 0, errY = 0; // milli-pixels
    double ra = 0, dec = 0; // pixels along the guiding axes
    char xDrive = 0, yDrive = 0;
    int xAmount = 0, yAmount = 0;
    bool aoSteps = false;
    bool skipped = false;
};

class GuideLog {
public:
    GuideLog() = default;
    ~GuideLog();
    GuideLog(const GuideLog&) = delete;
    GuideLog& operator=(const GuideLog&) = delete;

    // Creates the next free GUIDE<n>.CSV in `directory` (made if missing)
    // and writes its heading. False (and `error` says why) when it cannot.
    bool open(const std::filesystem::path& directory, std::uint32_t startMs, std::string& error);
    // The same, left until the first line is written, so that a run that
    // never guides leaves no file. A failure then is kept for takeError().
    void openOnFirstLine(const std::filesystem::path& directory, std::uint32_t startMs);
    // Why the file could not be created, once; empty otherwise.
    std::string takeError();
    bool isOpen() const { return m_file != nullptr; }
    const std::filesystem::path& path() const { return m_path; }

    void frame(std::uint32_t nowMs, const GuideLogFrame& f);
    void lost(std::uint32_t nowMs);
    void close();

private:
    void line(const char* text);

    bool ready();

    std::FILE* m_file = nullptr;
    std::filesystem::path m_directory;
    bool m_pending = false;
    std::string m_error;
    std::filesystem::path m_path;
    std::uint32_t m_startMs = 0;
    bool m_failed = false;
};

// The running figures of a guiding run, pixels.
struct GuideFigures {
    double ra = 0, dec = 0, total = 0, peak = 0;
    int frames = 0, lost = 0;
};
GuideFigures guideFigures(const GuiderState& guider);
// Clears the running figures for a new run.
void resetGuideFigures(GuiderState& guider);
// Adds one frame's error, along the guiding axes, in pixels.
void addGuideFigures(GuiderState& guider, double ra, double dec);

} // namespace kor
