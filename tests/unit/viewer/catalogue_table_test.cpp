// Catalogue tables: VOTable TABLEDATA and CSV/TSV read, the columns found by
// UCD and name, the sources with their epochs and proper motions, the faults
// named. BINARY2 written by astropy is read in the chart_catalogue
// integration test.
#include "viewer/catalogue_table.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vv {
namespace {

constexpr double kDeg = M_PI / 180;

const char* const kVoTable = R"(<?xml version="1.0"?>
<VOTABLE version="1.4" xmlns="http://www.ivoa.net/xml/VOTable/v1.3">
 <RESOURCE>
  <COOSYS ID="t" system="ICRS" epoch="J2016.0"/>
  <TABLE>
   <FIELD name="RA_x" ucd="pos.eq.ra" datatype="double" unit="deg"/>
   <FIELD name="ra" ucd="pos.eq.ra;meta.main" datatype="double" unit="deg"/>
   <FIELD name="dec" ucd="POS.EQ.DEC;META.MAIN" datatype="double"/>
   <FIELD name="Gmag" ucd="phot.mag;em.opt" datatype="float"/>
   <FIELD name="Source" ucd="meta.id;meta.main" datatype="char" arraysize="*"/>
   <FIELD name="pmRA" ucd="pos.pm;pos.eq.ra" datatype="double" unit="mas/yr"/>
   <FIELD name="pmDE" ucd="pos.pm;pos.eq.dec" datatype="double" unit="mas/yr"/>
   <DATA><TABLEDATA>
    <TR><TD>1</TD><TD>10.5</TD><TD>-20.25</TD><TD>12.5</TD><TD>Star &amp; co</TD><TD>100</TD><TD>-50</TD></TR>
    <TR><TD>1</TD><TD>-0.5</TD><TD>89.5</TD><TD></TD><TD>b</TD><TD></TD><TD>1</TD></TR>
    <TR><TD>1</TD><TD></TD><TD>1</TD><TD>1</TD><TD>no ra</TD><TD/><TD/></TR>
    <TR><TD>1</TD><TD>1</TD><TD>91</TD><TD>1</TD><TD>beyond the pole</TD><TD/><TD/></TR>
   </TABLEDATA></DATA>
  </TABLE>
  <TABLE><FIELD name="other" datatype="int"/></TABLE>
 </RESOURCE>
</VOTABLE>)";

TEST(CatalogueTable, VoTableTableData) {
  const CatalogueTable t = parseVoTable(kVoTable);
  ASSERT_EQ(t.columns.size(), 7u);
  ASSERT_EQ(t.rows.size(), 4u);
  ASSERT_TRUE(t.epoch);
  EXPECT_EQ(*t.epoch, 2016.0);
  const CatalogueColumns c = findCatalogueColumns(t);
  EXPECT_EQ(c.ra, 1);  // meta.main before the first pos.eq.ra
  EXPECT_EQ(c.dec, 2);
  EXPECT_EQ(c.magnitude, 3);
  EXPECT_EQ(c.name, 4);
  EXPECT_EQ(c.pmRa, 5);
  EXPECT_EQ(c.pmDec, 6);
  const std::vector<CatalogueSource> s = catalogueSources(t, c);
  ASSERT_EQ(s.size(), 2u);  // no RA, Dec beyond 90 left out
  EXPECT_EQ(s[0].name, "Star & co");
  EXPECT_NEAR(s[0].at.ra, 10.5 * kDeg, 1e-15);
  EXPECT_NEAR(s[0].at.dec, -20.25 * kDeg, 1e-15);
  EXPECT_EQ(s[0].magnitude, 12.5);
  EXPECT_TRUE(s[0].hasProperMotion);
  EXPECT_EQ(s[0].pmRaCosDec, 100);
  EXPECT_EQ(s[0].pmDec, -50);
  EXPECT_EQ(s[0].epoch, 2016.0);
  EXPECT_NEAR(s[1].at.ra, 359.5 * kDeg, 1e-14);  // -0.5 deg wraps
  EXPECT_TRUE(std::isnan(s[1].magnitude));
  EXPECT_FALSE(s[1].hasProperMotion);  // one of the two missing
}

TEST(CatalogueTable, DelimitedText) {
  struct Case {
    const char* name;
    const char* text;
    double ra, dec;  // [deg] of the first row
    const char* id;
  } cases[] = {
      {"CSV by names",
       "# from a script\nName,RAJ2000,DEJ2000,Vmag\n\"A, the star\",10.5,-20.25,9\n", 10.5, -20.25,
       "A, the star"},
      {"TSV, CR LF, sexagesimal hours", "id\tra\tdec\r\nx1\t01 30 00\t-00 30 00\r\n", 22.5, -0.5,
       "x1"},
      {"colons, quotes doubled", "ra,dec,name\n12:00:00,+45:30:00,\"say \"\"hi\"\"\"\n", 180, 45.5,
       "say \"hi\""},
  };
  for (const Case& c : cases) {
    const CatalogueTable t = parseDelimitedTable(c.text);
    const std::vector<CatalogueSource> s = catalogueSources(t, findCatalogueColumns(t));
    ASSERT_EQ(s.size(), 1u) << c.name;
    EXPECT_NEAR(s[0].at.ra, c.ra * kDeg, 1e-14) << c.name;
    EXPECT_NEAR(s[0].at.dec, c.dec * kDeg, 1e-14) << c.name;
    EXPECT_EQ(s[0].name, c.id) << c.name;
    EXPECT_EQ(s[0].epoch, 2000.0) << c.name;
  }
}

TEST(CatalogueTable, FaultsNamed) {
  struct Case {
    const char* name;
    bool xml;
    const char* text;
    const char* message;
  } cases[] = {
      {"not well formed", true, "<VOTABLE><TABLE>\n<FIELD name='a'></TABLE>",
       "not a well-formed VOTable: mismatched tag at line 2"},
      {"no table", true, "<VOTABLE/>", "the VOTable has no TABLE with FIELDs"},
      {"external stream", true,
       "<VOTABLE><TABLE><FIELD name='a' datatype='int'/><DATA><BINARY2><STREAM "
       "href='x.bin'/></BINARY2></DATA>"
       "</TABLE></VOTABLE>",
       "the table's data is in another file (STREAM href), which is not read here"},
      {"short binary rows", true,
       "<VOTABLE><TABLE><FIELD name='a' datatype='int'/><DATA><BINARY2><STREAM "
       "encoding='base64'>AAAA"
       "</STREAM></BINARY2></DATA></TABLE></VOTABLE>",
       "the table's binary rows are cut short"},
      {"bad base64", true,
       "<VOTABLE><TABLE><FIELD name='a' datatype='int'/><DATA><BINARY2><STREAM "
       "encoding='base64'>AA*A"
       "</STREAM></BINARY2></DATA></TABLE></VOTABLE>",
       "bad base64 in the table's STREAM"},
      {"fields counted", false, "ra,dec\n1,2\n3\n", "line 3: 1 fields, the header has 2"},
      {"open quote", false, "ra,dec\n\"1,2\n", "line 2: unclosed quote"},
  };
  for (const Case& c : cases) {
    try {
      c.xml ? parseVoTable(c.text) : parseDelimitedTable(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const CatalogueError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace vv
