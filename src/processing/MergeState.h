#pragma once

namespace kor {

// An image position in whole pixels.
struct MergeMark {
    int x = 0, y = 0;
};

// "Merge two Images together": the marks and choices of the merge window, and
// what the program remembers of the first image once the second was loaded.
// Whether merging is under way (left clicks set marks) is MeasureState::mergeMode.
struct MergeState {
    // The next mark belongs to the first image; cleared when the second is loaded.
    bool markingFirst = true;
    MergeMark firstMark, secondMark;
    bool average = false;     // "Average": the mean of the two, not the saturating sum
    bool centre = false;      // "Centre": marks snap onto the star under the click
    bool superimpose = false; // "Superimpose": no shift, pixel for pixel

    // The first image's geometry and colour flag when it was put aside in
    // WorkImage (and ColourBase) for the second: a partner must match it.
    bool firstBinned = false;
    int firstWidth = 0, firstHeight = 0;
    bool firstColour = false;
};

} // namespace kor
