#include "viewer/catalogue_table.h"

#include <expat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "fits/regular_file.h"
#include "sky/angle_text.h"
#include "viewer/text_fields.h"

namespace vv {
namespace {

// The largest catalogue file read [bytes].
constexpr std::size_t kMostCatalogueBytes = std::size_t{1} << 30;

std::string shortest(double v) {
  if (!std::isfinite(v)) return "";
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "J2016.0", "2000", "B1950" (taken as the Julian year: the difference is
// below the precision of any catalogue epoch that matters here).
std::optional<double> epochText(std::string_view t) {
  t = trimmedBlanks(t);
  if (!t.empty() && (t[0] == 'J' || t[0] == 'j' || t[0] == 'B' || t[0] == 'b')) t.remove_prefix(1);
  double v = 0;
  if (!tryParseNumber(t, &v) || !(v > 1000 && v < 3000)) return std::nullopt;
  return v;
}

// ---- base64 and the binary serialisations ------------------------------------

std::string base64Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else if (kBlanks.find(c) != std::string_view::npos)
      continue;
    else
      throw CatalogueError("bad base64 in the table's STREAM");
    if (pad) throw CatalogueError("bad base64 in the table's STREAM");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

struct BinaryField {
  char kind =
      'd';  // 'c' text, 'b' boolean, 'i' signed, 'u' unsigned, 'f' float, 'x' complex, 'B' bits
  int bytes = 8;               // of one element
  std::size_t fixedCount = 1;  // elements (of the fixed dimensions)
  bool variable = false;       // a 4-byte count first
};

BinaryField binaryField(const CatalogueColumn& c) {
  BinaryField f;
  const std::string t = c.datatype;
  if (t == "char")
    f.kind = 'c', f.bytes = 1;
  else if (t == "unicodeChar")
    f.kind = 'c', f.bytes = 2;
  else if (t == "boolean")
    f.kind = 'b', f.bytes = 1;
  else if (t == "unsignedByte")
    f.kind = 'u', f.bytes = 1;
  else if (t == "short")
    f.kind = 'i', f.bytes = 2;
  else if (t == "int")
    f.kind = 'i', f.bytes = 4;
  else if (t == "long")
    f.kind = 'i', f.bytes = 8;
  else if (t == "float")
    f.kind = 'f', f.bytes = 4;
  else if (t == "double")
    f.kind = 'f', f.bytes = 8;
  else if (t == "floatComplex")
    f.kind = 'x', f.bytes = 8;
  else if (t == "doubleComplex")
    f.kind = 'x', f.bytes = 16;
  else if (t == "bit")
    f.kind = 'B', f.bytes = 0;
  else
    throw CatalogueError("column " + c.name + ": unknown datatype \"" + t + "\"");
  // "10", "*", "10*", "3x4", "3x*".
  std::string_view a = trimmedBlanks(c.arraysize);
  if (!a.empty() && a.back() == '*') {
    f.variable = true;
    a.remove_suffix(1);
    if (!a.empty() && a.back() == 'x') a.remove_suffix(1);
  }
  std::size_t count = 1;
  while (!a.empty()) {
    const auto x = a.find('x');
    std::size_t n = 0;
    const std::string_view part = a.substr(0, x);
    const auto r = std::from_chars(part.data(), part.data() + part.size(), n);
    if (r.ec != std::errc() || r.ptr != part.data() + part.size() || n == 0 ||
        n > (std::size_t{1} << 24))
      throw CatalogueError("column " + c.name + ": bad arraysize \"" + c.arraysize + "\"");
    count *= n;
    if (count > (std::size_t{1} << 24))
      throw CatalogueError("column " + c.name + ": arraysize too large");
    a = x == std::string_view::npos ? std::string_view{} : a.substr(x + 1);
  }
  f.fixedCount = count;
  return f;
}

class ByteReader {
 public:
  explicit ByteReader(std::string_view b) : b_(b) {}
  bool done() const { return at_ >= b_.size(); }
  std::size_t offset() const { return at_; }
  const unsigned char* take(std::size_t n) {
    if (n > b_.size() - at_) throw CatalogueError("the table's binary rows are cut short");
    const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + at_);
    at_ += n;
    return p;
  }
  std::uint64_t bigEndian(int n) {
    const unsigned char* p = take(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

std::string elementText(const BinaryField& f, ByteReader& in) {
  const std::uint64_t raw = in.bigEndian(f.bytes);
  switch (f.kind) {
    case 'b': {
      const char c = static_cast<char>(raw);
      return c == 'T' || c == 't' || c == '1'   ? "true"
             : c == 'F' || c == 'f' || c == '0' ? "false"
                                                : "";
    }
    case 'u':
      return std::to_string(raw);
    case 'i': {
      const int shift = 64 - 8 * f.bytes;
      const auto v = static_cast<std::int64_t>(raw << shift) >> shift;
      return std::to_string(v);
    }
    default: {
      if (f.bytes == 4) {
        float v;
        const auto bits = static_cast<std::uint32_t>(raw);
        std::memcpy(&v, &bits, 4);
        return shortest(v);
      }
      double v;
      std::memcpy(&v, &raw, 8);
      return shortest(v);
    }
  }
}

std::string cellText(const BinaryField& f, ByteReader& in) {
  std::size_t count = f.fixedCount;
  if (f.variable) {
    const std::uint64_t n = in.bigEndian(4);
    count = static_cast<std::size_t>(n) * (f.fixedCount ? f.fixedCount : 1);
  }
  if (f.kind == 'B') {
    in.take((count + 7) / 8);
    return "";
  }
  if (f.kind == 'c') {
    const unsigned char* p = in.take(count * static_cast<std::size_t>(f.bytes));
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned c =
          f.bytes == 1 ? p[i] : (static_cast<unsigned>(p[2 * i]) << 8) | p[2 * i + 1];
      if (c == 0) break;
      // Beyond ASCII a UCS-2 character as UTF-8.
      if (c < 0x80)
        s.push_back(static_cast<char>(c));
      else if (c < 0x800)
        s += {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
      else
        s += {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
              static_cast<char>(0x80 | (c & 0x3f))};
    }
    return std::string(trimmedBlanks(s));
  }
  if (f.kind == 'x') {
    const BinaryField half{'f', f.bytes / 2, 1, false};
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += elementText(half, in);
      s += ' ';
      s += elementText(half, in);
    }
    return s;
  }
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += elementText(f, in);
  }
  return s;
}

void decodeBinaryRows(std::string_view bytes, bool nullFlags, CatalogueTable* table) {
  std::vector<BinaryField> fields;
  for (const CatalogueColumn& c : table->columns) fields.push_back(binaryField(c));
  const std::size_t flagBytes = nullFlags ? (fields.size() + 7) / 8 : 0;
  ByteReader in(bytes);
  while (!in.done()) {
    const std::size_t rowStart = in.offset();
    const unsigned char* flags = in.take(flagBytes);
    std::vector<std::string> row(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) {
      std::string text = cellText(fields[k], in);
      const bool isNull = flagBytes && (flags[k / 8] & (0x80 >> (k % 8)));
      if (!isNull) row[k] = std::move(text);
    }
    // Rows of no bytes (empty bit arrays only) would never end the stream.
    if (in.offset() == rowStart) throw CatalogueError("the table's binary rows take no bytes");
    table->rows.push_back(std::move(row));
  }
}

// ---- the VOTable document ------------------------------------------------------

struct VoTableReader {
  CatalogueTable table;
  int tableDepth = 0;  // > 0 inside the first TABLE
  bool tableDone = false;
  bool inTd = false, inStream = false;
  std::string text;  // a TD's or STREAM's characters
  std::vector<std::string> row;
  bool binary = false, binary2 = false;
  std::string error;
  std::optional<double> coosysEpoch;

  static std::string_view local(const char* name) {
    const std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
  }
  static std::string attribute(const char** attrs, std::string_view key) {
    for (int i = 0; attrs[i]; i += 2)
      if (local(attrs[i]) == key) return attrs[i + 1];
    return "";
  }

  void start(const char* name, const char** attrs) {
    const std::string_view n = local(name);
    if (n == "COOSYS") {
      if (const auto e = epochText(attribute(attrs, "epoch"))) coosysEpoch = e;
    }
    if (tableDone) return;
    if (n == "TABLE") {
      ++tableDepth;
      return;
    }
    if (tableDepth == 0) return;
    if (n == "FIELD") {
      table.columns.push_back({attribute(attrs, "name"), attribute(attrs, "ucd"),
                               attribute(attrs, "unit"), attribute(attrs, "datatype"),
                               attribute(attrs, "arraysize")});
      if (table.columns.back().name.empty()) table.columns.back().name = attribute(attrs, "ID");
    } else if (n == "TR") {
      row.clear();
    } else if (n == "TD") {
      inTd = true;
      text.clear();
    } else if (n == "BINARY" || n == "BINARY2") {
      binary = true;
      binary2 = n == "BINARY2";
    } else if (n == "FITS") {
      throw CatalogueError("the table's data is a FITS file, which is not read here");
    } else if (n == "STREAM") {
      if (!attribute(attrs, "href").empty())
        throw CatalogueError(
            "the table's data is in another file (STREAM href), which is not read here");
      const std::string encoding = attribute(attrs, "encoding");
      if (encoding != "base64")
        throw CatalogueError("the table's STREAM is not base64 (\"" + encoding + "\")");
      inStream = true;
      text.clear();
    }
  }

  void end(const char* name) {
    if (tableDone || tableDepth == 0) return;
    const std::string_view n = local(name);
    if (n == "TD") {
      row.push_back(std::string(trimmedBlanks(text)));
      inTd = false;
    } else if (n == "TR") {
      row.resize(table.columns.size());
      table.rows.push_back(std::move(row));
      row.clear();
    } else if (n == "STREAM") {
      inStream = false;
      if (binary) decodeBinaryRows(base64Decoded(text), binary2, &table);
      text.clear();
    } else if (n == "TABLE") {
      if (--tableDepth == 0) tableDone = true;
    }
  }

  void characters(const char* s, int len) {
    if (inTd || inStream) text.append(s, static_cast<std::size_t>(len));
  }
};

extern "C" void voStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* r = static_cast<VoTableReader*>(data);
  if (!r->error.empty()) return;
  try {
    r->start(name, attrs);
  } catch (const CatalogueError& e) {
    r->error = e.what();
  }
}

extern "C" void voEnd(void* data, const XML_Char* name) {
  auto* r = static_cast<VoTableReader*>(data);
  if (!r->error.empty()) return;
  try {
    r->end(name);
  } catch (const CatalogueError& e) {
    r->error = e.what();
  }
}

extern "C" void voText(void* data, const XML_Char* s, int len) {
  static_cast<VoTableReader*>(data)->characters(s, len);
}

// ---- columns -------------------------------------------------------------------

int byUcd(const CatalogueTable& t, std::string_view ucd) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (lowerAscii(t.columns[i].ucd) == ucd) return static_cast<int>(i);
  return -1;
}

int byUcdPrefix(const CatalogueTable& t, std::string_view prefix, std::string_view also = {}) {
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const std::string u = lowerAscii(t.columns[i].ucd);
    if (u.rfind(prefix, 0) == 0 && (also.empty() || u.find(also) != std::string::npos))
      return static_cast<int>(i);
  }
  return -1;
}

int byName(const CatalogueTable& t, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names)
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (lowerAscii(t.columns[i].name) == n) return static_cast<int>(i);
  return -1;
}

int firstOf(int a, int b) { return a >= 0 ? a : b; }

// Degrees, or hours (*15) when hours; sexagesimal with blanks or colons.
std::optional<double> angleCell(std::string_view t, bool hours) {
  t = trimmedBlanks(t);
  if (t.empty()) return std::nullopt;
  double v = 0;
  if (tryParseNumber(t, &v)) return hours ? v * 15 : v;
  const auto s = sexagesimalValue(t);
  if (!s) return std::nullopt;
  return hours ? *s * 15 : *s;
}

double numberCell(const std::vector<std::string>& row, int column) {
  double v = 0;
  if (column < 0 || !tryParseNumber(trimmedBlanks(row[static_cast<std::size_t>(column)]), &v) ||
      !std::isfinite(v))
    return std::numeric_limits<double>::quiet_NaN();
  return v;
}

}  // namespace

CatalogueTable parseVoTable(std::string_view bytes) {
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                      XML_ParserFree);
  if (!parser) throw CatalogueError("out of memory for the XML reader");
  VoTableReader reader;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), voStart, voEnd);
  XML_SetCharacterDataHandler(parser.get(), voText);
  // Fed in pieces, as expat's length is an int.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    const bool last = at + n == bytes.size();
    if (XML_Parse(parser.get(), bytes.data() + at, static_cast<int>(n), last) != XML_STATUS_OK &&
        reader.error.empty())
      throw CatalogueError("not a well-formed VOTable: " +
                           std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                           " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())));
    if (!reader.error.empty()) throw CatalogueError(reader.error);
    at += n;
  } while (at < bytes.size());
  if (reader.table.columns.empty()) throw CatalogueError("the VOTable has no TABLE with FIELDs");
  // FIELDs after the data (not valid, but seen) leave rows short.
  for (auto& row : reader.table.rows) row.resize(reader.table.columns.size());
  reader.table.epoch = reader.coosysEpoch;
  return std::move(reader.table);
}

CatalogueTable parseDelimitedTable(std::string_view text) {
  CatalogueTable table;
  // The header line decides the separator: a tab anywhere in it makes it TSV.
  char separator = ',';
  for (std::size_t a = 0; a < text.size();) {
    std::size_t e = text.find('\n', a);
    if (e == std::string_view::npos) e = text.size();
    const std::string_view l = trimmedBlanks(text.substr(a, e - a));
    if (!l.empty() && l[0] != '#') {
      if (text.substr(a, e - a).find('\t') != std::string_view::npos) separator = '\t';
      break;
    }
    a = e + 1;
  }
  std::size_t at = 0;
  int line = 0;
  bool header = true;
  while (at < text.size()) {
    // One record: quoted fields may hold line breaks.
    std::vector<std::string> fields(1);
    bool quoted = false, any = false;
    const int firstLine = ++line;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (quoted) {
        if (c == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"')
            fields.back() += '"', ++at;
          else
            quoted = false;
        } else {
          if (c == '\n') ++line;
          fields.back() += c;
        }
      } else if (c == '"' && trimmedBlanks(fields.back()).empty()) {
        quoted = true;
        fields.back().clear();
        any = true;
      } else if (c == '\n') {
        ++at;
        break;
      } else if (c == separator) {
        fields.emplace_back();
        any = true;
      } else if (c != '\r') {
        fields.back() += c;
        any = any || kBlanks.find(c) == std::string_view::npos;
      }
    }
    if (quoted) throw CatalogueError("line " + std::to_string(firstLine) + ": unclosed quote");
    if (!any) continue;
    for (std::string& f : fields) f = std::string(trimmedBlanks(f));
    if (header) {
      if (!fields.front().empty() && fields.front()[0] == '#') continue;
      for (std::string& f : fields) table.columns.push_back({f, "", "", "", ""});
      header = false;
      continue;
    }
    if (fields.size() != table.columns.size())
      throw CatalogueError("line " + std::to_string(firstLine) + ": " +
                           std::to_string(fields.size()) + " fields, the header has " +
                           std::to_string(table.columns.size()));
    table.rows.push_back(std::move(fields));
  }
  if (table.columns.empty()) throw CatalogueError("no header line");
  return table;
}

CatalogueTable readCatalogueFile(const std::string& path) {
  std::string bytes;
  FileRefusal refusal;
  if (!readRegularFile(path, kMostCatalogueBytes, &bytes, nullptr, &refusal))
    throw CatalogueError(path + ": " +
                         (refusal.notRegular   ? std::string("Not a regular file")
                          : refusal.error != 0 ? std::string(std::strerror(refusal.error))
                                               : std::string("cannot be read")));
  std::string_view b = bytes;
  if (b.substr(0, 3) == "\xef\xbb\xbf") b.remove_prefix(3);
  try {
    const std::string_view start = trimmedBlanks(b);
    return !start.empty() && start[0] == '<' ? parseVoTable(b) : parseDelimitedTable(b);
  } catch (const CatalogueError& e) {
    throw CatalogueError(path + ": " + e.what());
  }
}

CatalogueColumns findCatalogueColumns(const CatalogueTable& t) {
  CatalogueColumns c;
  c.ra = firstOf(
      byUcd(t, "pos.eq.ra;meta.main"),
      firstOf(byUcd(t, "pos.eq.ra"), byName(t, {"ra", "ra_icrs", "raj2000", "_raj2000", "ra_j2000",
                                                "radeg", "ra_deg", "alpha_j2000"})));
  c.dec = firstOf(byUcd(t, "pos.eq.dec;meta.main"),
                  firstOf(byUcd(t, "pos.eq.dec"),
                          byName(t, {"dec", "de", "dec_icrs", "de_icrs", "dej2000", "_dej2000",
                                     "decj2000", "dec_j2000", "dedeg", "dec_deg", "delta_j2000"})));
  c.magnitude = firstOf(
      byUcdPrefix(t, "phot.mag", "meta.main"),
      firstOf(byUcdPrefix(t, "phot.mag"), byName(t, {"mag", "vmag", "gmag", "phot_g_mean_mag",
                                                     "rmag", "bmag", "jmag", "kmag"})));
  c.name = firstOf(byUcd(t, "meta.id;meta.main"),
                   firstOf(byUcd(t, "meta.id"), byName(t, {"name", "id", "source_id", "designation",
                                                           "main_id", "tyc", "ucac4"})));
  c.pmRa = firstOf(byUcd(t, "pos.pm;pos.eq.ra"), byName(t, {"pmra", "pm_ra"}));
  c.pmDec = firstOf(byUcd(t, "pos.pm;pos.eq.dec"), byName(t, {"pmde", "pmdec", "pm_dec"}));
  c.epoch = firstOf(byUcdPrefix(t, "time.epoch"), byName(t, {"ref_epoch", "epoch"}));
  return c;
}

std::vector<CatalogueSource> catalogueSources(const CatalogueTable& t, const CatalogueColumns& c) {
  std::vector<CatalogueSource> out;
  if (c.ra < 0 || c.dec < 0) return out;
  const std::string raUnit = lowerAscii(t.columns[static_cast<std::size_t>(c.ra)].unit);
  const bool raHours = raUnit == "h" || raUnit == "hour" || raUnit == "hourangle";
  auto pmScale = [&](int column) {
    if (column < 0) return 1.0;
    const std::string u = lowerAscii(t.columns[static_cast<std::size_t>(column)].unit);
    return u == "arcsec/yr" || u == "arcsec.yr-1" || u == "arcsec/a" || u == "arcs/yr" ||
                   u == "\"/yr"
               ? 1000.0
               : 1.0;
  };
  const double raPmScale = pmScale(c.pmRa), decPmScale = pmScale(c.pmDec);
  out.reserve(t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const std::vector<std::string>& row = t.rows[i];
    const std::string_view raText = row[static_cast<std::size_t>(c.ra)];
    // A sexagesimal RA is in hours whatever the unit says.
    const bool sexagesimal = trimmedBlanks(raText).find_first_of(" :") != std::string_view::npos;
    const auto ra = angleCell(raText, raHours || sexagesimal);
    const auto dec = angleCell(row[static_cast<std::size_t>(c.dec)], false);
    if (!ra || !dec || !std::isfinite(*ra) || !std::isfinite(*dec) || std::fabs(*dec) > 90)
      continue;
    CatalogueSource s;
    s.row = i;
    // In [0, 2 pi): a right ascension a hair below 360 deg rounds to 2 pi.
    double r = std::fmod(*ra, 360.0) * M_PI / 180;
    if (r < 0) r += 2 * M_PI;
    if (!(r < 2 * M_PI)) r = 0;
    s.at = {r, *dec * M_PI / 180};
    s.magnitude = numberCell(row, c.magnitude);
    if (c.name >= 0) s.name = row[static_cast<std::size_t>(c.name)];
    const double pmRa = numberCell(row, c.pmRa), pmDec = numberCell(row, c.pmDec);
    if (std::isfinite(pmRa) && std::isfinite(pmDec)) {
      s.hasProperMotion = true;
      s.pmRaCosDec = pmRa * raPmScale;
      s.pmDec = pmDec * decPmScale;
    }
    const double rowEpoch = numberCell(row, c.epoch);
    s.epoch = rowEpoch > 1000 && rowEpoch < 3000 ? rowEpoch : t.epoch.value_or(2000.0);
    out.push_back(std::move(s));
  }
  return out;
}

std::string catalogueRowText(const CatalogueTable& table, std::size_t row) {
  std::string text;
  if (row >= table.rows.size()) return text;
  const std::vector<std::string>& cells = table.rows[row];
  for (std::size_t c = 0; c < table.columns.size() && c < cells.size(); ++c) {
    if (!text.empty()) text += '\n';
    text += table.columns[c].name + ": " + cells[c];
  }
  return text;
}

int catalogueColumnNamed(const CatalogueTable& table, std::string_view name) {
  const std::string wanted = lowerAscii(name);
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    if (lowerAscii(table.columns[c].name) == wanted) return static_cast<int>(c);
  return -1;
}

}  // namespace vv
