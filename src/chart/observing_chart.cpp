#include "chart/observing_chart.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "fits/header_scan.h"
#include "sky/angle_text.h"
#include "viewer/header_cards.h"
#include "viewer/sky_position_text.h"
#include "viewer/text_fields.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 648000;

std::string trimmed(std::string_view s) { return std::string(trimmedBlanks(s)); }

// The card of keyword key among cards, padded to 80 columns; "" when none.
std::string cardOf(const std::vector<std::string>& cards, const std::string& key) {
  std::string name = key;
  name.resize(8, ' ');
  for (const std::string& c : cards)
    if (c.size() >= 10 && c.compare(0, 8, name) == 0 && c[8] == '=') {
      std::string padded = c;
      padded.resize(80, ' ');
      return padded;
    }
  return {};
}

std::string textOf(const std::vector<std::string>& cards, const std::string& key) {
  const std::string c = cardOf(cards, key);
  if (c.empty()) return {};
  return trimmed(cardStringValue(c.c_str()));
}

std::optional<double> numberOf(const std::vector<std::string>& cards, const std::string& key) {
  const std::string c = cardOf(cards, key);
  if (c.empty()) return std::nullopt;
  const double v = ReadCardNumber(c.c_str());
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::string shortNumber(double v, int decimals) {
  std::string t = fixedText(v, 0, decimals);
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t;
}

std::string degreesText(double rad) {
  double d = std::fmod(rad * 180 / kPi, 360);
  if (d < 0) d += 360;
  return shortNumber(d, 1) + "\u00B0";
}

std::string fieldText(const InstrumentField& f) {
  switch (f.shape) {
    case FieldShape::Circle:
      return "FoV circle r " + shortNumber(f.width / 60, 2) + "\u2032";
    case FieldShape::Slit:
      return "Slit " + shortNumber(f.height, 2) + "\u2033 \u00D7 " + shortNumber(f.width, 2) +
             "\u2033 PA " + degreesText(f.positionAngle);
    case FieldShape::Rectangle:
      break;
  }
  return "FoV " + shortNumber(f.width / 60, 2) + "\u2032 \u00D7 " + shortNumber(f.height / 60, 2) +
         "\u2032 PA " + degreesText(f.positionAngle);
}

std::string positionText(const SkyPosition& p) {
  return trimmed(raToSecondsText(p.ra, ':')) + "  " + decToSecondsText(p.dec, ':');
}

// Offset of p from the target on the sky: east and north [arcsec], in the
// tangent plane at the target.
std::string offsetText(const SkyPosition& target, const SkyPosition& p) {
  const auto s = skyToStandardCoordinates(target, p);
  if (!s) return "beyond 90\u00B0";
  auto signed1 = [](double v) { return (v < 0 ? "" : "+") + fixedText(v, 0, 1); };
  return signed1((*s)[0] / kArcsec) + "\u2033 E  " + signed1((*s)[1] / kArcsec) + "\u2033 N";
}

std::optional<PicturePoint> pictureOf(const ImageSolution& solution, const SkyPosition& sky,
                                      int naxis2) {
  const auto px = solution.skyToPixel(sky);
  if (!px) return std::nullopt;
  return fitsToPicture(*px, naxis2);
}

}  // namespace

std::optional<ChartMark> parseMarkText(const std::string& text) {
  const auto first = text.find(',');
  if (first == std::string::npos) return std::nullopt;
  const auto second = text.find(',', first + 1);
  const std::string ra = trimmed(text.substr(0, first));
  const std::string dec = trimmed(
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  if (ra.empty() || dec.empty()) return std::nullopt;
  const auto p = parseSkyPositionText(ra + " " + dec);
  if (!p) return std::nullopt;
  ChartMark m;
  m.position = {p->ra * kPi / 180, p->dec * kPi / 180};
  if (second != std::string::npos) m.label = trimmed(text.substr(second + 1));
  return m;
}

std::vector<ChartMark> readMarksFile(const std::string& path, std::string& error) {
  std::vector<ChartMark> marks;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return marks;
  }
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    const auto m = parseMarkText(t);
    if (!m) {
      error = path + " line " + std::to_string(n) + ": '" + t + "' is not RA,DEC[,LABEL]";
      return {};
    }
    marks.push_back(*m);
  }
  return marks;
}

PlateFacts plateFactsOf(const std::string& path, const FitsHeaderSummary& header,
                        const std::string& surveyTitle) {
  const HeaderCards h = readHeaderCards(path);
  PlateFacts f;
  f.surveyCard = f.survey = textOf(h.cards, "SURVEY");
  if (f.survey.empty()) f.survey = surveyTitle;
  const std::string emulsion = textOf(h.cards, "EMULSION"), filter = textOf(h.cards, "FILTER");
  f.band = emulsion;
  if (!filter.empty()) f.band += (f.band.empty() ? "" : " + ") + filter;
  if (const auto code = numberOf(h.cards, "BANDPASS")) {
    const std::string text = "GSSS bandpass code " + shortNumber(*code, 0);
    f.band = f.band.empty() ? text : f.band + " (" + text + ")";
  }
  const auto low = numberOf(h.cards, "WAVELMIN"), high = numberOf(h.cards, "WAVELMAX");
  if (low && high && *low > 0 && *high >= *low)
    f.wavelength = shortNumber(*low, 1) + "\u2013" + shortNumber(*high, 1) + " nm";
  f.epoch = julianEpochOfDate(header.dateObs, header.ut);
  const auto begin = numberOf(h.cards, "MJD-BEG"), end = numberOf(h.cards, "MJD-END");
  if (!f.epoch && begin && end && *end >= *begin)
    f.epochRange = std::pair{julianEpochOfMjd(*begin), julianEpochOfMjd(*end)};
  return f;
}

std::string addObservingItems(ChartContent& c, const FitsHeaderSummary& header, bool polynomial,
                              const SkyPosition& plateTarget, const std::string& targetName,
                              const ObservingRequest& r, const PlateFacts& facts,
                              ObservingPlacement* placement) {
  const ImageSolution solution = imageSolutionOf(header, polynomial);
  const int naxis1 = c.picture->width(), naxis2 = c.picture->height();
  ObservingPlacement p;
  p.plateTarget = p.observedTarget = plateTarget;
  p.observingEpoch = r.epoch.value_or(julianEpochNow());
  if (r.pm) {
    if (!facts.epoch) return "the file gives no plate date (DATE-OBS) to move the target from";
    p.plateEpoch = *facts.epoch;
    const auto moved = movedByProperMotion(plateTarget, *r.pm, p.plateEpoch, p.observingEpoch);
    if (!moved) return "the proper motion cannot be applied at this position";
    p.observedTarget = *moved;
    p.moved = true;
    c.plateTarget = pictureOf(solution, plateTarget, naxis2);
    c.overlay.target = pictureOf(solution, p.observedTarget, naxis2);
  }
  c.name = targetName;

  for (const InstrumentField& f : r.fields) {
    FieldPlacement fp;
    fp.text = fieldText(f);
    for (auto& piece :
         fieldOutlineInPicture(f, p.observedTarget, solution, naxis1, naxis2, &fp.inside))
      c.fieldOutlines.push_back(std::move(piece));
    for (const SkyPosition& s : fieldCornersOnSky(f, p.observedTarget)) {
      const auto px = solution.skyToPixel(s);
      fp.corners.push_back(px.value_or(PixelPosition{std::nan(""), std::nan("")}));
    }
    p.fields.push_back(std::move(fp));
  }
  for (std::size_t i = 0; i < r.marks.size(); ++i) {
    const auto q = pictureOf(solution, r.marks[i].position, naxis2);
    if (q) c.marks.push_back({*q, std::to_string(i + 1), static_cast<int>(i)});
  }

  std::vector<std::string>& lines = c.titleLines;
  std::string run;
  if (!r.runId.empty()) run += "Run " + r.runId + "   ";
  if (!r.pi.empty()) run += "PI " + r.pi + "   ";
  run += "Target " + targetName;
  lines.push_back(run);
  std::string plate;
  if (!facts.survey.empty()) plate += "Survey " + facts.survey + "   ";
  plate += "Band " + (facts.band.empty() ? std::string("not stated") : facts.band);
  if (!facts.wavelength.empty()) plate += "   Wavelength " + facts.wavelength;
  plate += "   Plate epoch ";
  if (facts.epoch) {
    plate += fixedText(*facts.epoch, 0, 2);
  } else if (facts.epochRange) {
    const std::string from = fixedText(facts.epochRange->first, 0, 2),
                      to = fixedText(facts.epochRange->second, 0, 2);
    plate += from == to ? from : from + "\u2013" + to;
  } else {
    plate += "unknown";
  }
  lines.push_back(plate);
  if (p.moved) {
    lines.push_back("Target at plate epoch " + fixedText(p.plateEpoch, 0, 2) + ": " +
                    positionText(plateTarget) + "   at " + fixedText(p.observingEpoch, 0, 2) +
                    ": " + positionText(p.observedTarget) + "   (proper motion " +
                    fixedText(r.pm->raCosDec, 0, 1) + ", " + fixedText(r.pm->dec, 0, 1) +
                    " mas/yr)");
  }
  if (!r.fields.empty()) {
    std::string fields;
    for (const FieldPlacement& f : p.fields) fields += (fields.empty() ? "" : "; ") + f.text;
    lines.push_back(fields);
  }
  for (std::size_t i = 0; i < r.marks.size(); ++i) {
    const ChartMark& m = r.marks[i];
    lines.push_back("Mark " + std::to_string(i + 1) + (m.label.empty() ? "" : " " + m.label) +
                    ": " + positionText(m.position) + "   offset " +
                    offsetText(p.observedTarget, m.position));
  }
  if (placement) *placement = std::move(p);
  return {};
}

std::string missingEsoItem(const ChartContent& c, const ChartOptions& o, const ObservingRequest& r,
                           const PlateFacts& facts, const ObservingPlacement& p) {
  const int naxis1 = c.picture->width(), naxis2 = c.picture->height();
  if (trimmed(r.runId).empty()) return "the run ID (--run-id)";
  if (trimmed(r.pi).empty()) return "the PI's name (--pi)";
  if (trimmed(c.name).empty()) return "the target's name (--target-name)";
  const auto& t = c.overlay.target;
  if (!o.marker || !t || t->x < 0 || t->y < 0 || t->x > naxis1 || t->y > naxis2)
    return "the target marked in the picture";
  if (p.fields.empty()) return "the instrument's field of view (--fov, --fov-circle, --instrument)";
  for (const FieldPlacement& f : p.fields)
    if (!f.inside) return "the whole field of view inside the picture (" + f.text + ")";
  if (!o.compass || !c.overlay.solved) return "north and east (the compass)";
  if (!o.scaleBar || !(c.overlay.scaleBar.length > 0)) return "the scale bar";
  if (facts.band.empty() && facts.wavelength.empty())
    return "the band or wavelength range (the file states neither)";
  if (!o.lightSky) return "a negative picture (--negative)";
  return {};
}

}  // namespace vv
