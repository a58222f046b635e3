// The image request formed from the main window's control texts: the folder
// and file rules, the values handed to the library, and the refused texts.
#include "viewer/image_request.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "sky/angle_text.h"
#include "viewer/result_file.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

RequestTexts defaultTexts() {
  RequestTexts t;
  t.ra = "02: 32";
  t.dec = "+89: 16";
  t.width = "20";
  t.height = "20";
  t.subsample = "4";
  t.dataDir = "/data/";
  t.resultFile = "real1.fit";
  return t;
}

// An exact position replaces what the boxes' texts say; the texts are still
// checked.
TEST(ImageRequest, ExactPositionIsTakenAsGiven) {
  RequestTexts texts = defaultTexts();
  texts.exact = true;
  texts.exactRa = 0.6789012345678;
  texts.exactDec = 1.5582;
  const ExtractionRequest request = imageRequestFor(texts, "/view/");
  EXPECT_EQ(request.ra, 0.6789012345678);
  EXPECT_EQ(request.dec, 1.5582);
  texts.ra = "2h:30";
  EXPECT_THROW(imageRequestFor(texts, "/view/"), IllegalTextError);
}

TEST(ImageRequest, FolderAndFileRules) {
  struct Case {
    const char* name;
    const char* supplementText;
    const char* dataText;
    const char* resultText;
    const char* supplementDir;
    const char* dataDir;
    const char* resultFile;
    const char* shownFile;
  } cases[] = {
      {"empty supplement folder", "", "/data/", "real1.fit", "/view//", "/data/", "real1.fit",
       "/view/real1.fit"},
      {"supplement path", " /dss ", "/data", "/tmp/x.fit", "/dss/", "/data/", "/tmp/x.fit",
       "/tmp/x.fit"},
      {"supplement name", "hicomp\t", " /data/ ", " a.fit", "/view//hicomp/", "/data/", "a.fit",
       "/view/ a.fit"},
      {"empty data location", "/s/", "", "b.fit", "/s/", "/view/", "b.fit", "/view/b.fit"},
      {"control characters off both ends", "\x01/s\x1f", "\n/d\r", "\tc.fit\x7f", "/s/", "/d/",
       "c.fit\x7f", "/view/\tc.fit\x7f"},
  };
  for (const Case& c : cases) {
    RequestTexts texts = defaultTexts();
    texts.supplementDir = c.supplementText;
    texts.dataDir = c.dataText;
    texts.resultFile = c.resultText;
    const ExtractionRequest r = imageRequestFor(texts, "/view/");
    EXPECT_EQ(r.supplementDir, c.supplementDir) << c.name;
    EXPECT_EQ(r.dataDir, c.dataDir) << c.name;
    EXPECT_EQ(r.resultFile, c.resultFile) << c.name;
    EXPECT_EQ(shownFitsFile(texts.resultFile, "/view/"), c.shownFile) << c.name;
  }
}

TEST(ImageRequest, CarriesTheValues) {
  struct Case {
    const char* name;
    const char* ra;
    const char* dec;
    const char* width;
    const char* height;
    const char* subsample;
    int sourceIndex;
    bool promptCd;
    double raRad, decRad, widthArcmin, heightArcmin;
    int subsampleValue, source;
  } cases[] = {
      {"colon forms, source N+S, no CD prompt", "02: 32", "+89: 16", "20", " 12.5", "10", 3, false,
       (2 + 32 / 60.0) * kPi / 12, (89 + 16 / 60.0) * kPi / 180, 20, 12.5, 10, 4},
      {"no source chosen, CD prompt", "02: 32", "+89: 16", "20", " 12.5", "10", -1, true,
       (2 + 32 / 60.0) * kPi / 12, (89 + 16 / 60.0) * kPi / 180, 20, 12.5, 10, 0},
      {"decimal hours and degrees", "24.000000", "-90.000000", "5", "8", "1", 0, true, 2 * kPi,
       -kPi / 2, 5, 8, 1, 1},
  };
  for (const Case& c : cases) {
    RequestTexts texts = defaultTexts();
    texts.ra = c.ra;
    texts.dec = c.dec;
    texts.width = c.width;
    texts.height = c.height;
    texts.subsample = c.subsample;
    texts.sourceIndex = c.sourceIndex;
    texts.promptCd = c.promptCd;
    const ExtractionRequest r = imageRequestFor(texts, "/view/");
    EXPECT_NEAR(r.ra, c.raRad, 1e-15) << c.name;
    EXPECT_NEAR(r.dec, c.decRad, 1e-15) << c.name;
    EXPECT_EQ(r.width, c.widthArcmin) << c.name;
    EXPECT_EQ(r.height, c.heightArcmin) << c.name;
    EXPECT_EQ(r.subsample, c.subsampleValue) << c.name;
    EXPECT_EQ(r.source, c.source) << c.name;
    EXPECT_EQ(r.promptForCd, c.promptCd) << c.name;
    EXPECT_EQ(r.ownerWindow, 0u) << c.name << ": the window fills it in";
  }
}

// A refused text throws and names itself; the first refused one in the order
// subsample, ra, dec, width, height is the one named.
TEST(ImageRequest, RefusedTexts) {
  enum class Error { illegalText, integerText };
  struct Case {
    const char* name;
    std::string RequestTexts::*field;
    const char* text;
    Error error;
    const char* message;
  } cases[] = {
      {"width", &RequestTexts::width, "2o", Error::illegalText,
       "2o contains illegal character(s)!"},
      {"right ascension before the colon", &RequestTexts::ra, "2h:30", Error::illegalText,
       "2h contains illegal character(s)!"},
      {"declination after the colon", &RequestTexts::dec, "+89:1x", Error::illegalText,
       "1x contains illegal character(s)!"},
      {"height", &RequestTexts::height, "", Error::illegalText, " contains illegal character(s)!"},
      {"no subsampling chosen", &RequestTexts::subsample, "", Error::integerText,
       "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    RequestTexts texts = defaultTexts();
    texts.*c.field = c.text;
    try {
      (void)imageRequestFor(texts, "/view/");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const IllegalTextError& e) {
      EXPECT_EQ(c.error, Error::illegalText) << c.name;
      EXPECT_STREQ(e.what(), c.message) << c.name;
    } catch (const IntegerTextError& e) {
      EXPECT_EQ(c.error, Error::integerText) << c.name;
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  RequestTexts both = defaultTexts();
  both.width = "x";
  both.ra = "y";
  both.subsample = "z";
  EXPECT_THROW((void)imageRequestFor(both, "/view/"), IntegerTextError);
  both.subsample = "2";
  try {
    (void)imageRequestFor(both, "/view/");
    ADD_FAILURE() << "accepted";
  } catch (const IllegalTextError& e) {
    EXPECT_STREQ(e.what(), "y contains illegal character(s)!");
  }
}

TEST(ImageRequest, LibraryErrorLabel) {
  EXPECT_EQ(libraryErrorText(0), "");
  EXPECT_EQ(libraryErrorText(2), "Error: 2");
  EXPECT_EQ(libraryErrorText(12), "Error: 12");
  EXPECT_EQ(libraryErrorText(-1), "Error: -1");
}

}  // namespace
}  // namespace vv
