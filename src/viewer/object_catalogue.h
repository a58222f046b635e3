// The objects found by name without the network (object_catalogue.txt,
// built into the program), and the order in which a typed text is looked up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/sky_position_text.h"

namespace vv {

struct CatalogueObject {
  std::string name;                 // the name shown ("M31", "Vega")
  std::vector<std::string> others;  // other names ("NGC 224", "Andromeda Galaxy")
  SkyPositionDegrees position;      // J2000
};

// Every object of the built-in list, in its order. Throws std::logic_error
// naming the line if the list built in is malformed (a test holds it to it).
const std::vector<CatalogueObject>& builtinObjects();

// The form in which names are compared: ASCII letters lower-cased; blanks,
// '.', '-', '_', '\'' and U+2019 left out; a leading "messier" becomes "m"
// and "caldwell" "c" ("Messier 31" and "m 31" are "m31").
std::string objectNameKey(std::string_view name);

// The built-in object of that name (any of its names), or null.
const CatalogueObject* findBuiltinObject(std::string_view name);

// Where a text's position came from.
enum class FoundBy { Position, BuiltinList, Resolver };

struct FoundObject {
  SkyPositionDegrees position;
  FoundBy by = FoundBy::Position;
  std::string name;  // the built-in object's name; empty for the other two
};

// The online resolver: a name to a position, or nullopt with message set.
using OnlineResolver =
    std::function<std::optional<SkyPositionDegrees>(const std::string& name, std::string& message)>;

// A typed text, looked up in this order: a position (parseSkyPositionText),
// a built-in name, then online (when online is set). nullopt with message
// set when none knows it: the resolver's message, or
// "<text> is neither a position nor a known object name" without one.
// Blanks around the text are ignored.
std::optional<FoundObject> findObject(std::string_view text, const OnlineResolver& online,
                                      std::string& message);

}  // namespace vv
