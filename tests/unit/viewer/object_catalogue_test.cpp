// The built-in object list and the order in which a typed text is looked up.
#include "viewer/object_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace vv {
namespace {

double separationDeg(const SkyPositionDegrees& a, const SkyPositionDegrees& b) {
  constexpr double r = std::numbers::pi / 180;
  const double sd = std::sin((b.dec - a.dec) * r / 2), sr = std::sin((b.ra - a.ra) * r / 2);
  return 2 * std::asin(std::sqrt(sd * sd + std::cos(a.dec * r) * std::cos(b.dec * r) * sr * sr)) /
         r;
}

TEST(ObjectCatalogue, HoldsEveryMessierObjectAndTheCaldwellObjects) {
  const auto& all = builtinObjects();  // throws on a malformed line
  std::set<std::string> names;
  for (const CatalogueObject& o : all) names.insert(o.name);
  for (int i = 1; i <= 110; ++i) EXPECT_TRUE(names.count("M" + std::to_string(i))) << i;
  int caldwell = 0;
  for (int i = 1; i <= 109; ++i) caldwell += names.count("C" + std::to_string(i)) ? 1 : 0;
  EXPECT_GE(caldwell, 107);
  EXPECT_GE(all.size(), 110u + 107u + 70u);
}

TEST(ObjectCatalogue, NamesAreFoundInTheFormsPeopleWriteThem) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"M31", "M31"},
      {"m 31", "M31"},
      {"Messier 31", "M31"},
      {"NGC 224", "M31"},
      {"ngc224", "M31"},
      {"andromeda galaxy", "M31"},
      {"NGC 7000", "C20"},
      {"Caldwell 20", "C20"},
      {"North-America Nebula", "C20"},
      {"Vega", "Vega"},
      {"VEGA", "Vega"},
      {"Barnard's Star", "Barnard's Star"},
      {"Barnards Star", "Barnard's Star"},
      {"Barnard\xE2\x80\x99s Star", "Barnard's Star"},
      {"47 Tuc", nullptr},
      {"M111", nullptr},
      {"messier", nullptr},
  };
  for (const auto& c : cases) {
    const CatalogueObject* o = findBuiltinObject(c.text);
    if (!c.name) {
      EXPECT_EQ(o, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(o, nullptr) << c.text;
    EXPECT_EQ(o->name, c.name) << c.text;
  }
}

TEST(ObjectCatalogue, PositionsAgreeWithFiguresKnownApart) {
  // Pairs whose separation is known well: M31 and its companion M32 (24.5'),
  // the two Pointers of the Plough (5.4 deg), Castor and Pollux (4.5 deg),
  // the Trapezium's nebula M42 and M43 north-east of it (8.0').
  const struct {
    const char* a;
    const char* b;
    double degrees, tolerance;
  } cases[] = {
      {"M31", "M32", 24.5 / 60, 1.5 / 60},
      {"Dubhe", "Merak", 5.4, 0.1},
      {"Castor", "Pollux", 4.5, 0.05},
      {"M42", "M43", 8.0 / 60, 1.5 / 60},
  };
  for (const auto& c : cases) {
    const CatalogueObject* a = findBuiltinObject(c.a);
    const CatalogueObject* b = findBuiltinObject(c.b);
    if (!a || !b) {
      ADD_FAILURE() << c.a << " or " << c.b << " missing";
      continue;
    }
    EXPECT_NEAR(separationDeg(a->position, b->position), c.degrees, c.tolerance) << c.a << c.b;
  }
  const CatalogueObject* polaris = findBuiltinObject("Polaris");
  ASSERT_NE(polaris, nullptr);
  EXPECT_NEAR(polaris->position.dec, 89.264, 0.001);
}

TEST(ObjectCatalogue, APositionComesFirstThenTheListThenTheResolver) {
  int asked = 0;
  const OnlineResolver online = [&](const std::string& name,
                                    std::string& message) -> std::optional<SkyPositionDegrees> {
    ++asked;
    if (name == "NGC 1") return SkyPositionDegrees{1.82, 27.71};
    message = "the name resolver does not know " + name;
    return std::nullopt;
  };
  std::string message;
  auto f = findObject("10.6847 +41.2687", online, message);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->by, FoundBy::Position);
  f = findObject(" M31 ", online, message);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->by, FoundBy::BuiltinList);
  EXPECT_EQ(f->name, "M31");
  EXPECT_EQ(asked, 0);
  f = findObject("NGC 1", online, message);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->by, FoundBy::Resolver);
  EXPECT_DOUBLE_EQ(f->position.dec, 27.71);
  EXPECT_FALSE(findObject("Nothing here", online, message));
  EXPECT_EQ(message, "the name resolver does not know Nothing here");
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(findObject("Nothing here", {}, message));
  EXPECT_EQ(message, "Nothing here is neither a position nor a known object name");
}

}  // namespace
}  // namespace vv
