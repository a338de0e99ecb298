/*
 * Writes a guiding session's CSV log, one line per guide frame or lost-star event, and keeps
 * running RMS and peak error figures in GuiderState. open creates the log at once, while
 * openOnFirstLine only arms it, so the file is created when frame or lost first calls ready. A
 * failure there is kept for takeError. Every line goes through line, which flushes it and drops
 * all further lines after the first write error.
 */
#include "guiding/GuideLog.h"

#include "guiding/GuiderState.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace kor {

namespace {

// Names run from GUIDE1.CSV to GUIDE99999.CSV, and the first one that does not yet exist is used.
constexpr int kMostLogs = 99999;
constexpr const char* kHeading =
    "time_s,star_x,star_y,err_x_px,err_y_px,ra_px,dec_px,x_drive,x_amount,y_drive,y_amount,unit,event\n";

} // namespace

GuideLog::~GuideLog()
{
    close();
}

bool GuideLog::open(const std::filesystem::path& directory, std::uint32_t startMs, std::string& error)
{
    // Any open log is closed first, so one GuideLog holds at most one file.
    close();
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = directory.string() + ": " + ec.message();
        return false;
    }
    for (int n = 1; n <= kMostLogs; ++n) {
        const std::filesystem::path candidate = directory / ("GUIDE" + std::to_string(n) + ".CSV");
        // "x": created here or not at all, so another run's log is never reused.
        m_file = std::fopen(candidate.c_str(), "wx");
        if (m_file) {
            m_path = candidate;
            break;
        }
        // Only an existing name moves on to the next number; any other failure ends the search
        // with that error.
        if (errno != EEXIST) {
            error = candidate.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!m_file) {
        error = directory.string() + ": no free guide log name";
        return false;
    }
    m_startMs = startMs;
    m_failed = false;
    line(kHeading);
    // The heading is the first write, so a failure here closes the file and reports errno from it.
    if (m_failed) {
        error = m_path.string() + ": " + std::strerror(errno);
        close();
        return false;
    }
    return true;
}

void GuideLog::openOnFirstLine(const std::filesystem::path& directory, std::uint32_t startMs)
{
    close();
    m_directory = directory;
    m_startMs = startMs;
    m_pending = true;
}

bool GuideLog::ready()
{
    if (m_pending) {
        // Cleared before opening, so a failed open is tried once rather than on every later frame.
        m_pending = false;
        const std::uint32_t start = m_startMs;
        open(m_directory, start, m_error);
    }
    return m_file != nullptr;
}

std::string GuideLog::takeError()
{
    return std::exchange(m_error, std::string());
}

void GuideLog::line(const char* text)
{
    if (!m_file || m_failed)
        return;
    // Each line is flushed, so the file holds every line accepted so far.
    if (std::fputs(text, m_file) < 0 || std::fflush(m_file) != 0)
        m_failed = true;
}

void GuideLog::frame(std::uint32_t nowMs, const GuideLogFrame& f)
{
    if (!ready())
        return;
    const auto letter = [](char c) { return c ? std::string(1, c) : std::string(); };
    const auto amount = [](char c, int v) { return c ? std::to_string(v) : std::string(); };
    char text[256];
    // Elapsed time uses unsigned subtraction, so it stays right across a wrap of the millisecond
    // counter: start 4294967000 and now 1000 give 1296 ms, or 1.296 s. Errors go from milli-pixels
    // to pixels, and the drive and amount columns stay empty when no drive letter is set.
    std::snprintf(text, sizeof text, "%.3f,%.1f,%.1f,%.3f,%.3f,%.3f,%.3f,%s,%s,%s,%s,%s,%s\n",
                  std::uint32_t(nowMs - m_startMs) / 1000.0, f.x, f.y, f.errX / 1000.0, f.errY / 1000.0, f.ra, f.dec,
                  letter(f.xDrive).c_str(), amount(f.xDrive, f.xAmount).c_str(), letter(f.yDrive).c_str(),
                  amount(f.yDrive, f.yAmount).c_str(), f.aoSteps ? "steps" : "ms", f.skipped ? "skipped" : "");
    line(text);
}

void GuideLog::lost(std::uint32_t nowMs)
{
    if (!ready())
        return;
    char text[64];
    // Twelve commas leave eleven empty columns between the time and "lost", matching the 13-column
    // heading.
    std::snprintf(text, sizeof text, "%.3f,,,,,,,,,,,,lost\n", std::uint32_t(nowMs - m_startMs) / 1000.0);
    line(text);
}

void GuideLog::close()
{
    if (m_file)
        std::fclose(m_file);
    // Nulled so a later close or the destructor does not close the file twice.
    m_file = nullptr;
}

GuideFigures guideFigures(const GuiderState& g)
{
    GuideFigures f;
    f.frames = g.framesGuided;
    f.lost = g.lostEvents;
    f.peak = g.peakErr;
    // With no frames the RMS fields keep their defaults instead of dividing by zero; 4 frames with
    // sumSqErrX 16 give ra = 2.
    if (g.framesGuided > 0) {
        f.ra = std::sqrt(g.sumSqErrX / g.framesGuided);
        f.dec = std::sqrt(g.sumSqErrY / g.framesGuided);
        f.total = std::sqrt((g.sumSqErrX + g.sumSqErrY) / g.framesGuided);
    }
    return f;
}

void resetGuideFigures(GuiderState& g)
{
    g.framesGuided = 0;
    g.sumSqErrX = g.sumSqErrY = 0;
    g.peakErr = 0;
    g.lostEvents = 0;
}

void addGuideFigures(GuiderState& g, double ra, double dec)
{
    ++g.framesGuided;
    g.sumSqErrX += ra * ra;
    g.sumSqErrY += dec * dec;
    // The peak is the combined RA and Dec distance, not either axis alone.
    g.peakErr = std::max(g.peakErr, std::hypot(ra, dec));
}

} // namespace kor
