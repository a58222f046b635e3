// The cut's result file: one primary 16-bit image, written through the
// project's atomic writer (a temporary file beside the result, renamed over
// it when complete). The header is kept until the samples are written and
// then put in front of them, so cards such as DATAMIN that are known only at
// the end are filled in without a second pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fits/atomic_file.h"

namespace getdss {

class CutFile {
 public:
  // n1 x n2 samples, signed or unsigned (stored with BZERO 32768). The first
  // cards are the structural ones: SIMPLE, BITPIX, NAXIS, NAXIS1, NAXIS2,
  // EXTEND, the two COMMENT cards on the format's reference, and for unsigned
  // samples BZERO and BSCALE.
  CutFile(const std::string& target, long n1, long n2, bool signedSamples);

  bool ok() const { return file_.ok(); }

  // Appends a header card, padded to 80 characters, characters outside
  // ' '..'~' made spaces and the keyword upper-cased. False for a keyword of
  // other characters than A-Z, 0-9, '-' and '_', and after the first row.
  bool card(const std::string& card);
  // Replaces the first card of that keyword; false when there is none.
  bool modifyCard(const std::string& key, const std::string& card);
  // The next image row, n1 samples (their 16 bits, signed or unsigned).
  bool row(const std::uint16_t* samples);
  // Writes the header, checks that every row came, and renames the file
  // over the target.
  bool commit();

 private:
  bool startData();

  vv::AtomicFile file_;
  long n1_, n2_;
  bool signed_;
  std::vector<std::string> cards_;
  off_t headerAt_ = -1;
  std::size_t headerBytes_ = 0;
  long rows_ = 0;
};

}  // namespace getdss
