#include "viewer/region_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "fits/atomic_file.h"
#include "fits/regular_file.h"
#include "sky/angle_text.h"
#include "viewer/text_fields.h"

namespace vv {
namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  throw RegionFileError("line " + std::to_string(line) + ": " + what);
}

double numberOr(std::string_view text, int line) {
  double v = 0;
  if (text.empty() || !tryParseNumber(text, &v) || !std::isfinite(v))
    fail(line, "bad number \"" + std::string(text) + "\"");
  return v;
}

// A sexagesimal angle; *hours set when the text says so with an "h".
double sexagesimal(std::string_view text, int line, bool* hours) {
  *hours = text.find('h') != std::string_view::npos;
  const auto v = sexagesimalValue(text);
  if (!v) fail(line, "bad angle \"" + std::string(text) + "\"");
  return *v;
}

bool isSexagesimal(std::string_view t) {
  return t.find_first_of(":hms") != std::string_view::npos ||
         (t.find('d') != std::string_view::npos && t.find_first_of("ms") != std::string_view::npos);
}

// A coordinate: x or longitude (first) or y or latitude [pixel or deg].
double coordinate(std::string_view t, RegionFrame frame, bool first, int line) {
  if (frame == RegionFrame::image) return numberOr(t, line);
  if (isSexagesimal(t)) {
    bool hours = false;
    const double v = sexagesimal(t, line, &hours);
    // A right ascension written with colons is in hours; galactic ones are not.
    const bool inHours =
        hours || (first && frame != RegionFrame::galactic && t.find(':') != std::string_view::npos);
    return inHours ? v * 15 : v;
  }
  if (!t.empty() && t.back() == 'd') t.remove_suffix(1);
  return numberOr(t, line);
}

// A size: pixels in image coordinates; on the sky degrees, or with a unit.
double size(std::string_view t, RegionFrame frame, int line) {
  if (frame == RegionFrame::image) {
    if (!t.empty() && (t.back() == 'i' || t.back() == 'p')) t.remove_suffix(1);
    return numberOr(t, line);
  }
  double scale = 1;
  if (!t.empty()) {
    switch (t.back()) {
      case '"':
        scale = 1.0 / 3600;
        break;
      case '\'':
        scale = 1.0 / 60;
        break;
      case 'd':
        scale = 1;
        break;
      case 'r':
        scale = 180 / M_PI;
        break;
      case 'i':
      case 'p':
        fail(line, "a size in pixels in sky coordinates \"" + std::string(t) + "\"");
      default:
        scale = 0;
    }
    if (scale != 0)
      t.remove_suffix(1);
    else
      scale = 1;
  }
  return numberOr(t, line) * scale;
}

bool frameWord(std::string_view word, RegionFrame* frame) {
  const std::string w = lowerAscii(word);
  if (w == "image")
    *frame = RegionFrame::image;
  else if (w == "fk5" || w == "j2000")
    *frame = RegionFrame::fk5;
  else if (w == "icrs")
    *frame = RegionFrame::icrs;
  else if (w == "galactic")
    *frame = RegionFrame::galactic;
  else
    return false;
  return true;
}

bool otherFrameWord(std::string_view word) {
  const std::string w = lowerAscii(word);
  return w == "physical" || w == "fk4" || w == "b1950" || w == "ecliptic" || w == "linear" ||
         w == "amplifier" || w == "detector" || w == "wcs" ||
         (w.size() == 4 && w.rfind("wcs", 0) == 0);
}

// The numbers after the first word that DS9's properties of several words
// take: "point=cross 7", "line=0 1", "dashlist=8 3".
int wordsAfter(const std::string& key) {
  if (key == "point") return 1;
  if (key == "line" || key == "dashlist") return 2;
  return 0;
}

// The properties after a "#": key=value pairs, values in {}, "" or '' or a
// word, and the further numbers of the properties that take several; any
// other word stands alone.
std::vector<RegionProperty> properties(std::string_view s, int line) {
  std::vector<RegionProperty> out;
  std::size_t i = 0;
  int wordsTaken = 0;  // words the last value may still take
  while (true) {
    while (i < s.size() && kLineBlanks.find(s[i]) != std::string_view::npos) ++i;
    if (i >= s.size()) break;
    std::size_t j = i;
    while (j < s.size() && s[j] != '=' && kLineBlanks.find(s[j]) == std::string_view::npos) ++j;
    if (j < s.size() && s[j] == '=' && j > i) {
      RegionProperty p;
      p.key = lowerAscii(s.substr(i, j - i));
      i = j + 1;
      const char open = i < s.size() ? s[i] : 0;
      const char close = open == '{' ? '}' : open;
      if (open == '{' || open == '"' || open == '\'') {
        const auto end = s.find(close, i + 1);
        if (end == std::string_view::npos)
          fail(line, "unclosed " + std::string(1, open) + " in " + p.key);
        p.value = std::string(s.substr(i + 1, end - i - 1));
        p.quote = open;
        i = end + 1;
      } else {
        std::size_t k = i;
        while (k < s.size() && kLineBlanks.find(s[k]) == std::string_view::npos) ++k;
        p.value = std::string(s.substr(i, k - i));
        i = k;
      }
      wordsTaken = p.quote ? 0 : wordsAfter(p.key);
      out.push_back(std::move(p));
    } else {
      // A word without "=" (or starting with one) stands to the next blank.
      j = i;
      while (j < s.size() && kLineBlanks.find(s[j]) == std::string_view::npos) ++j;
      const std::string word(s.substr(i, j - i));
      double number = 0;
      // A point's size is a whole number of screen pixels.
      const bool whole =
          word.find_first_not_of("0123456789") == std::string::npos && word.size() < 6;
      if (!out.empty() && out.back().quote == 0 && wordsTaken > 0 &&
          tryParseNumber(word, &number) && (out.back().key != "point" || whole)) {
        out.back().value += " " + word;
        --wordsTaken;
      } else {
        out.push_back({"", word, 0});
      }
      i = j;
    }
  }
  return out;
}

void applyProperties(Region* r, std::vector<RegionProperty> props, int line) {
  for (RegionProperty& p : props) {
    if (p.key == "color")
      r->color = p.value;
    else if (p.key == "width")
      r->width = static_cast<int>(numberOr(p.value, line));
    else if (p.key == "text")
      r->text = p.value;
    else if (p.key == "tag")
      r->tags.push_back(p.value);
    else if (p.key == "point" && r->shape == RegionShape::point) {
      const std::string_view v = p.value;
      const auto blank = v.find(' ');
      r->symbol = lowerAscii(v.substr(0, blank));
      if (blank != std::string_view::npos) {
        r->symbolSize = static_cast<int>(numberOr(trimmedBlanks(v.substr(blank)), line));
        r->symbolSizeGiven = true;
      }
    } else {
      r->otherProperties.push_back(std::move(p));
    }
  }
}

// The arguments between the parentheses, split at commas and blanks; a
// "{...}" argument (a text region's text) comes back whole in *text.
std::vector<std::string_view> arguments(std::string_view s, std::string* text, int line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ',' || kLineBlanks.find(s[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    if (s[i] == '{' || s[i] == '"') {
      const auto end = s.find(s[i] == '{' ? '}' : '"', i + 1);
      if (end == std::string_view::npos) fail(line, "unclosed text");
      *text = std::string(s.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] != ',' && kLineBlanks.find(s[j]) == std::string_view::npos) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

constexpr const char* kSymbols[] = {"circle", "box", "cross", "x", "diamond", "arrow", "boxcircle"};

bool knownSymbol(std::string_view s) {
  for (const char* k : kSymbols)
    if (s == k) return true;
  return false;
}

// One region's text ("-circle(1,2,3) # color=red") in frame.
Region parseRegion(std::string_view s, std::string_view comment, RegionFrame frame, int line) {
  Region r;
  r.frame = frame;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    r.exclude = s[0] == '-';
    s = trimmedBlanks(s.substr(1));
  }
  const auto open = s.find('(');
  const auto close = s.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    fail(line, "no \"(...)\" in \"" + std::string(s) + "\"");
  if (!trimmedBlanks(s.substr(close + 1)).empty())
    fail(line, "text after \")\" in \"" + std::string(s) + "\"");
  std::string name = lowerAscii(trimmedBlanks(s.substr(0, open)));
  // "circle point(...)": a point with its symbol before the shape's name.
  if (const auto blank = name.find(' '); blank != std::string::npos) {
    const std::string symbol = name.substr(0, blank);
    if (std::string(trimmedBlanks(name.substr(blank))) != "point" || !knownSymbol(symbol))
      fail(line, "unknown shape \"" + name + "\"");
    r.symbol = symbol;
    name = "point";
  }
  std::string text;
  const std::vector<std::string_view> args =
      arguments(s.substr(open + 1, close - open - 1), &text, line);
  std::size_t points = 1, sizes = 0;
  bool angle = false;
  if (name == "circle") {
    r.shape = RegionShape::circle, sizes = 1;
  } else if (name == "ellipse") {
    r.shape = RegionShape::ellipse, sizes = 2, angle = true;
  } else if (name == "box") {
    r.shape = RegionShape::box, sizes = 2, angle = true;
  } else if (name == "polygon") {
    r.shape = RegionShape::polygon;
    if (args.size() < 6 || args.size() % 2 != 0) fail(line, "a polygon needs 3 or more vertices");
    points = args.size() / 2;
  } else if (name == "line") {
    r.shape = RegionShape::line, points = 2;
  } else if (name == "point") {
    r.shape = RegionShape::point;
  } else if (name == "text") {
    r.shape = RegionShape::text;
  } else {
    fail(line, "unknown shape \"" + name + "\"");
  }
  const std::size_t needed = 2 * points + sizes;
  if (args.size() != needed && !(angle && args.size() == needed + 1))
    fail(line, name + " takes " + std::to_string(needed) +
                   (angle ? " or " + std::to_string(needed + 1) : "") + " numbers, not " +
                   std::to_string(args.size()));
  for (std::size_t p = 0; p < points; ++p)
    r.points.push_back({coordinate(args[2 * p], frame, true, line),
                        coordinate(args[2 * p + 1], frame, false, line)});
  for (std::size_t k = 0; k < sizes; ++k)
    r.sizes.push_back(size(args[2 * points + k], frame, line));
  if (args.size() == needed + 1) r.angle = numberOr(args.back(), line);
  r.text = text;
  applyProperties(&r, properties(comment, line), line);
  return r;
}

// The pieces of a line between ";" outside braces and quotes (also after a
// "#": "circle(1,2,3) # color=red; box(...)" is two regions, as astropy reads
// it), and each one's comment after its first "#".
struct LinePieces {
  std::vector<std::string_view> pieces;
  std::vector<std::string_view> comments;  // per piece: what follows its "#"
  std::vector<bool> hashes;                // per piece: whether it has a "#"
};

LinePieces splitLine(std::string_view s) {
  LinePieces out;
  char quote = 0;
  std::size_t start = 0, hash = std::string_view::npos;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const char c = i < s.size() ? s[i] : ';';
    if (quote) {
      if (c == quote || (quote == '{' && c == '}')) quote = 0;
      if (i < s.size()) continue;
    }
    if (c == '{' || c == '"' || c == '\'') {
      // In the comment a quote opens a value (after "=") as the properties
      // read it; before it only a brace (a text region's text).
      if (hash != std::string_view::npos ? i > 0 && s[i - 1] == '=' : c == '{') quote = c;
    } else if (c == '#' && hash == std::string_view::npos) {
      hash = i;
    } else if (c == ';') {
      const std::size_t end = hash == std::string_view::npos ? i : hash;
      out.pieces.push_back(trimmedBlanks(s.substr(start, end - start)));
      out.hashes.push_back(hash != std::string_view::npos);
      out.comments.push_back(hash == std::string_view::npos
                                 ? std::string_view{}
                                 : trimmedBlanks(s.substr(hash + 1, i - hash - 1)));
      start = i + 1;
      hash = std::string_view::npos;
    }
  }
  return out;
}

// The shortest decimal text that reads back as v.
std::string number(double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v + 0.0);
  return std::string(buf, res.ptr);
}

const char* frameName(RegionFrame f) {
  switch (f) {
    case RegionFrame::image:
      return "image";
    case RegionFrame::fk5:
      return "fk5";
    case RegionFrame::icrs:
      return "icrs";
    case RegionFrame::galactic:
      return "galactic";
  }
  return "image";
}

const char* shapeName(RegionShape s) {
  switch (s) {
    case RegionShape::circle:
      return "circle";
    case RegionShape::ellipse:
      return "ellipse";
    case RegionShape::box:
      return "box";
    case RegionShape::polygon:
      return "polygon";
    case RegionShape::line:
      return "line";
    case RegionShape::point:
      return "point";
    case RegionShape::text:
      return "text";
  }
  return "point";
}

// v in braces, or in the first quotes it does not hold (a value read from
// braces holds no "}", from quotes no such quote).
std::string delimited(const std::string& v) {
  if (v.find('}') == std::string::npos) return "{" + v + "}";
  if (v.find('"') == std::string::npos) return "\"" + v + "\"";
  return "'" + v + "'";
}

// A one-word value as it is, else delimited.
std::string wordOrDelimited(const std::string& v) {
  const bool word = !v.empty() && v.find_first_of(" \t\r#;{}\"'") == std::string::npos;
  return word ? v : delimited(v);
}

std::string propertyText(const RegionProperty& p) {
  if (p.key.empty()) return p.value;
  const char close = p.quote == '{' ? '}' : p.quote;
  return p.quote ? p.key + "=" + p.quote + p.value + close : p.key + "=" + p.value;
}

std::string regionText(const Region& r) {
  std::string out = r.exclude ? "-" : "";
  out += shapeName(r.shape);
  out += '(';
  bool first = true;
  auto add = [&](const std::string& t) {
    if (!first) out += ',';
    out += t;
    first = false;
  };
  for (const auto& p : r.points) {
    add(number(p[0]));
    add(number(p[1]));
  }
  for (double s : r.sizes) add(r.frame == RegionFrame::image ? number(s) : number(s * 3600) + '"');
  if (r.shape == RegionShape::ellipse || r.shape == RegionShape::box) add(number(r.angle));
  out += ')';
  std::vector<std::string> props;
  if (r.shape == RegionShape::point)
    props.push_back("point=" + r.symbol +
                    (r.symbolSizeGiven ? " " + std::to_string(r.symbolSize) : ""));
  if (!r.text.empty()) props.push_back("text=" + delimited(r.text));
  if (!r.color.empty()) props.push_back("color=" + wordOrDelimited(r.color));
  if (r.width > 0) props.push_back("width=" + std::to_string(r.width));
  for (const std::string& t : r.tags) props.push_back("tag=" + delimited(t));
  for (const RegionProperty& p : r.otherProperties) props.push_back(propertyText(p));
  if (!props.empty()) {
    out += " #";
    for (const std::string& p : props) out += " " + p;
  }
  return out;
}

}  // namespace

std::string RegionFile::colorOf(const Region& r) const {
  if (!r.color.empty()) return r.color;
  for (const RegionProperty& p : global)
    if (p.key == "color") return p.value;
  return "green";
}

int RegionFile::widthOf(const Region& r) const {
  if (r.width > 0) return r.width;
  for (const RegionProperty& p : global) {
    double v = 0;
    if (p.key == "width" && tryParseNumber(p.value, &v) && v >= 1 && v <= 100)
      return static_cast<int>(v);
  }
  return 1;
}

RegionFile parseDs9Regions(std::string_view text) {
  RegionFile file;
  RegionFrame frame = RegionFrame::image;
  int line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++line;
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);  // CR LF, and stray CRs
    std::string_view s = trimmedBlanks(raw);
    if (s.empty()) continue;
    std::string commented;
    if (s[0] == '#') {
      // DS9 writes text and some points as comments: "# text(1,2) text={a}".
      const std::string_view inner = trimmedBlanks(s.substr(1));
      const std::string head = lowerAscii(inner.substr(0, 6));
      const auto close = inner.find(')');
      if ((head.rfind("text(", 0) == 0 || head.rfind("point(", 0) == 0) &&
          close != std::string_view::npos) {
        // Its properties follow the ")" without a "#" of their own.
        commented =
            std::string(inner.substr(0, close + 1)) + " # " + std::string(inner.substr(close + 1));
        s = commented;
      } else {
        file.entries.push_back({true, std::string(raw), {}});
        continue;
      }
    }
    const LinePieces pieces = splitLine(s);
    for (std::size_t k = 0; k < pieces.pieces.size(); ++k) {
      const std::string_view piece = pieces.pieces[k];
      if (piece.empty()) continue;
      if (lowerAscii(piece.substr(0, 7)) == "global " || lowerAscii(piece) == "global") {
        file.hasGlobal = true;
        file.globalAt = file.entries.size();
        // The global line has no comment: a "#" in it is its text's, as written.
        std::string rest(piece.substr(6));
        if (pieces.hashes[k]) rest += "#" + std::string(pieces.comments[k]);
        file.global = properties(rest, line);
        continue;
      }
      if (frameWord(piece, &frame)) continue;
      if (otherFrameWord(piece))
        fail(line, "coordinates \"" + std::string(piece) + "\" are not supported");
      file.entries.push_back({false, {}, parseRegion(piece, pieces.comments[k], frame, line)});
    }
  }
  return file;
}

std::string ds9RegionsText(const RegionFile& file) {
  std::string out;
  const bool headed = !file.entries.empty() && file.entries.front().isComment &&
                      file.entries.front().comment.find("Region file format") != std::string::npos;
  if (!headed) out += "# Region file format: DS9 version 4.1\n";
  bool frameWritten = false;
  RegionFrame frame = RegionFrame::image;
  auto global = [&] {
    out += "global";
    for (const RegionProperty& p : file.global) out += " " + propertyText(p);
    out += '\n';
  };
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    if (file.hasGlobal && file.globalAt == i) global();
    const RegionFileEntry& e = file.entries[i];
    if (e.isComment) {
      out += e.comment + '\n';
      continue;
    }
    if (!frameWritten || e.region.frame != frame) {
      frame = e.region.frame;
      frameWritten = true;
      out += std::string(frameName(frame)) + '\n';
    }
    out += regionText(e.region) + '\n';
  }
  if (file.hasGlobal && file.globalAt >= file.entries.size()) global();
  return out;
}

RegionFile readDs9RegionFile(const std::string& path) {
  std::string text;
  FileRefusal refusal;
  if (!readRegularFile(path, kMostSettingsBytes, &text, nullptr, &refusal))
    throw RegionFileError(path + ": " +
                          (refusal.notRegular   ? std::string("Not a regular file")
                           : refusal.error != 0 ? std::string(std::strerror(refusal.error))
                                                : std::string("cannot be read")));
  try {
    return parseDs9Regions(text);
  } catch (const RegionFileError& e) {
    throw RegionFileError(path + ": " + e.what());
  }
}

Result writeDs9RegionFile(const std::string& path, const RegionFile& file) {
  const std::string text = ds9RegionsText(file);
  AtomicFile out(path);
  out.write(text.data(), text.size());
  if (!out.commit()) return Result::failed(out.errorCode(), path + ": " + out.error());
  return Result::done();
}

}  // namespace vv
