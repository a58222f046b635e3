// Angle text: reading right ascension and declination typed by the user, and
// every text form in which the viewer writes an angle or a fixed-point number.
//
// All routines are pure and locale-free: "." is the decimal mark whatever the
// C library's locale says (Qt sets it from the environment at start-up).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vv {

// A text that is not a number or an angle. what() is the exact message shown
// to the user: the offending text followed by " contains illegal character(s)!".
class IllegalTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a decimal integer. what() is "'<text>' is not a valid integer value".
class IntegerTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a plain number: leading spaces (the space only), optional sign, digits
// with an optional "." and digits (each part optional, so "." is 0), optional
// exponent E/e[sign]digits. Nothing may follow. Throws IllegalTextError naming
// the whole text. Correctly rounded; beyond the double range the value is
// +-infinity (overflow) or +-0 (underflow).
double parseNumber(std::string_view text);

// The same grammar without the error: true and *value set when text matches.
bool tryParseNumber(std::string_view text, double* value);

// A decimal number, or units and minutes around the first ":" ("23:30.0",
// "-0:30"), the minutes optionally followed by blanks and seconds (the
// seconds forms below: " 2: 32  01.23", "-24: 15  44.2"). A "-" anywhere in
// the text makes the minutes subtract. The error names the part before or
// after the colon, not the whole text.
double parseAngle(std::string_view text);

// Decimal integer with optional sign and surrounding blanks (space, tab), in
// the signed 32-bit range. Throws IntegerTextError.
int parseInteger(std::string_view text);

// "07" for 7; 10 and above and negatives as plain decimal.
std::string twoDigits(int value);

// Edit-box forms, rounded to 0.1 minute of time and 1 minute of arc:
// " 2: 32.0" and "+89: 16". ra, dec [rad].
std::string raToMinutesText(double ra, char sep);
std::string decToMinutesText(double dec, char sep);

// Caption forms: " 2: 32  01.23" and "+89d 16  00.0". ra, dec [rad].
std::string raToSecondsText(double ra, char sep);
std::string decToSecondsText(double dec, char sep);

// Fixed point, rounded half away from zero at the last decimal, "-" for any
// negative value (negative zero included), left-padded with spaces to width.
// Rounds the exact binary value, so 2.675 (stored below the half) gives 2.67.
// decimals 0 gives no point; infinity and NaN give "inf" and "nan".
std::string fixedText(double value, int width, int decimals);

}  // namespace vv
