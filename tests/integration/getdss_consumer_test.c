/* A consumer of getdss.h compiled as C: the header is plain C and the entry
 * points answer a C caller. */
#include <stdio.h>
#include <string.h>

#include "getdss.h"

static int failures = 0;

static void expect(int got, int want, const char* what) {
  if (got != want) {
    fprintf(stderr, "%s: got %d, want %d\n", what, got, want);
    ++failures;
  }
}

int main(void) {
  ImageRequest r;
  GetdssPlate plate;
  int32_t count = -1;
  memset(&r, 0, sizeof r);
  r.supplementDir = "";
  r.dataDir = "/nonexistent/getdss/survey/";
  r.resultFile = "/nonexistent/getdss/out.fits";
  r.subsample = 1;
  r.width = 10;
  r.height = 10;
  r.ra = 1.0;
  r.dec = 0.5;
  expect(GetdssVersion(), GETDSS_VERSION, "GetdssVersion");
  expect(GETDSS_VERSION,
         GETDSS_VERSION_MAJOR * 10000 + GETDSS_VERSION_MINOR * 100 + GETDSS_VERSION_PATCH,
         "GETDSS_VERSION");
  expect(ImageExtract(NULL), GETDSS_BAD_REQUEST, "ImageExtract(NULL)");
  expect(ImageExtract(&r), GETDSS_DATA_LOCATION, "ImageExtract, no data location");
  expect(ImageExtractFromPlate(&r, "p.fits"), GETDSS_DATA_LOCATION, "ImageExtractFromPlate");
  expect(GetPlateList(&r, &plate, 1, &count), GETDSS_DATA_LOCATION, "GetPlateList");
  expect(count, 0, "GetPlateList count");
  r.subsample = 3;
  expect(ImageExtract(&r), GETDSS_BAD_REQUEST, "subsample 3");
  expect((int)sizeof plate.name, GETDSS_NAME_SIZE, "name size");
  {
    /* The reported calls write their text; a request refused before any
     * network gives its words there too. */
    char text[64];
    GetdssSurveyReport report;
    memset(&report, 0, sizeof report);
    memset(text, 'x', sizeof text);
    report.text = text;
    report.textSize = (int32_t)sizeof text;
    expect(ImageExtractFromSurveyReported(NULL, "poss1_red", NULL, &report), GETDSS_BAD_REQUEST,
           "ImageExtractFromSurveyReported(NULL)");
    expect(strcmp(text, "bad request"), 0, "the report's text");
    expect(ResolveObjectNameReported("", NULL, NULL, NULL, NULL), GETDSS_BAD_REQUEST,
           "ResolveObjectNameReported without a report");
  }
  return failures == 0 ? 0 : 1;
}
