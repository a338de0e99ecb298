/*
 * Adds three command-line verbs that print what the histogram, row-profile and pixel views show
 * for the current workspace. Each plan function checks its words against the full-frame bounds
 * when the command is parsed. It returns a Step that later reads the workspace through the Context
 * and writes to ctx.out, or writes to ctx.err and returns false.
 */
#include "cli/Cli.h"

#include "display/BackgroundLevel.h"
#include "measure/Analysis.h"

namespace kor::cli {

namespace {

// The counts the histogram window draws: the high bytes over the image
// interior, as the window's paint leaves them in Histogram256.
bool printHistogram(Context& ctx)
{
    Workspace& ws = ctx.program.workspace;
    // Histogram256 is filled as a side effect of the background-level pass, so it must run before
    // the counts are read.
    BackgroundLevelByInterior(ws);
    for (int i = 0; i < 256; ++i)
        std::fprintf(ctx.out, "%d %u\n", i, unsigned(ws.Histogram256[std::size_t(i)]));
    return true;
}

Step planRowProfile(const Words& p)
{
    // Checked only against the full frame here. The picture's real height, smaller when the
    // display is binned, is checked when the step runs.
    const int row = int(wholeNumber(p[0], 0, kFullHeight - 1));
    return [row](Context& ctx) {
        const Workspace& ws = ctx.program.workspace;
        const PlotImage image = capturePlotImage(ws);
        const std::vector<ProfileSample> samples = rowProfile(image, profileImageRow(row, ws.BinDisplay));
        if (samples.empty()) {
            // The row count reported is halved while BinDisplay is set, matching the row mapping
            // of profileImageRow.
            std::fprintf(ctx.err, "row-profile: row %d is outside the picture (%d rows)\n", row,
                         ws.BinDisplay ? ws.ImageHeight / 2 : ws.ImageHeight);
            return false;
        }
        for (const ProfileSample& s : samples)
            std::fprintf(ctx.out, "%d %u\n", s.column, unsigned(s.value));
        return true;
    };
}

Step planPixel(const Words& p)
{
    const int x = int(wholeNumber(p[0], 0, kFullWidth - 1));
    const int y = int(wholeNumber(p[1], 0, kFullHeight - 1));
    return [x, y](Context& ctx) {
        const Workspace& ws = ctx.program.workspace;
        // The image may be smaller than the full frame the words were checked against. For
        // example, x = 3000 passes parsing but fails here on an image 2000 pixels wide.
        if (x >= ws.ImageWidth || y >= ws.ImageHeight) {
            std::fprintf(ctx.err, "pixel: %d %d is outside the %d x %d image\n", x, y, ws.ImageWidth, ws.ImageHeight);
            return false;
        }
        const PixelValues v = pixelValues(ws, x, y);
        std::fprintf(ctx.out, "luminance %u red %u green %u blue %u\n", unsigned(v.luminance), unsigned(v.red),
                     unsigned(v.green), unsigned(v.blue));
        return true;
    };
}

} // namespace

void addAnalysisVerbs(VerbTable& verbs)
{
    verbs.push_back(plainVerb("histogram",
                              "print the 256 counts the histogram window draws, one line BIN COUNT each: the high "
                              "bytes of the pixels inside the image's border, each count at most 65535",
                              printHistogram));
    verbs.push_back({"row-profile",
                     {"ROW"},
                     "print the samples the row profile window plots for picture row ROW, one line COLUMN VALUE "
                     "each (every 4th column of a full-resolution image, every 2nd of a binned one, 760 in all); "
                     "while the display is binned (redisplay --bin-display) ROW is image row 2 x ROW",
                     planRowProfile});
    verbs.push_back({"pixel",
                     {"X", "Y"},
                     "print the values at image pixel X Y: the luminance (the image sample) and the red, green "
                     "and blue of a colour image (0 otherwise)",
                     planPixel});
}

} // namespace kor::cli
