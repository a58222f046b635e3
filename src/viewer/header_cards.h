// "All header cards...": every 80-character card of a file's header, as the
// FITS reader hands the file out (for a gzip or tile-compressed file, or an
// image in an extension, the header of the decoded plain image), and the
// search over them. No Qt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vv {

struct HeaderCards {
  // The cards in file order, the END card included; each 80 characters but
  // a last one cut short by the end of the file. Bytes outside printable
  // ASCII show as '?'.
  std::vector<std::string> cards;
  // An END card (keyword "END", columns 9-80 anything) ended the header.
  bool ended = false;
  // The header is the decoded image's, not the file's own bytes.
  bool decoded = false;
  // Why the file could not be opened (the reader's message); "" when it was.
  std::string failure;
};

// The header of the file at path, up to its END card, at most
// kMaxHeaderCards cards (header_scan.h).
HeaderCards readHeaderCards(const std::string& path);

// The indices of the cards that contain filter, ignoring ASCII letter case
// and blanks at either end of filter; all of them for a blank filter.
std::vector<std::size_t> cardsMatching(const std::vector<std::string>& cards,
                                       const std::string& filter);

// The line under the list: "12 of 345 cards", "1 of 1 card"; for a header
// without END ", no END card" follows.
std::string headerCardsCountText(std::size_t shown, const HeaderCards& header);

// The window's caption: "All header cards of m31.fit", the name without its
// folder; " (decoded)" follows for a decoded file.
std::string headerCardsCaption(const std::string& path, const HeaderCards& header);

}  // namespace vv
