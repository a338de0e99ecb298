/*
 * Finds, applies, saves and loads a list of hot pixel positions. The workspace's HotPixelList
 * holds them as 4-byte image indices (y × width + x), and program.files.hotPixels keeps the count,
 * threshold, name and loaded flag. FindHotPixels or LoadHotPixelMap fill the list and set the
 * flag. ApplyHotPixelMap refuses to run until that flag is set. The map file is the magic text,
 * the count and the indices.
 */
#include "files/HotPixelMap.h"

#include "files/FileInput.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "platform/SafeFile.h"
#include "program/Program.h"

#include <cstring>
#include <vector>

namespace kor {

static_assert(kHotPixelListBytes == std::size_t(kHotPixelListEntries) * 4, "list holds 100,000 indices");

namespace {

constexpr int kEdgeMargin = 5;
constexpr int kLabelBandMargin = 15;

} // namespace

std::int32_t hotPixelEntry(const Workspace& ws, int i)
{
    std::int32_t index;
    // The bytes are copied, so an entry needs no int32 alignment within the list.
    std::memcpy(&index, ws.HotPixelList.data() + std::size_t(i) * 4, 4);
    return index;
}

void setHotPixelEntry(Workspace& ws, int i, std::int32_t index)
{
    std::memcpy(ws.HotPixelList.data() + std::size_t(i) * 4, &index, 4);
}

HotPixelSearch FindHotPixels(Program& program, int threshold)
{
    Workspace& ws = program.workspace;
    HotPixelMapState& map = program.files.hotPixels;
    map.threshold = threshold;
    map.count = 0;
    // Pixels within 5 of an edge are never taken, or within 15 at the top when there is a label
    // band. For a width of 100, the columns run from 5 to 94.
    const int firstRow = ws.hasLabelBand() ? kLabelBandMargin : kEdgeMargin;
    const int lastRow = ws.ImageHeight - kEdgeMargin;
    const int lastColumn = ws.ImageWidth - kEdgeMargin - 1;
    for (int y = firstRow; y <= lastRow; ++y) {
        const std::uint16_t* row = ws.CurrentImage.data() + std::size_t(y) * ws.ImageWidth;
        for (int x = kEdgeMargin; x <= lastColumn; ++x) {
            if (row[x] < threshold)
                continue;
            setHotPixelEntry(ws, map.count++, y * ws.ImageWidth + x);
            // When there are too many, the search stops with the count past the limit and leaves
            // the loaded flag as it was.
            if (map.count > kHotPixelSearchLimit) {
                ShowMessage(program.messages, kMsgOwnText,
                            "Too many hot pixels found - ensure you have a darkframe loaded.");
                return HotPixelSearch::TooMany;
            }
        }
    }
    map.loaded = true;
    return HotPixelSearch::Found;
}

void ApplyHotPixelMap(Program& program)
{
    Workspace& ws = program.workspace;
    const HotPixelMapState& map = program.files.hotPixels;
    if (!map.loaded) {
        ShowMessage(program.messages, kMsgOwnText, "Sorry, you haven't loaded a hot pixel map");
        return;
    }
    // The undo copy is taken before any pixel changes.
    ws.SaveUndo();
    // Applying the map writes no history line, so its undo must not take one away.
    ws.UndoKeepsHistory();
    std::uint16_t* image = ws.CurrentImage.data();
    const std::int64_t width = ws.ImageWidth;
    const std::int64_t count = std::int64_t(ws.PixelCount);
    for (int k = 0; k < map.count; ++k) {
        const std::int64_t i = hotPixelEntry(ws, k);
        // Entries whose row above or below lies outside the image are skipped. The 64-bit
        // arithmetic keeps i − width signed.
        if (i - width < 0 || i + width >= count)
            continue;
        // The 32-bit sum holds four 16-bit values, and the shift floors their mean: neighbours
        // 100, 101, 102 and 103 give 406 >> 2 = 101.
        const std::uint32_t sum = std::uint32_t(image[i + 1]) + image[i - 1] + image[i + width] + image[i - width];
        image[i] = std::uint16_t(sum >> 2);
    }
    program.Redisplay();
}

std::filesystem::path hotPixelMapPath(const Program& program)
{
    return autosaveDirectory(program) / (program.files.hotPixels.name + ".HPM");
}

bool SaveHotPixelMap(Program& program)
{
    const Workspace& ws = program.workspace;
    const HotPixelMapState& map = program.files.hotPixels;
    std::error_code ec;
    // The error code only keeps a failure from throwing, and the save goes on either way.
    if (std::filesystem::exists(program.paths.hotPixelTestMap(), ec))
        std::filesystem::remove(program.paths.hotPixelTestList(), ec);

    SafeFileWriter out(hotPixelMapPath(program));
    if (!out.isOpen()) {
        ShowMessage(program.messages, kMsgOwnText, "Failed to create Hot Pixel Map file");
        return false;
    }
    const std::int32_t count = map.count;
    // The count goes out as the 4 bytes of an int32, followed by count × 4 bytes of indices. A
    // failed write or commit gives a single message.
    if (!out.write(kHotPixelMapMagic, kHotPixelMapMagicLength) || !out.write(&count, 4) ||
        !out.write(ws.HotPixelList.data(), std::size_t(map.count) * 4) || !out.commit()) {
        ShowMessage(program.messages, kMsgOwnText, "Hot Pixel Map file write failed");
        return false;
    }
    program.Redisplay();
    return true;
}

bool LoadHotPixelMap(Program& program, FileInput& in)
{
    char magic[kHotPixelMapMagicLength];
    std::int32_t count = 0;
    // A file is refused unless its magic matches, its count is from 0 to kHotPixelListEntries, and
    // the indices fit in what follows the header.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kHotPixelMapMagic, sizeof magic) != 0 ||
        !in.read(&count, 4) || count < 0 || count > kHotPixelListEntries ||
        std::size_t(count) * 4 > in.length() - kHotPixelMapHeaderBytes) {
        ShowMessage(program.messages, kMsgNotValidKorOrFits);
        return false;
    }
    // The indices go into a temporary first, so a short read leaves the current list, count and
    // flag as they were.
    std::vector<std::uint8_t> entries(std::size_t(count) * 4);
    if (!in.read(entries.data(), entries.size())) {
        ShowMessage(program.messages, kMsgNotValidKorOrFits);
        return false;
    }
    // A count of 0 copies nothing, yet the empty map is still marked loaded.
    if (!entries.empty())
        std::memcpy(program.workspace.HotPixelList.data(), entries.data(), entries.size());
    program.files.hotPixels.count = count;
    program.files.hotPixels.loaded = true;
    ShowMessage(program.messages, kMsgOwnText, "Hot Pixel Map Loaded");
    return true;
}

MapNameChange ChangeHotPixelMapName(Program& program, const std::string& text)
{
    std::string& name = program.files.hotPixels.name;
    // The text is cut to the name length before it is compared, so a longer text that begins with
    // the current name gives Unchanged.
    const std::string wanted = text.substr(0, kHotPixelMapNameLength);
    if (wanted == name)
        return MapNameChange::Unchanged;
    if (wanted.find_first_of("*/:?\\") != std::string::npos) {
        // The catalogue's box for this case has no text; say what is wrong.
        ShowMessage(program.messages, kMsgOwnText,
                    "A hot pixel map name cannot contain * / : ? or \\: the name is left as it was");
        return MapNameChange::Refused;
    }
    name = wanted.empty() ? kDefaultHotPixelMapName : wanted;
    return MapNameChange::Changed;
}

} // namespace kor
