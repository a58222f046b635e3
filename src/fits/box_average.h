// A picture shrunk for showing: each pixel of the smaller picture is the mean
// of the picture pixels it covers (a box filter), so that a zoomed-out view
// keeps the light of faint stars instead of dropping rows and columns.
#pragma once

#include "fits/raster.h"

namespace vv {

// The source columns (or rows) that target pixel i of a target `target`
// pixels wide covers, of a source `source` pixels wide (target <= source):
// first = floor(i x source / target), end = floor((i + 1) x source / target),
// never empty; the spans of all targets tile the source exactly once.
struct BoxSpan {
  int first = 0, end = 0;
};
BoxSpan boxSpanOf(int i, int target, int source);

// source shrunk to width x height (each at most the source's own and at
// least 1), grey or colour as source: every target pixel the mean of its box
// of source pixels (boxSpanOf along each axis), per colour component, halves
// rounded up. A size equal to the source's copies that axis. Blocks of rows
// run on rowThreadsFor(source bytes) threads (parallel_rows.h); the result is
// the same on any number. An empty source or size gives an empty raster.
// Throws std::bad_alloc as Raster does.
Raster boxAveraged(const Raster& source, int width, int height);

}  // namespace vv
