/*
 * Registers the merge verb, which combines the current image with one loaded from a file.
 * planMerge parses the file name, the two marks and the mode flags, and rejects conflicting flags.
 * It also rejects the absence of marks when --superimpose is not given. runMerge then follows the
 * order of the interactive merge. It opens the merge and sets the mode, places the first mark on
 * the current image, loads the partner and places the second mark on it, then merges. A failure at
 * any stage cancels the merge.
 */
#include "cli/Cli.h"

#include "measure/Centroid.h"
#include "processing/Merge.h"

#include <optional>

namespace kor::cli {

namespace {

struct MergeRequest {
    std::string file;
    // Optional because --superimpose needs no marks; both are required otherwise.
    std::optional<MergeMark> first, second;
    bool average = false, centre = false, superimpose = false;
};

MergeMark markOf(const Words& words, std::size_t at)
{
    // Marks are full-resolution pixel coordinates.
    return {int(wholeNumber(words[at], 0, kFullWidth - 1)), int(wholeNumber(words[at + 1], 0, kFullHeight - 1))};
}

// A mark as a click on the picture would set it: the border test, then the mark.
bool placeMark(Context& ctx, MergeMark mark)
{
    // A mark AcceptClick refuses is not placed and fails the merge.
    if (!AcceptClick(ctx.program, mark.x, mark.y))
        return false;
    markMerge(ctx.program, mark.x, mark.y, false);
    return true;
}

bool runMerge(Context& ctx, const MergeRequest& request)
{
    Program& program = ctx.program;
    if (!openMerge(program))
        return false;
    MergeState& merge = program.merge;
    merge.average = request.average;
    setMergeCentre(merge, request.centre);
    setMergeSuperimpose(merge, request.superimpose);
    // Each stage runs only if all earlier ones succeeded. The first mark must come before the
    // partner is loaded and the second after, as each mark belongs to the image current at that
    // moment.
    bool ok = !request.first || placeMark(ctx, *request.first);
    ok = ok && loadMergePartner(program, request.file) == PartnerResult::Loaded;
    ok = ok && (!request.second || placeMark(ctx, *request.second));
    ok = ok && mergeImages(program) == MergeResult::Merged;
    // Cancelled on any failure, whatever stage it occurred at.
    if (!ok)
        cancelMerge(program);
    return ok;
}

Step planMerge(const Words& words)
{
    MergeRequest request;
    request.file = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--first")
            request.first = markOf(words, i + 1), i += 2;
        else if (option == "--second")
            request.second = markOf(words, i + 1), i += 2;
        else if (option == "--average")
            request.average = true;
        else if (option == "--centre")
            request.centre = true;
        else if (option == "--superimpose")
            request.superimpose = true;
    }
    if (request.centre && request.superimpose)
        throw UsageError{"--centre and --superimpose exclude each other"};
    // Marks given together with --superimpose are still placed.
    if (!request.superimpose && (!request.first || !request.second))
        throw UsageError{"needs --first X Y and --second X Y (or --superimpose)"};
    return [request](Context& ctx) { return runMerge(ctx, request); };
}

} // namespace

void addMergeVerbs(VerbTable& verbs)
{
    verbs.push_back(
        {"merge",
         {"FILE"},
         "combine the current image with the image in FILE (of the same size and kind), shifted so "
         "that the point at --first X Y in the current image and the point at --second X Y in FILE "
         "coincide: the sum (at most 65535), or the mean with --average; colour planes are always "
         "averaged. --centre moves each mark onto the star under it first; --superimpose combines "
         "pixel for pixel and needs no marks. Marks keep the guide-star box half-size from the border",
         planMerge,
         {{"--first", {"X", "Y"}}, {"--second", {"X", "Y"}}, {"--average"}, {"--centre"}, {"--superimpose"}}});
}

} // namespace kor::cli
