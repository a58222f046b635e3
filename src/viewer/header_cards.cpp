#include "viewer/header_cards.h"

#include <algorithm>

#include "base/ascii_text.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"

namespace vv {

namespace {

constexpr std::size_t kCardSize = 80;

bool isEndCard(const std::string& card) {
  return card.size() >= 8 && card.compare(0, 8, "END     ") == 0;
}

}  // namespace

HeaderCards readHeaderCards(const std::string& path) {
  HeaderCards header;
  const std::unique_ptr<FitsReader> reader = FitsReader::open(path, &header.failure);
  if (!reader) {
    if (header.failure.empty()) header.failure = kErrorLoadingFitsFile;
    return header;
  }
  header.failure.clear();
  header.decoded = reader->decoded();
  char card[kCardSize];
  while (header.cards.size() < kMaxHeaderCards) {
    const std::size_t got = reader->read(card, kCardSize);
    if (got == 0) break;
    std::string text(card, got);
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    header.cards.push_back(std::move(text));
    if (got < kCardSize) break;
    if (isEndCard(header.cards.back())) {
      header.ended = true;
      break;
    }
  }
  return header;
}

std::vector<std::size_t> cardsMatching(const std::vector<std::string>& cards,
                                       const std::string& filter) {
  const std::string wanted = lowerAscii(trimmed(filter, " \t"));
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (wanted.empty() || lowerAscii(cards[i]).find(wanted) != std::string::npos)
      shown.push_back(i);
  return shown;
}

std::string headerCardsCountText(std::size_t shown, const HeaderCards& header) {
  const std::size_t total = header.cards.size();
  std::string text =
      std::to_string(shown) + " of " + std::to_string(total) + (total == 1 ? " card" : " cards");
  if (!header.ended) text += ", no END card";
  return text;
}

std::string headerCardsCaption(const std::string& path, const HeaderCards& header) {
  const auto slash = path.find_last_of('/');
  std::string caption =
      "All header cards of " + (slash == std::string::npos ? path : path.substr(slash + 1));
  if (header.decoded) caption += " (decoded)";
  return caption;
}

}  // namespace vv
