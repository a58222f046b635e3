#include "fits/convert8.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fits/atomic_file.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "fits/parallel_rows.h"
#include "fits/render.h"
#include "fits/sample_scaling.h"

namespace vv {

namespace {

constexpr std::size_t kCard = 80, kBlock = 2880, kRowBufferSize = 40000;

// The value of columns 11-30 with the blanks dropped. A "/" stays in the text
// (ReadCardNumber would drop it), so it is handed on as another character
// that cannot belong to a number.
std::int32_t conversionCardValue(const char* card) {
  FitsCard copy;
  std::memset(copy, ' ', sizeof copy);
  for (int c = 10; c < 30; ++c) copy[c] = card[c] == '/' ? 'x' : card[c];
  return roundToInt32(ReadCardNumber(copy));
}

// Columns first..last (1-based) become blanks, then text is put to end in
// column last + text length.
void rewriteValue(char* card, int first, int last, const char* text) {
  for (int c = first; c <= last; ++c) card[c - 1] = ' ';
  std::memcpy(card + last, text, std::strlen(text));
}

bool startsWith(const char* card, const char* keyword) {
  return std::strncmp(card, keyword, std::strlen(keyword)) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

struct HeaderFacts {
  bool ended = false, sawBitpix = false, sawNaxis1 = false, sawNaxis2 = false;
  std::int32_t low = 0, high = 0, bzero = 0;
};

// The card rules: read the values, then change the card before it is written.
void applyCardRules(char* card, HeaderFacts& facts, FitsHeaderSummary& header,
                    const ViewerControls& controls) {
  if (startsWith(card, "BITPIX")) {
    header.bitpix = conversionCardValue(card);
    facts.sawBitpix = true;
    facts.low = 0;
    facts.high = header.bitpix == 8 ? 255 : 65535;
    // Columns 11-29, not only 28-29: a value in free format must not leave
    // digits before the new "8".
    rewriteValue(card, 11, 29, "8");
  }
  if (startsWith(card, "NAXIS1")) {
    header.naxis1 = conversionCardValue(card);
    facts.sawNaxis1 = true;
  }
  if (startsWith(card, "NAXIS2")) {
    header.naxis2 = conversionCardValue(card);
    facts.sawNaxis2 = true;
  }
  if (startsWith(card, "DATAMI")) {
    if (controls.useDatamin()) facts.low = conversionCardValue(card);
    rewriteValue(card, 11, 29, "0");
  }
  if (startsWith(card, "DATAMA")) {
    if (controls.useDatamin()) facts.high = conversionCardValue(card);
    rewriteValue(card, 11, 27, "255");
  }
  if (startsWith(card, "BZERO")) {
    facts.bzero = conversionCardValue(card);
    rewriteValue(card, 11, 29, "0");
  }
  if (startsWith(card, "SWMOD")) rewriteValue(card, 11, 50, "");
}

ConversionOutcome refusal(const std::string& source, const char* text) {
  ConversionOutcome out;
  out.kind = ConversionOutcome::Kind::refused;
  out.caption = source;
  out.text = text;
  return out;
}

}  // namespace

ConversionOutcome convertTo8BitFits(const std::string& source, const std::string& target,
                                    bool adjust, FitsState& state,
                                    const ViewerControls& controls) {
  ConversionOutcome out;
  std::unique_ptr<FitsReader> reader = FitsReader::open(source);
  if (!reader) {
    out.kind = ConversionOutcome::Kind::sourceUnreadable;
    return out;
  }
  if (sameFile(source, target)) return refusal(source, kTargetIsSource);
  AtomicFile file(target);
  if (!file.ok()) {
    out.kind = ConversionOutcome::Kind::targetUncreatable;
    out.caption = target;
    out.text = file.error();
    return out;
  }

  FitsHeaderSummary& header = state.header;
  HeaderFacts facts;
  FitsCard card;
  std::memset(card, ' ', sizeof card);
  std::uint64_t headerBytes = 0;
  // A short last card keeps the rest of the previous one; a read that gets
  // nothing means the file ended before END.
  while (reader->read(card, kCard) > 0) {
    headerBytes += kCard;
    applyCardRules(card, facts, header, controls);
    file.write(card, kCard);
    if (std::strncmp(card, "END", 3) == 0) {
      facts.ended = true;
      break;
    }
  }
  if (headerBytes % kBlock != 0) {
    std::vector<char> fill(kBlock - headerBytes % kBlock, 0);
    reader->read(fill.data(), fill.size());
    file.write(fill.data(), fill.size());
  }
  if (adjust) {
    const DisplayRange r = AdjustDisplayRange(DisplayRange{facts.low, facts.high},
                                              controls.background(), controls.brightness());
    facts.low = r.low;
    facts.high = r.high;
  }

  const SampleFormat format = sampleFormatFor(header.bitpix);
  const char* refused = nullptr;
  if (!facts.ended)
    refused = kNoEndCard;
  else if (!facts.sawBitpix)
    refused = kNoBitpixCard;
  else if (format == SampleFormat::unknown)
    refused = kUnsupportedBitpix;
  else if (!facts.sawNaxis1 || !facts.sawNaxis2)
    refused = kNoImageSize;
  else if (header.naxis1 > widestRow(format))
    refused = kTooLargeForConversion;
  else if (format == SampleFormat::unsigned8)
    refused = kAlreadyEightBit;
  if (refused != nullptr) {
    header.bitpix = 8;
    return refusal(source, refused);  // the temporary file goes, the target stays
  }

  if (header.naxis1 > 0 && header.naxis2 > 0) {
    const int width = header.naxis1;
    const RowScaler scaler(format, SampleScaling(facts.low, facts.high, facts.bzero));
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerSample(format)) * width;
    const RowSpan span{reader->descriptor(), reader->position(), width, header.naxis2, rowBytes};
    const bool inParallel = rowsSuitParallel(span);
    if (inParallel) {
      const off_t at = file.reserve(std::uint64_t(width) * std::uint64_t(header.naxis2));
      if (at >= 0) {
        const int err = scaleRowsInParallel(span, scaler, file.descriptor(), at);
        if (err != 0) file.fail(err);
      }
    }
    // Otherwise one row at a time. A short read leaves the rest of the buffer
    // as the previous row left it.
    std::vector<std::uint8_t> rowBuffer(inParallel ? 0 : kRowBufferSize, 0);
    for (int i = 0; !inParallel && i < header.naxis2; ++i) {
      reader->read(rowBuffer.data(), rowBytes);
      // The grey levels go straight into the output buffer (at most 20000).
      unsigned char* grey = file.append(static_cast<std::size_t>(width));
      if (grey == nullptr) break;
      scaler.scaleRow(rowBuffer.data(), width, grey);
    }
    const std::uint64_t dataBytes = std::uint64_t(width) * std::uint64_t(header.naxis2);
    if (dataBytes % kBlock != 0) file.writeZeros(kBlock - dataBytes % kBlock);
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
