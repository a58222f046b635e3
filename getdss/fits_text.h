// Locale-free numbers and header cards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace getdss {

// A FITS numeric value as CFITSIO hands it over (blanks around it, "D" or "E"
// exponent). nullopt when it is no number.
std::optional<double> parseFitsNumber(std::string_view text);

// value as a whole number within [low, high]; nullopt when it is NaN, has a
// fraction or lies outside (never an out-of-range conversion).
std::optional<long long> wholeNumber(double value, long long low, long long high);
std::optional<long long> wholeNumber(std::optional<double> value, long long low, long long high);

// The number of a header card of 80 columns "KEYWORD = value / comment":
// nullopt without the value indicator or when the value is no number.
std::optional<double> cardNumber(std::string_view card);

// A FITS string value without its quotes and trailing blanks ("'07WS  '" -> "07WS").
std::string fitsStringValue(std::string_view text);

// Shortest text that reads back to exactly `value` (for the index file).
std::string exactNumberText(double value);

// An 80-column card "KEYWORD = value / comment", the value right-aligned in
// columns 11-30. Numbers get 14 significant digits (upper-case exponent),
// integers are written in full, texts are quoted.
std::string numberCard(std::string_view key, double value, std::string_view comment);
std::string integerCard(std::string_view key, long long value, std::string_view comment);
std::string textCard(std::string_view key, std::string_view value, std::string_view comment);

}  // namespace getdss
