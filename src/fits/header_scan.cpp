#include "fits/header_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string_view>

#include "fits/fits_reader.h"
#include "fits/image_display.h"
#include "fits/sample_scaling.h"
#include "sky/rotation.h"

namespace vv {

namespace {

constexpr std::size_t kCardSize = 80;
constexpr std::uint64_t kBlockSize = 2880;
constexpr double kPi = std::numbers::pi;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when the card holds `text` from 1-based column `column` on.
template <std::size_t N>
bool at(const char* card, int column, const char (&text)[N]) {
  return std::memcmp(card + column - 1, text, N - 1) == 0;
}

char column(const char* card, int c) { return card[c - 1]; }

// True when the keyword (columns 1-8) ends before `column`: that column and
// the rest up to column 8 are blank. CRPIX1A (an alternate description's
// card) or CRPIX10 (axis ten) is then not CRPIX1.
bool keywordEndsAt(const char* card, int column) {
  for (int c = column; c <= 8; ++c)
    if (card[c - 1] != ' ') return false;
  return true;
}

// Columns 12, 13, ... up to the next "'" or column 79: ReadCardText's length.
std::size_t cardTextLength(const char* card) {
  const void* quote = std::memchr(card + 12, '\'', 79 - 12);
  return quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - (card + 11)) : 68;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a decimal text that fits the number form but that from_chars
// finds out of range: an overflow is an infinity, an underflow a zero.
double outOfRange(std::string_view mantissa, long long exponent, bool negative) {
  long long magnitude = 0;  // decimal exponent of the leading non-zero digit, roughly
  const std::size_t point = mantissa.find('.');
  const std::size_t intDigits = point == std::string_view::npos ? mantissa.size() : point;
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
  magnitude = first < intDigits ? static_cast<long long>(intDigits - first)
                                : -static_cast<long long>(first - intDigits);
  const double v = exponent + magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -v : v;
}

// A card value read by the number form: optional sign, digits, optional "."
// and digits, optional E/e, sign and digits. Parsing stops at the first
// character that does not fit.
struct NumberText {
  bool negative = false;
  const char* mantissa = nullptr;  // digits and point, no sign
  const char* mantissaEnd = nullptr;
  std::uint64_t digits = 0;  // the first kExactDigits digits as an integer
  int digitCount = 0, fractionDigits = 0;
  long long exponent = 0;  // capped far beyond any double's
  bool exponentFits = true;
  const char* stop = nullptr;  // the first character not read
};

// Up to 19 digits fit an unsigned 64-bit integer exactly.
constexpr int kExactDigits = 19;

NumberText scanNumberText(const char* p, const char* end) {
  NumberText t;
  if (p < end && (*p == '+' || *p == '-')) t.negative = *p++ == '-';
  t.mantissa = p;
  // Locals, not t's fields: the compiler must assume that a char read may
  // alias anything stored through a reference.
  std::uint64_t digits = 0;
  int digitCount = 0;
  const auto takeDigits = [&] {
    const char* first = p;
    for (; p < end && isDigit(*p); ++p, ++digitCount)
      if (digitCount < kExactDigits) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    return static_cast<int>(p - first);
  };
  takeDigits();
  if (p < end && *p == '.') {
    ++p;
    t.fractionDigits = takeDigits();
  }
  t.mantissaEnd = p;
  t.digits = digits;
  t.digitCount = digitCount;
  if (digitCount > 0 && p < end && (*p == 'E' || *p == 'e')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q < end && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
    const char* exponentDigits = q;
    long long exponent = 0;
    for (; q < end && isDigit(*q); ++q)
      if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
    t.exponent = negativeExponent ? -exponent : exponent;
    if (q == exponentDigits)
      t.exponentFits = false;
    else
      p = q;
  }
  t.stop = p;
  return t;
}

// wholeText: the scan read the whole text. Then a text that fits gives its
// correctly rounded value; any other gives its mantissa digits as a whole number.
double numberValue(const NumberText& t, bool wholeText) {
  if (wholeText && t.digitCount > 0 && t.exponentFits) {
    // Exact digits times an exact power of ten: one rounding, the correct one.
    const long long scale = t.exponent - t.fractionDigits;
    if (t.digitCount <= kExactDigits && t.digits <= (std::uint64_t{1} << 53) && scale >= -22 &&
        scale <= 22) {
      double value = static_cast<double>(t.digits);
      value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
      return t.negative ? -value : value;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(t.mantissa, t.stop, value);
    if (ec == std::errc::result_out_of_range)
      return outOfRange({t.mantissa, static_cast<std::size_t>(t.mantissaEnd - t.mantissa)},
                        t.exponent, t.negative);
    if (ec == std::errc{} && end == t.stop) return t.negative ? -value : value;
  }
  // Not the number form: the digits before the first misfit as a whole number,
  // no sign, no point, no exponent. Up to 19 digits convert with one rounding.
  if (t.digitCount <= kExactDigits) return static_cast<double>(t.digits);
  char all[kCardSize];
  std::size_t n = 0;
  for (const char* p = t.mantissa; p < t.mantissaEnd; ++p)
    if (*p != '.') all[n++] = *p;
  double value = 0;
  std::from_chars(all, all + n, value);
  return value;
}

// The index of an AMDX/AMDY card: column 5, or columns 5-6 when 6 is not
// blank, read as a decimal integer (digits before any other character).
int coefficientIndex(const char* card) {
  const char* text = card + 4;
  const int length = column(card, 6) == ' ' ? 1 : 2;
  int i = 0;
  bool negative = false;
  if (length == 2 && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  int value = 0;
  for (; i < length && isDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// What one load keeps beside the header summary.
struct ScanLocals {
  std::int32_t bzero = 0;
  double crota1 = 0, crota2 = 0;
  bool sawCd = false;                     // a CD card in this header
  bool sawCdelt2 = false;                 // a CDELT2 card in this header
  bool sawAmdx = false, sawAmdy = false;  // coefficient cards in this header
  std::string cards;                      // every card read, for WCSLIB
  std::string ctype1, ctype2;             // the primary CTYPE1/CTYPE2 values, trimmed
  bool sawCtype = false;
  std::string radesys;      // the primary RADESYS (or RADECSYS), trimmed
  double equinox = 2000;    // the primary EQUINOX (or EPOCH)
  bool worldCards = false;  // PC, PV, LONPOLE, ... of the primary description
  bool groups = false;      // GROUPS = T
  bool sawNaxis1 = false;
  AxisLengths axes;  // NAXIS (-1 without the card) and the axes without pixels
};

// Rows 5-10 of the table (see applyCard), for a card of the primary
// description.
void applyPrimaryWcsCard(const char* card, LinearSolution& lin, ScanLocals& scan) {
  const auto number = [card] { return ReadCardNumber(card); };
  const char c6 = column(card, 6);
  if (at(card, 1, "CROTA2")) scan.crota2 = number();  // 5
  if (at(card, 1, "CROTA1")) scan.crota1 = number();  // 6
  if (at(card, 1, "CRPIX")) {                         // 7
    if (c6 == '1') lin.crpix1 = number();
    if (c6 == '2') lin.crpix2 = number();
  }
  if (at(card, 1, "CDELT")) {  // 8
    if (c6 == '1') lin.cdelt1 = number();
    if (c6 == '2') {
      lin.cdelt2 = number();
      scan.sawCdelt2 = true;
    }
  }
  if (at(card, 1, "CRVAL")) {  // 9
    if (c6 == '1') lin.crval1 = number() * kPi / 180;
    if (c6 == '2') lin.crval2 = number() * kPi / 180;
  }
  if (at(card, 1, "CD")) {  // 10
    double* element = at(card, 3, "1_1")   ? &lin.cd.cd1_1
                      : at(card, 3, "1_2") ? &lin.cd.cd1_2
                      : at(card, 3, "2_1") ? &lin.cd.cd2_1
                      : at(card, 3, "2_2") ? &lin.cd.cd2_2
                                           : nullptr;
    if (element) {
      *element = number();
      scan.sawCd = true;
    }
  }
}

// The primary description's cards that the linear solution does not
// describe: a header with any of them goes to WCSLIB.
void noteWorldCard(const char* card, ScanLocals& scan) {
  std::string_view key(card, 8);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  if (key.empty() || !(card[8] == '=' && card[9] == ' ')) return;
  const auto value = [card] {
    std::string v = ReadCardText(card);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  };
  const bool primary = isDigit(key.back());  // no alternate letter after the axis number
  const auto indexed = [&](std::string_view root) {
    return primary && key.size() > root.size() && key.starts_with(root) &&
           isDigit(key[root.size()]);
  };
  scan.axes.note(card);
  if (key == "NAXIS1") {
    scan.sawNaxis1 = true;
  } else if (key == "GROUPS") {
    scan.groups = std::string_view(card + 10, 20).find('T') != std::string_view::npos;
  } else if (key == "CTYPE1") {
    scan.ctype1 = value();
    scan.sawCtype = true;
  } else if (key == "CTYPE2") {
    scan.ctype2 = value();
    scan.sawCtype = true;
  } else if (key == "RADESYS" || key == "RADECSYS") {
    scan.radesys = value();
  } else if (key == "EQUINOX" || (key == "EPOCH" && scan.equinox == 2000)) {
    scan.equinox = ReadCardNumber(card);
  } else if (indexed("PC") || indexed("PV") || indexed("PS") || indexed("CUNIT") ||
             key == "LONPOLE" || key == "LATPOLE" || key == "A_ORDER" || key == "B_ORDER" ||
             indexed("DP") || indexed("DQ") || indexed("CPDIS") || indexed("CQDIS")) {
    // CUNITi other than degrees is rare, but the linear solution takes degrees.
    if (!(indexed("CUNIT") && value() == "deg")) scan.worldCards = true;
  }
}

// Whether the header's world coordinates go beyond the linear solution: a
// CTYPE pair other than RA---TAN/DEC--TAN, a world card the linear solution
// does not read, or a frame other than ICRS or FK5 J2000. A header without
// CTYPE1/CTYPE2 keeps the linear solution, whatever else it holds.
bool beyondLinear(const ScanLocals& scan) {
  if (!scan.sawCtype) return false;
  if (scan.ctype1 != "RA---TAN" || scan.ctype2 != "DEC--TAN" || scan.worldCards) return true;
  if (scan.radesys.empty()) return scan.equinox != 2000;
  return !(scan.radesys == "ICRS" || (scan.radesys == "FK5" && scan.equinox == 2000));
}

// Every row of the keyword table in header_scan.h, in row order; each sees
// what the earlier ones set from the same card. Every test compares column 1
// first, so the card's first letter picks the rows that can meet it (in row
// order; the numbers in the comments are the table's rows); the others cannot.
void applyCard(const char* card, FitsState& state, const ViewerControls& controls,
               ScanLocals& scan) {
  FitsHeaderSummary& h = state.header;
  LinearSolution& lin = h.linear;
  DssPlateModel& plate = h.plate;
  const auto number = [card] { return ReadCardNumber(card); };
  const auto integer = [card] { return roundToInt32(ReadCardNumber(card)); };
  // Assigning in place keeps the field's storage from card to card.
  const auto setText = [card](std::string& field) {
    field.assign(card + 11, cardTextLength(card));
  };
  const char c4 = column(card, 4), c6 = column(card, 6), c7 = column(card, 7);

  switch (card[0]) {
    case 'A':
      // 11, 12. Indices outside 1..20 (AMDX0, AMDY21, AMDXQ) are ignored.
      if (at(card, 1, "AMDX")) {
        const int n = coefficientIndex(card);
        if (n >= 1 && n <= 20) {
          plate.amdx[n - 1] = number();
          scan.sawAmdx = true;
        }
      }
      if (at(card, 1, "AMDY")) {
        const int n = coefficientIndex(card);
        if (n >= 1 && n <= 20) {
          plate.amdy[n - 1] = number();
          scan.sawAmdy = true;
        }
      }
      break;
    case 'B':
      if (at(card, 1, "BITPIX")) {  // 1
        h.bitpix = integer();
        state.displayRange = {0, h.bitpix == 8 ? 255 : 65535};
      }
      if (at(card, 1, "BZERO")) scan.bzero = integer();   // 4
      if (at(card, 1, "BANDPAS")) h.bandpass = number();  // 23
      break;
    case 'C':
      // Rows 5-10 take only the primary description's keywords: the keyword
      // ends after the axis number (or the CD element), so an alternate
      // description's CRPIX1A or CD1_1B and axis ten's CRPIX10 are passed by.
      if (keywordEndsAt(card, at(card, 1, "CD") && isDigit(column(card, 3)) ? 6 : 7))
        applyPrimaryWcsCard(card, lin, scan);
      if (at(card, 1, "CNPIX1")) plate.cnpix1 = integer();  // 14
      if (at(card, 1, "CNPIX2")) plate.cnpix2 = integer();  // 15
      break;
    case 'D':
      if (at(card, 1, "DATAM") && controls.useDatamin()) {  // 3
        if (at(card, 6, "IN")) state.displayRange.low = integer();
        if (at(card, 6, "AX")) state.displayRange.high = integer();
      }
      if (at(card, 1, "DATE-OB")) setText(h.dateObs);  // 24
      break;
    case 'E':
      if (at(card, 1, "EQUINOX")) h.equinox = number();   // 21
      if (at(card, 1, "EXPOSUR")) h.exposure = number();  // 22
      break;
    case 'I':
      if (at(card, 1, "INSTRUM")) setText(h.instrument);  // 30
      break;
    case 'N':
      // 2. The keyword ends after the axis number: NAXIS10 or NAXIS1A is
      // not NAXIS1.
      if (at(card, 1, "NAXIS") && keywordEndsAt(card, 7)) {
        if (c6 == '1') h.naxis1 = integer();
        if (c6 == '2') h.naxis2 = integer();
      }
      break;
    case 'O':
      if (at(card, 1, "ORIGIN")) setText(h.origin);  // 29
      break;
    case 'P':
      if (at(card, 1, "PPO")) {  // 13
        if (c4 == '3') plate.ppo3 = number();
        if (c4 == '6') plate.ppo6 = number();
      }
      if (at(card, 1, "PLTRA")) {  // 18
        if (c6 == 'H') plate.plateCentreRa = number() * kPi / 12;
        if (c6 == 'M') plate.plateCentreRa += number() * kPi / 720;
        if (c6 == 'S') plate.plateCentreRa += number() * kPi / 43200;
      }
      // 19. PLTDECSN meets both the sign test and the seconds test (its column
      // 7 is "S", its quoted sign reads as 0): it multiplies the declination so
      // far by the new sign, which a following PLTDECD replaces.
      if (at(card, 1, "PLTDE")) {
        if (column(card, 8) == 'N') h.plateDecSign = column(card, 12) == '-' ? -1.0 : 1.0;
        if (c7 == 'D') plate.plateCentreDec = number() * kPi / 180;
        if (c7 == 'M') plate.plateCentreDec += number() * kPi / 10800;
        if (c7 == 'S')
          plate.plateCentreDec = (plate.plateCentreDec + number() * kPi / 648000) * h.plateDecSign;
      }
      if (at(card, 1, "PLTLABE")) setText(h.plateLabel);  // 26
      if (at(card, 1, "PLATEID")) setText(h.plateId);     // 27
      break;
    case 'S':
      if (at(card, 1, "SUBSAM")) h.subsample = integer();  // 20
      break;
    case 'T':
      if (at(card, 1, "TELESCO")) setText(h.telescope);  // 28
      if (at(card, 1, "TIME-OB")) setText(h.timeObs);    // 31
      break;
    case 'U':
      if (at(card, 1, "UT")) setText(h.ut);  // 25: every keyword beginning with UT
      break;
    case 'X':
      if (at(card, 1, "XPIXEL")) plate.xPixelSize = number();  // 16
      break;
    case 'Y':
      if (at(card, 1, "YPIXEL")) plate.yPixelSize = number();  // 17
      break;
    default:
      break;
  }
}

// The linear solution after the cards. The header's own CD cards win; only a
// header with a CDELT2 of its own (and no CD cards) gets the matrix from scale
// and rotation. cdelt1/cdelt2 survive from file to file, so testing their
// values alone would give a file without any scale the previous file's.
void completeLinearSolution(FitsHeaderSummary& h, ScanLocals& scan) {
  LinearSolution& lin = h.linear;
  if (!scan.sawCd && scan.sawCdelt2 && lin.cdelt2 != 0) {
    if (scan.crota1 == 0) scan.crota1 = scan.crota2;
    lin.cd = cdFromCdelt(lin.cdelt1, lin.cdelt2, scan.crota1, scan.crota2);
    h.northAngle = -scan.crota2 * kPi / 180;
  } else {
    h.northAngle = northAngleFromCd(lin.cd);
  }
  const CdMatrix& cd = lin.cd;
  h.ownLinearSolution = cd.cd1_1 != 0 || cd.cd1_2 != 0 || cd.cd2_1 != 0 || cd.cd2_2 != 0;
  h.ownPlateSolution = scan.sawAmdx && scan.sawAmdy;
}

}  // namespace

std::size_t cardValueEnd(const char* card) {
  const char* const end = card + kCardSize;
  const char* p = card + 10;
  while (p < end && *p == ' ') ++p;
  if (p < end && *p == '\'') {
    // A quoted text may hold a "/"; two quotes in a row are a quote inside it.
    for (++p; p < end; ++p) {
      if (*p != '\'') continue;
      if (p + 1 < end && p[1] == '\'') {
        ++p;
        continue;
      }
      ++p;
      break;
    }
  }
  const void* slash = p < end ? std::memchr(p, '/', static_cast<std::size_t>(end - p)) : nullptr;
  return slash ? static_cast<std::size_t>(static_cast<const char*>(slash) - card) : kCardSize;
}

std::string cardStringValue(const char* card) {
  const char* const end = card + kCardSize;
  const char* p = card + 10;
  while (p < end && *p == ' ') ++p;
  if (p == end || *p != '\'') return {};
  std::string text;
  for (++p; p < end; ++p) {
    if (*p == '\'') {
      if (p + 1 == end || p[1] != '\'') break;
      ++p;
    }
    text += *p;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void AxisLengths::note(const char* card) {
  if (!at(card, 1, "NAXIS") || card[8] != '=') return;
  int n = 0;
  int c = 5;
  for (; c < 8 && isDigit(card[c]); ++c) n = n * 10 + (card[c] - '0');
  if (!keywordEndsAt(card, c + 1)) return;
  const double value = ReadCardNumber(card);
  if (c == 5) {
    naxis = roundToInt32(value);
  } else if (n >= 1 && !(value >= 1) && (shortest == 0 || n < shortest)) {
    shortest = n;
  }
}

double ReadCardNumber(const char* card) {
  // The usual value is one run after blanks, followed by nothing but blanks
  // up to the comment: it is read in place. Only a value with a blank inside
  // it is gathered first.
  const char* const last = card + cardValueEnd(card);
  const char* begin = card + 10;
  while (begin < last && *begin == ' ') ++begin;
  const NumberText inPlace = scanNumberText(begin, last);
  const char* rest = inPlace.stop;
  while (rest < last && *rest == ' ') ++rest;
  if (rest == last) return numberValue(inPlace, true);

  char gathered[kCardSize];
  std::size_t length = 0;
  for (const char* p = begin; p < last; ++p)
    if (*p != ' ') gathered[length++] = *p;
  const NumberText text = scanNumberText(gathered, gathered + length);
  return numberValue(text, text.stop == gathered + length);
}

std::string ReadCardText(const char* card) { return std::string(card + 11, cardTextLength(card)); }

std::int32_t roundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::optional<ScanResult> ScanFitsHeader(FitsReader& reader, FitsState& state,
                                         const ViewerControls& controls) {
  FitsHeaderSummary& h = state.header;
  ScanLocals scan;  // crota2, crota1 and bzero start at 0
  h.linear.crval1 = h.linear.crval2 = 0;
  h.subsample = 1;
  h.linear.cd = {};
  h.ownPlateSolution = h.ownLinearSolution = false;
  h.beyondLinear = false;
  h.randomGroups = false;
  h.emptyAxis = false;
  h.world.reset();
  h.worldRefusal.clear();
  for (std::string* s : {&h.dateObs, &h.ut, &h.plateLabel, &h.plateId, &h.telescope, &h.instrument,
                         &h.origin, &h.timeObs})
    s->clear();

  // A short read leaves the rest of the card as the previous card had it.
  char card[kCardSize];
  std::memset(card, ' ', sizeof card);
  std::uint64_t consumed = 0;
  for (;;) {
    // A file without END ends here, at the first read that gets nothing.
    if (consumed >= kMaxHeaderCards * kCardSize || reader.read(card, kCardSize) == 0)
      return std::nullopt;
    consumed += kCardSize;
    applyCard(card, state, controls, scan);
    noteWorldCard(card, scan);
    scan.cards.append(card, kCardSize);
    if (at(card, 1, "END")) break;  // ENDTIME and the like end it too
  }
  completeLinearSolution(h, scan);
  // A one-dimensional image is one row, whatever the file before set.
  if (scan.axes.naxis == 1) h.naxis2 = 1;
  h.randomGroups = scan.groups && scan.sawNaxis1 && h.naxis1 == 0;
  h.emptyAxis = !h.randomGroups && scan.axes.empty();
  if (beyondLinear(scan)) {
    h.beyondLinear = true;
    WorldSolution::Reading world = WorldSolution::read(scan.cards);
    h.world = std::move(world.solution);
    h.worldRefusal = std::move(world.refusal);
  }

  ScanResult result;
  result.bzero = scan.bzero;
  result.dataStart = consumed;
  if (const std::uint64_t rest = consumed % kBlockSize; rest != 0) {
    char skipped[kBlockSize];
    reader.read(skipped, kBlockSize - rest);  // a short file is passed over
    result.dataStart += kBlockSize - rest;
  }
  return result;
}

bool fileShorterThanHeader(const FitsReader& reader, std::uint64_t dataStart,
                           const FitsHeaderSummary& header) {
  const std::uint64_t bytes = bytesPerSample(sampleFormatFor(header.bitpix));
  if (header.naxis1 <= 0 || header.naxis2 <= 0 || bytes == 0) return false;
  const std::uint64_t samples = std::uint64_t(header.naxis1) * std::uint64_t(header.naxis2);
  return reader.size() < dataStart + samples * bytes;
}

}  // namespace vv
