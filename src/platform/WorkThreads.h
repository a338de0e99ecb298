#pragma once

namespace kor {

// How many threads our own parallel loops may use: the cores the machine
// reports, at most eight, and at most the limit given to limitWorkThreads (0,
// the default, means no limit). The benchmarks set 1 to compare
// single-threaded work on equal terms.
unsigned workThreads();
void limitWorkThreads(unsigned limit);

} // namespace kor
