// instruments.conf: named sets of instrument fields, in
// $XDG_CONFIG_HOME/veskavue/ (else ~/.config/veskavue/), beside veskavue.conf.
// An INI file: "[NAME]" heads a section, then "key = value" lines, any number
// of each field key:
//
//   [FORS2]
//   title = VLT FORS2, standard resolution collimator
//   fov = 6.8x6.8
//
//   [XSHOOTER]
//   slit = 11x0.9
//   fov = 1.5x1.5
//
// keys: title, fov (WxH[@PA] arc minutes), fov-circle (R arc minutes), slit
// (LENGTHxWIDTH[@PA] arc seconds); "#" and ";" start comment lines. A section
// of a built-in name replaces it. No Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/instrument_fields.h"

namespace vv {

struct Instrument {
  std::string name, title;
  std::vector<InstrumentField> fields;
};

// A few instruments' fields as their observatories document them (the
// documents and sections are named beside the list in the .cpp): ESO's
// FORS2 (6.8′ × 6.8′ with the standard resolution collimator), MUSE's wide
// field mode (1′ × 1′), HAWK-I (7.5′ × 7.5′), X-shooter (its 0.9″ × 11″ slit
// and its 1.5′ × 1.5′ acquisition field) and EFOSC2 at the NTT (4.1′ × 4.1′).
const std::vector<Instrument>& builtinInstruments();

// The built-in instruments with the sections of text over them. On the first
// malformed line (an unknown key, a field that does not parse, a section
// without fields) error is "instruments.conf line N: <what>" and the result
// is the built-in list alone.
std::vector<Instrument> parseInstrumentsConfig(std::string_view text, std::string& error);

// instruments.conf from the user's config folder (missing: the built-in
// list); error names the file's full path when it cannot be read or is bad.
std::vector<Instrument> loadInstruments(std::string& error);
std::string instrumentsConfigPath();

// The instrument of that name, ignoring ASCII letter case; null when none.
const Instrument* findInstrument(const std::vector<Instrument>& instruments, std::string_view name);

}  // namespace vv
