// The subcommands of veskavue-cli. Each takes the arguments after its name and
// returns the process exit status: 0 success, 1 a failure of the work itself,
// 2 bad usage or an unreadable file (with a one-line message on stderr);
// render and chart take an input they cannot open for failed work (1).
#pragma once

#include <string>

namespace vv::cli {

// "veskavue-cli COMMAND: message" and a line end on stderr; returns 2.
int usageError(const char* command, const std::string& message);

int header(int argc, char** argv);
int xy2sky(int argc, char** argv);
int angle(int argc, char** argv);
int render(int argc, char** argv);
int histogram(int argc, char** argv);
int to8bit(int argc, char** argv);
int extract(int argc, char** argv);
int plates(int argc, char** argv);
int surveys(int argc, char** argv);
int chart(int argc, char** argv);
// chart in the program of its own (veskavue-chart, which links Qt's GUI
// module, so that the other commands start without it): runs it in place of
// this process with the same arguments; returns 1 only when it cannot be run.
int runChartProgram(int argc, char** argv);
int resolve(int argc, char** argv);
int align(int argc, char** argv);
int compare(int argc, char** argv);

// A field of an online survey (see surveys) fetched into out as extract
// --survey fetches it: ra and dec as the R.A. and DEC. boxes take them, width
// and height in arcmin. 0, or the library's status after its message on
// stderr (2 when the library cannot be opened or the field is not valid).
struct SurveyField {
  std::string ra, dec, width, height;
};
int extractSurveyField(const char* command, const SurveyField& field, const std::string& survey,
                       const std::string& out);

}  // namespace vv::cli
