#include "fits/convert8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fits/atomic_file.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "fits/parallel_rows.h"
#include "fits/render.h"
#include "fits/same_file.h"
#include "fits/sample_scaling.h"

namespace vv {

namespace {

constexpr std::size_t kCard = 80, kBlock = 2880, kRowBufferSize = 40000;

// A card's value rounded to an integer: the header scan's reading, columns
// 11 up to the comment.
std::int32_t conversionCardValue(const char* card) { return roundToInt32(ReadCardNumber(card)); }

// Columns first..last (1-based) become blanks, then text is put to end in
// column last + text length.
void rewriteValue(char* card, int first, int last, const char* text) {
  for (int c = first; c <= last; ++c) card[c - 1] = ' ';
  std::memcpy(card + last, text, std::strlen(text));
}

// The value becomes text, right-aligned to end in column 30. A value that
// ends by column 31 with its comment after (the fixed format) has columns
// 11-30 rewritten and keeps the rest. A free-format value that runs past
// column 30, or a comment that starts before column 32, is rebuilt in the
// fixed format: the value, then " / " and the comment's text, cut at column 80.
void setCardValue(char* card, const char* text) {
  const std::size_t end = cardValueEnd(card);
  bool valuePastColumn30 = false;
  for (std::size_t c = 30; c < end; ++c) valuePastColumn30 |= card[c] != ' ';
  if (end >= 31 && !valuePastColumn30) {
    rewriteValue(card, 11, 30 - static_cast<int>(std::strlen(text)), text);
    return;
  }
  char comment[kCard];
  std::size_t commentLength = 0;
  if (end < kCard) {
    std::size_t from = end + 1;
    while (from < kCard && card[from] == ' ') ++from;
    commentLength = kCard - from;
    std::memcpy(comment, card + from, commentLength);
  }
  std::memset(card + 10, ' ', kCard - 10);
  rewriteValue(card, 11, 30 - static_cast<int>(std::strlen(text)), text);
  if (commentLength > 0) {
    card[31] = '/';
    std::memcpy(card + 33, comment, std::min(commentLength, kCard - 33));
  }
}

bool startsWith(const char* card, const char* keyword) {
  return std::strncmp(card, keyword, std::strlen(keyword)) == 0;
}

// Columns 1-8 hold exactly keyword (blank-padded).
bool isKeyword(const char* card, const char* keyword) {
  const std::size_t n = std::strlen(keyword);
  if (std::strncmp(card, keyword, n) != 0) return false;
  for (std::size_t c = n; c < 8; ++c)
    if (card[c] != ' ') return false;
  return true;
}

// NAXIS3 ... NAXIS999: an axis past the second.
bool isHigherAxis(const char* card) {
  if (!startsWith(card, "NAXIS") || card[5] < '1' || card[5] > '9') return false;
  std::size_t c = 5;
  int axis = 0;
  for (; c < 8 && card[c] >= '0' && card[c] <= '9'; ++c) axis = axis * 10 + (card[c] - '0');
  for (; c < 8; ++c)
    if (card[c] != ' ') return false;
  return axis > 2;
}

// The number at columns from..: digits up to the first other character; -1
// without digits. *end is set to the column after them (0-based).
int indexAt(const char* card, std::size_t from, std::size_t* end) {
  int value = -1;
  std::size_t c = from;
  for (; c < 8 && card[c] >= '0' && card[c] <= '9'; ++c)
    value = (value < 0 ? 0 : value * 10) + (card[c] - '0');
  *end = c;
  return value;
}

// Whether columns from..8 after an index hold nothing but an optional
// alternate-description letter (A-Z) and blanks.
bool restIsAlternateLetter(const char* card, std::size_t from) {
  if (from < 8 && card[from] >= 'A' && card[from] <= 'Z') ++from;
  for (; from < 8; ++from)
    if (card[from] != ' ') return false;
  return true;
}

// A world coordinate card of an axis past the second (CTYPE3, CRPIX4A,
// PC1_3, CD3_1, PV3_1, ...): it describes an axis the copy no longer has.
bool isHigherAxisWcs(const char* card) {
  static constexpr const char* kAxisRoots[] = {"CTYPE", "CRPIX", "CRVAL", "CDELT",
                                               "CUNIT", "CROTA", "CRDER", "CSYER"};
  std::size_t end = 0;
  for (const char* root : kAxisRoots)
    if (startsWith(card, root)) {
      const int axis = indexAt(card, 5, &end);
      return axis > 2 && restIsAlternateLetter(card, end);
    }
  for (const char* root : {"PC", "CD", "PV", "PS"})
    if (startsWith(card, root)) {
      const int i = indexAt(card, 2, &end);
      if (i < 0 || end >= 8 || card[end] != '_') return false;
      const int j = indexAt(card, end + 1, &end);
      if (j < 0 || !restIsAlternateLetter(card, end)) return false;
      const bool matrix = root[1] == 'C' || root[1] == 'D';  // PC, CD: both indices are axes
      return i > 2 || (matrix && j > 2);
    }
  return false;
}

struct HeaderFacts {
  bool ended = false, sawBitpix = false, sawNaxis1 = false, sawNaxis2 = false;
  std::int32_t low = 0, high = 0, bzero = 0;
  std::int32_t axes = 0;    // the source's NAXIS
  bool groups = false;      // GROUPS = T
  AxisLengths lengths;      // the source's NAXIS and NAXISn
  std::uint64_t bytes = 0;  // header bytes read, fill excluded
};

// The card rules: read the values, then change the card before it is written.
// Beside the sample coding (BITPIX, DATAMIN, DATAMAX, BZERO, SWMOD), the copy
// says what it holds: BSCALE 1.0 (the grey levels are the values), no
// CHECKSUM, DATASUM or BLANK card (they describe the source's data), and two
// axes (only the first plane is written; of a source with more, the world
// coordinate cards of the axes past the second go too).
void applyCardRules(char* card, HeaderFacts& facts, FitsHeaderSummary& header,
                    const ViewerControls& controls) {
  facts.lengths.note(card);
  if (startsWith(card, "BITPIX")) {
    header.bitpix = conversionCardValue(card);
    facts.sawBitpix = true;
    facts.low = 0;
    facts.high = header.bitpix == 8 ? 255 : 65535;
    setCardValue(card, "8");
  }
  if (isKeyword(card, "NAXIS1")) {
    header.naxis1 = conversionCardValue(card);
    facts.sawNaxis1 = true;
  }
  if (isKeyword(card, "NAXIS2")) {
    header.naxis2 = conversionCardValue(card);
    facts.sawNaxis2 = true;
  }
  if (startsWith(card, "DATAMI")) {
    if (controls.useDatamin()) facts.low = conversionCardValue(card);
    setCardValue(card, "0");
  }
  if (startsWith(card, "DATAMA")) {
    if (controls.useDatamin()) facts.high = conversionCardValue(card);
    setCardValue(card, "255");
  }
  if (startsWith(card, "BZERO")) {
    facts.bzero = conversionCardValue(card);
    setCardValue(card, "0");
  }
  if (startsWith(card, "SWMOD")) rewriteValue(card, 11, 50, "");
  if (isKeyword(card, "BSCALE")) setCardValue(card, "1.0");
  if (isKeyword(card, "NAXIS")) {
    facts.axes = conversionCardValue(card);
    if (facts.axes > 2) setCardValue(card, "2");
  }
  if (isKeyword(card, "GROUPS"))
    facts.groups = std::string_view(card + 10, 20).find('T') != std::string_view::npos;
  // The copy has two axes: a world coordinate description of more says two.
  if (startsWith(card, "WCSAXES") && restIsAlternateLetter(card, 7) && facts.axes > 2 &&
      conversionCardValue(card) > 2)
    setCardValue(card, "2");
  if (isKeyword(card, "CHECKSUM") || isKeyword(card, "DATASUM") || isKeyword(card, "BLANK") ||
      isHigherAxis(card) || (facts.axes > 2 && isHigherAxisWcs(card)))
    std::memset(card, ' ', kCard);
}

ConversionOutcome refusal(const std::string& source, const char* text) {
  ConversionOutcome out;
  out.kind = ConversionOutcome::Kind::refused;
  out.caption = source;
  out.text = text;
  return out;
}

// Step: the cards up to END, each through the card rules, copied to file. A
// short last card keeps the rest of the previous one; a read that gets nothing
// means the file ended before END, as does a header longer than the scan's cap.
void copyHeader(FitsReader& reader, AtomicFile& file, HeaderFacts& facts, FitsHeaderSummary& header,
                const ViewerControls& controls) {
  FitsCard card;
  std::memset(card, ' ', sizeof card);
  while (facts.bytes < kMaxHeaderCards * kCard && reader.read(card, kCard) > 0) {
    facts.bytes += kCard;
    applyCardRules(card, facts, header, controls);
    file.write(card, kCard);
    if (std::strncmp(card, "END", 3) == 0) {
      facts.ended = true;
      return;
    }
  }
}

// Step: the rest of the header's last block, copied as it stands.
void copyHeaderFill(FitsReader& reader, AtomicFile& file, const HeaderFacts& facts) {
  if (facts.bytes % kBlock == 0) return;
  std::vector<char> fill(kBlock - facts.bytes % kBlock, 0);
  reader.read(fill.data(), fill.size());
  file.write(fill.data(), fill.size());
}

// Step: why the source is not converted, or nullptr. A source shorter than
// its header says would give rows that are not in it.
const char* refusalOf(const HeaderFacts& facts, const FitsHeaderSummary& header,
                      SampleFormat format, const FitsReader& reader) {
  if (!facts.ended) return kNoEndCard;
  if (!facts.sawBitpix) return kNoBitpixCard;
  if (header.bitpix == 64) return kSixtyFourBitNotRead;
  if (format == SampleFormat::unknown) return kUnsupportedBitpix;
  if (facts.groups && facts.sawNaxis1 && header.naxis1 == 0) return kRandomGroupsNoImage;
  if (!facts.sawNaxis1 || (!facts.sawNaxis2 && facts.axes != 1)) return kNoImageSize;
  if (facts.lengths.empty()) return kEmptyAxisNoImage;
  if (header.naxis1 > widestRow(format)) return kTooLargeForConversion;
  if (format == SampleFormat::unsigned8) return kAlreadyEightBit;
  if (fileShorterThanHeader(reader, reader.position(), header)) return kShorterThanHeader;
  return nullptr;
}

// Step: the first naxis1 x naxis2 samples as grey levels, then zeros to the
// block end. Large files go by blocks on a few threads; others row by row.
// Returns false when the source changed under the reading (a read came back
// short, or its size moved): what was written is not the source's.
bool writeGreyLevels(FitsReader& reader, AtomicFile& file, const FitsHeaderSummary& header,
                     SampleFormat format, const SampleScaling& scaling) {
  if (header.naxis1 <= 0 || header.naxis2 <= 0) return true;
  const int width = header.naxis1;
  const RowScaler scaler(format, scaling);
  const std::size_t rowBytes = static_cast<std::size_t>(bytesPerSample(format)) * width;
  const std::uint64_t dataBytes = std::uint64_t(width) * std::uint64_t(header.naxis2);
  const RowSpan span{reader.descriptor(), reader.position(), width, header.naxis2, rowBytes};
  const ImageRows rows(span);
  bool shortRead = false;
  if (rowsSuitParallel(span)) {
    const off_t at = file.reserve(dataBytes);
    if (at >= 0) {
      const int err = scaleRowsInParallel(rows, scaler, file.descriptor(), at);
      if (err != 0) file.fail(err);
    }
  } else {
    std::vector<std::uint8_t> rowBuffer(kRowBufferSize, 0);
    for (int i = 0; i < header.naxis2 && !shortRead; ++i) {
      shortRead = reader.read(rowBuffer.data(), rowBytes) < rowBytes;
      // The grey levels go straight into the output buffer (at most 20000).
      unsigned char* grey = file.append(static_cast<std::size_t>(width));
      if (grey == nullptr) break;
      scaler.scaleRow(rowBuffer.data(), width, grey);
    }
  }
  if (shortRead || rows.changed()) return false;
  if (dataBytes % kBlock != 0) file.writeZeros(kBlock - dataBytes % kBlock);
  return true;
}

}  // namespace

ConversionOutcome convertTo8BitFits(const std::string& source, const std::string& target,
                                    bool adjust, FitsState& state, const ViewerControls& controls) {
  ConversionOutcome out;
  std::string failure;
  std::unique_ptr<FitsReader> reader = FitsReader::open(source, &failure);
  if (!reader) {
    if (failure != kErrorLoadingFitsFile) return refusal(source, failure.c_str());
    out.kind = ConversionOutcome::Kind::sourceUnreadable;
    return out;
  }
  if (sameFile(source, target)) return refusal(source, kTargetIsSource);
  AtomicFile file(target);
  if (!file.ok()) {
    // A target that exists but may not be replaced is worth a warning.
    const bool refused = file.targetRefused();
    out.kind =
        refused ? ConversionOutcome::Kind::writeFailed : ConversionOutcome::Kind::targetUncreatable;
    out.caption = target;
    out.text = refused ? "Cannot write " + target + ": " + file.error() : file.error();
    return out;
  }

  FitsHeaderSummary& header = state.header;
  HeaderFacts facts;
  copyHeader(*reader, file, facts, header, controls);
  copyHeaderFill(*reader, file, facts);
  if (adjust) {
    const DisplayRange r = AdjustDisplayRange(DisplayRange{facts.low, facts.high},
                                              controls.background(), controls.brightness());
    facts.low = r.low;
    facts.high = r.high;
  }
  const SampleFormat format = sampleFormatFor(header.bitpix);
  if (facts.axes == 1 && !facts.sawNaxis2) header.naxis2 = 1;  // one row
  if (const char* refused = refusalOf(facts, header, format, *reader)) {
    header.bitpix = 8;
    return refusal(source, refused);  // the temporary file goes, the target stays
  }
  if (!writeGreyLevels(*reader, file, header, format,
                       SampleScaling(facts.low, facts.high, facts.bzero))) {
    header.bitpix = 8;
    return refusal(source, kShorterThanHeader);  // the temporary file goes, the target stays
  }
  reader.reset();
  if (!file.commit()) {
    out.kind = ConversionOutcome::Kind::writeFailed;
    out.caption = target;
    out.text = "Cannot write " + target + ": " + file.error();
  }
  return out;
}

}  // namespace vv
