// What an observatory asks of a finder chart beyond the picture and its
// overlay: the run, the PI and the target's name; the survey, band,
// wavelength range and epoch of the plate as its file states them; the
// instrument's fields and slits on the sky; acquisition and guide stars
// (marks) with their offsets from the target; the target moved by its
// proper motion to the observing epoch; and the check of an ESO chart that
// every required item is there.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "chart/finder_chart.h"
#include "chart/instrument_fields.h"
#include "chart/space_motion.h"
#include "fits/header_summary.h"

namespace vv {

// A marked star: "RA,DEC[,LABEL]" on the command line or a line of a marks file.
struct ChartMark {
  SkyPosition position;
  std::string label;
};

// "RA,DEC" or "RA,DEC,LABEL": RA and Dec in any form parseSkyPositionText
// reads for the two joined by a blank ("10.70,41.30", "0:42:50.1,+41:17:02,A").
// nullopt otherwise.
std::optional<ChartMark> parseMarkText(const std::string& text);

// The marks of a file, one a line ('#' starts a comment, blank lines
// skipped). error names the file and line of the first bad one ("" when none).
std::vector<ChartMark> readMarksFile(const std::string& path, std::string& error);

struct ObservingRequest {
  std::string runId, pi;
  std::vector<InstrumentField> fields;
  std::vector<ChartMark> marks;
  std::optional<ProperMotion> pm;
  std::optional<double> epoch;  // observing epoch [Julian year]; today when none
};

// What the file says about its plate. Empty texts where it says nothing.
struct PlateFacts {
  std::string surveyCard;       // the SURVEY card
  std::string survey;           // SURVEY card, else the online survey's title
  std::string band;             // EMULSION and FILTER, with the GSSS BANDPASS code
  std::string wavelength;       // WAVELMIN..WAVELMAX [nm]
  std::optional<double> epoch;  // of DATE-OBS (and UT)
  // Without DATE-OBS, the time range of the observations the picture is made
  // of (MJD-BEG..MJD-END, as a HiPS cut-out carries its survey's) [Julian year].
  std::optional<std::pair<double, double>> epochRange;
};

// The facts of the file at path (its own cards, read again) with the header
// summary's date; surveyTitle is the online survey's title ("" for none).
PlateFacts plateFactsOf(const std::string& path, const FitsHeaderSummary& header,
                        const std::string& surveyTitle);

// Where the chart puts things, for the command's report: FITS pixels.
struct FieldPlacement {
  std::string text;                    // "fov 6.8×6.8′ PA 37°"
  std::vector<PixelPosition> corners;  // rectangles and slits
  bool inside = false;                 // the whole outline lies in the picture
};
struct ObservingPlacement {
  SkyPosition plateTarget, observedTarget;
  double plateEpoch = 0, observingEpoch = 0;
  bool moved = false;  // a proper motion was applied
  std::vector<FieldPlacement> fields;
};

// Adds the request's items to content (made by finderChartContent for the
// target at plateTarget): the target marker moved to the observing epoch,
// the plate-epoch position as a small circle, the fields' outlines and the
// marks through the solution in use, and the title lines. The plate epoch is
// the file's DATE-OBS; a proper motion without one is an error ("" when
// fine). targetName heads the chart.
std::string addObservingItems(ChartContent& content, const FitsHeaderSummary& header,
                              bool polynomial, const SkyPosition& plateTarget,
                              const std::string& targetName, const ObservingRequest& request,
                              const PlateFacts& facts, ObservingPlacement* placement);

// The first item an ESO chart requires that this one lacks, as the user
// would name it ("the PI's name (--pi)"); "" when it has them all. A JPEG's
// size is checked when it is written.
std::string missingEsoItem(const ChartContent& content, const ChartOptions& options,
                           const ObservingRequest& request, const PlateFacts& facts,
                           const ObservingPlacement& placement);

}  // namespace vv
