#include "viewer/info_texts.h"

#include <charconv>
#include <cmath>

#ifndef VESKAVUE_VERSION
#error "VESKAVUE_VERSION (the project version) must be defined for this file"
#endif

namespace vv {

InfoBoxText aboutVeskavueText() {
  return {"About VESKAVUE, the Realsky telescope:",
          "VESKAVUE, Realsky r or Digitial Sky Survey r image viewer:\n\r\n\r"
          "This is a stand-alone DSS or Realsky viewer which can be DDE controlled from the "
          "VESKA program. The mouse position is indicated by either the WCS header or the DSS "
          "proper astrometric plate solution. Centering is achieved by the right mouse button. "
          "The left mouse button will send the mouse position to VESKA using DDE. \n\r\n\r"
          "To get the DDE control activated:\n\r\n\r"
          "   1) Put VESKA and VESKAVUE in same directory.\n\r"
          "   2) Start VESKAVUE first. VESKA will be started automatically.\n\r"
          "   3) If not on, switch-on the DDE in VESKA with cntrl-7.\n\r\n\r"
          "This program can also be used to generate batch-wise FITS picture files by "
          "executing the program with the following parameters:\n\r\n\r"
          "  VESKAVUE.EXE  RA DEC [FILENAME WIDTH HEIGHT SUBSAMPLE]\n\r\n\r"
          "If case the filename is specified, the program will create the FITS file and quit. "
          "Normally 16 bit FITS file will be created but with the file extension \".FIT8\" "
          "specified, additional 8 bit FITS will be created.\n\r\n\r\n\r"
          // The extraction library is this program's own.
          "The extraction library libgetdss.so, which cuts the fields out of the survey "
          "plates, is part of VESKAVUE itself.\n\r\n\r"
          "The Realsky or DSS CD's have to be purchased seperately.\n\r\n\r"
          "The program can read 8 and 16 bit integer and 32 bit floating point FITS files. "
          "They can be saved as BMP or compact 8 bit integer FITS.\n\r\n\r"
          "\n\r\n\r"
          "This is VESKAVUE, version " VESKAVUE_VERSION "."};
}

InfoBoxText aboutDssText() {
  return {"About DSS",
          "The Digitized Sky Surveys were produced at the Space Telescope Science Institute "
          "under U.S. Government grant NAG W-2166. The images of these surveys are based on "
          "photographic data (POSS-I) obtained using the Oschin Schmidt Telescope on Palomar "
          "Mountain and the UK Schmidt Telescope. The plates were processed into the present "
          "compressed digital form with the permission of these institutions. \n\r\n\r"
          "Digital Sky Survey 102 CD-Roms.\n\r\n\r"
          "Real Sky South. 10 CD-Roms. (very high compression factor)\n\r"
          "Real Sky North. 8  CD-Roms. (very high compression factor)"};
}

InfoBoxText aboutDdeText() {
  return {"About DDE",
          "\n\rSome Dynamic Data Exchange or DDE info for controlling VESKAVUE with an other "
          "application. VESKAVUE can work both as a DDE server and client:\n\r\n\r\n\r"
          "1) VESKAVUE as the DDE server. The other application as DDE client:\n\r\n\r"
          "VESKAVUE is the DDE server \"veskavue\" with DDE topic \"output\" and two server "
          "items \"target\" and \"mouse_pos\". The client can poke the Realsky target to "
          "\"target\". It should poke a string with RA and DEC in hours and degrees seperated "
          "by a komma. String format: 24.000000,-90.000000 . The VESKAVUE mouse position "
          "(RA/DEC) is available at \"mouse_pos\" (after left mouse button click). See "
          "attached Excel example. Remember that for floating numbers the decimal sign is a "
          "point and not a komma as in some countries. \n\r\n\r\n\r"
          "2) VESKA as the DDE server, VESKAVUE as the client:\n\r\n\r"
          "VESKA is the DDE server \"veska\" with DDE topic \"output\" and two server items "
          "\"target\" and \"telescope\". \"target\" is used to provide the VESKA RA/DEC "
          "position to an other program such as VESKAVUE. It contains a string with RA and DEC "
          "in radians seperated by a komma. Example: 3.141593,-1.570796. Size \"1.6,+1.6\" a "
          "total 18 characters. \n\r"
          "The VESKAVUE client is poking the mouse position back (after left mouse button "
          "click) to item \"telescope\" "};
}

InfoBoxText aboutPlateSolutionText() {
  return {"About WCS and DSS plate solution:",
          "\n\rFITS file headers can contain either a WCS (World Coordinate System) or DSS "
          "proper astrometric plate solution. This allows the software to convert the X,Y of "
          "your current cursor position to RA,DEC \n\r\n\r"
          "The WCS solution is a linear solution, assuming the plate is linear. This is fine "
          "for small fields. It is also easy to adjust. The WCS keywords are CRPIX1, 2,  "
          "CRVAL1, 2, CRDELT1,2 and CROTA2. Instead of the CDELT1,2 and CROTA2 keywords, the "
          "new CD conversion matrix could been added. Keywords are CD1_1, CD1_2, CD2_1 and "
          "CD2_2. This allows both scaling and rotation.\n\r\n\r"
          "The FITS images that you pull with DSS could have such WCS keywords but also the "
          "full non-linear Schmidt plate astrometric solution (the AMDX*,AMDY* words). This "
          "will give the most accurate solution of the mouse pointer position. "};
}

std::string headerNumberText(double value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
  char buf[40];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;  // decimal exponent of the leading digit, after rounding
  std::string_view exp_text = sci.substr(e_at + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  const bool scientific = std::fabs(value) < 0.00001 || exponent >= 15;
  if (scientific) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);  // integer text: no locale involved
  } else if (exponent >= 0) {
    const auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
    } else {
      out.append(digits, 0, int_len);
      out += decimalSeparator;
      out.append(digits, int_len);
    }
  } else {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string fitsHeaderText(const FitsHeaderSummary& header, std::string_view decimalSeparator) {
  std::string text;
  text.reserve(512);
  text += "Origin: " + header.origin + "\n\r";
  text += "Telescope: " + header.telescope + "\n\r";
  text += "Instrument: " + header.instrument + "\n\r";
  text += "Date-of-obs: " + header.dateObs + "\n\r";
  text += "Time-obs: " + header.timeObs + "\n\r";
  text += "UT-time: " + header.ut + "\n\r";
  text += "Plt-label: " + header.plateLabel + "\n\r";
  text += "Plate-id: " + header.plateId + "\n\r";
  text += "Bandpass: " + headerNumberText(header.bandpass, decimalSeparator) + "\n\r";
  text += "Equinox: " + headerNumberText(header.equinox, decimalSeparator) + "\n\r";
  text += "Exposure-time: " + headerNumberText(header.exposure, decimalSeparator);
  return text;
}

}  // namespace vv
