// DS9 region files: the forms of positions and sizes, properties, the lines
// kept, and the faults named. The round trip through astropy-regions is the
// region_files integration test.
#include "viewer/region_file.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/comma_locale.h"

namespace vv {
namespace {

Region only(const RegionFile& f) {
  EXPECT_EQ(f.entries.size(), 1u);
  return f.entries.empty() ? Region{} : f.entries.front().region;
}

TEST(RegionFile, PositionsAndSizes) {
  struct Case {
    const char* name;
    const char* text;
    double x, y, size;  // [deg] or [pixel]
  } cases[] = {
      {"degrees", "fk5; circle(10.5,-20.25,0.5)", 10.5, -20.25, 0.5},
      {"hours with colons", "fk5; circle(1:30:00,-0:30:00,3\")", 22.5, -0.5, 3.0 / 3600},
      {"letters", "icrs; circle(23h30m00s,+41d30m00s,1.5')", 352.5, 41.5, 0.025},
      {"galactic colons are degrees", "galactic; circle(120:30:00,-1:30:00,1d)", 120.5, -1.5, 1},
      {"radians", "fk5; circle(0,0,0.01r)", 0, 0, 0.01 * 180 / M_PI},
      {"image pixels", "image; circle(100.5 200 5)", 100.5, 200, 5},
      {"no frame: image", "circle(1,2,3)", 1, 2, 3},
      {"blanks and CR LF", "  fk5 \r\n circle( 1 , 2 , 3\" )  \r\n", 1, 2, 3.0 / 3600},
  };
  for (const Case& c : cases) {
    const Region r = only(parseDs9Regions(c.text));
    ASSERT_EQ(r.points.size(), 1u) << c.name;
    EXPECT_NEAR(r.points[0][0], c.x, 1e-12) << c.name;
    EXPECT_NEAR(r.points[0][1], c.y, 1e-12) << c.name;
    ASSERT_EQ(r.sizes.size(), 1u) << c.name;
    EXPECT_NEAR(r.sizes[0], c.size, 1e-15) << c.name;
  }
}

TEST(RegionFile, PropertiesAndText) {
  const RegionFile f = parseDs9Regions(
      "global color=cyan width=3 font=\"helvetica 10 normal\"\n"
      "fk5;point(1,2) # point=x 7 tag={a b} tag={c} dash=1\n"
      "circle(1,2,3) # color=red text={x;y # z}; box(1,2,3,4)\n"
      "# text(5,6) text={in a comment}\n"
      "circle point(3,4)\n");
  ASSERT_EQ(f.entries.size(), 5u);
  const Region& p = f.entries[0].region;
  EXPECT_EQ(p.shape, RegionShape::point);
  EXPECT_EQ(p.symbol, "x");
  EXPECT_EQ(p.symbolSize, 7);
  EXPECT_EQ(p.tags, (std::vector<std::string>{"a b", "c"}));
  ASSERT_EQ(p.otherProperties.size(), 1u);
  EXPECT_EQ(p.otherProperties[0].key, "dash");
  EXPECT_EQ(f.colorOf(p), "cyan");
  EXPECT_EQ(f.widthOf(p), 3);
  // A ";" and "#" inside braces stay in the text; a ";" after the comment
  // starts the next region.
  EXPECT_EQ(f.entries[1].region.text, "x;y # z");
  EXPECT_EQ(f.colorOf(f.entries[1].region), "red");
  EXPECT_EQ(f.entries[2].region.shape, RegionShape::box);
  EXPECT_EQ(f.entries[3].region.shape, RegionShape::text);
  EXPECT_EQ(f.entries[3].region.text, "in a comment");
  EXPECT_EQ(f.entries[4].region.symbol, "circle");
  EXPECT_EQ(f.entries[4].region.frame, RegionFrame::fk5);

  const std::string again = ds9RegionsText(f);
  EXPECT_EQ(again,
            "# Region file format: DS9 version 4.1\n"
            "global color=cyan width=3 font=\"helvetica 10 normal\"\n"
            "fk5\n"
            "point(1,2) # point=x 7 tag={a b} tag={c} dash=1\n"
            "circle(1,2,10800\") # text={x;y # z} color=red\n"
            "box(1,2,10800\",14400\",0)\n"
            "text(5,6) # text={in a comment}\n"
            "point(3,4) # point=circle\n");
  const RegionFile back = parseDs9Regions(again);
  EXPECT_EQ(back.entries.size(), 6u);  // the format comment first
  ASSERT_EQ(back.entries[2].region.sizes.size(), 1u);
  EXPECT_NEAR(back.entries[2].region.sizes[0], 3, 1e-15);
}

TEST(RegionFile, CommentsKeptInPlace) {
  const char* text =
      "# Region file format: DS9 version 4.1\n"
      "# first\n"
      "image\n"
      "circle(1,2,3)\n"
      "# between\n"
      "fk5\n"
      "-box(1,2,3,4,5) # width=2\n";
  EXPECT_EQ(ds9RegionsText(parseDs9Regions(text)),
            "# Region file format: DS9 version 4.1\n"
            "# first\n"
            "image\n"
            "circle(1,2,3)\n"
            "# between\n"
            "fk5\n"
            "-box(1,2,10800\",14400\",5) # width=2\n");
}

// A word standing alone after a one-word property stays its own, so what is
// written reads back the same (found by fuzzing: "width=2 source" read back
// as the width "2 source").
TEST(RegionFile, LoneWordsStayApart) {
  const RegionFile f = parseDs9Regions("image; point(1,2) # width=2 source point=x 7 9 line=0 1 2");
  const Region& r = f.entries[0].region;
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.symbol, "x");
  EXPECT_EQ(r.symbolSize, 7);
  const std::string text = ds9RegionsText(f);
  EXPECT_EQ(text,
            "# Region file format: DS9 version 4.1\nimage\npoint(1,2) # point=x 7 width=2 source 9 "
            "line=0 1 2\n");
  EXPECT_EQ(ds9RegionsText(parseDs9Regions(text)), text);
}

TEST(RegionFile, FaultsNamed) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"circle(1,2,3)\nannulus(1,2,3,4)", "line 2: unknown shape \"annulus\""},
      {"physical\ncircle(1,2,3)", "line 1: coordinates \"physical\" are not supported"},
      {"circle(1,2)", "line 1: circle takes 3 numbers, not 2"},
      {"box(1,2,3,4,5,6)", "line 1: box takes 4 or 5 numbers, not 6"},
      {"polygon(1,2,3,4)", "line 1: a polygon needs 3 or more vertices"},
      {"circle(1,2,x)", "line 1: bad number \"x\""},
      {"circle(1,2,3", "line 1: no \"(...)\" in \"circle(1,2,3\""},
      {"circle(1,2,3) # text={open", "line 1: unclosed { in text"},
      {"fk5; circle(1,2,3p)", "line 1: a size in pixels in sky coordinates \"3p\""},
      {"fk5; circle(1:2:3:4,2,3)", "line 1: bad angle \"1:2:3:4\""},
  };
  for (const Case& c : cases) {
    try {
      parseDs9Regions(c.text);
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const RegionFileError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

class RegionFileCommaLocale : public test::CommaLocale {};

TEST_F(RegionFileCommaLocale, NumbersKeepTheirPoint) {
  const RegionFile f = parseDs9Regions("fk5; circle(10.5,-20.25,1.5\")");
  EXPECT_NEAR(f.entries[0].region.points[0][0], 10.5, 1e-12);
  const std::string text = ds9RegionsText(f);
  EXPECT_NE(text.find("circle(10.5,-20.25,1.5\")"), std::string::npos) << text;
}

}  // namespace
}  // namespace vv
