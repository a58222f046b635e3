// The byte-text helpers every layer shares: what each trim takes off and what
// it leaves (inner blanks, bytes outside its set, NUL bytes), ASCII-only lower
// case, the folder's closing slash.
#include "base/ascii_text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vv {
namespace {

using namespace std::string_view_literals;

// One text and set with the result of trimming both ends, the front alone and the back alone, so
// each row checks the three functions against one another.
struct TrimCase {
  const char* name;
  std::string_view text, set, both, front, back;
};

TEST(AsciiText, TrimsOnlyTheBytesOfItsSetAtTheEnds) {
  // The sv literals carry their length, so "\0a\0"sv is three bytes; built from a plain char
  // pointer it would end at the first NUL and the last row would test an empty text.
  const TrimCase cases[] = {
      {"empty", ""sv, kBlanks, ""sv, ""sv, ""sv},
      {"blanks only", " \t\r\n "sv, kBlanks, ""sv, ""sv, ""sv},
      {"inner blanks kept", "\t a  b \r\n"sv, kBlanks, "a  b"sv, "a  b \r\n"sv, "\t a  b"sv},
      {"line feed outside the line set", "\n a\t\r"sv, kLineBlanks, "\n a"sv, "\n a\t\r"sv,
       "\n a"sv},
      {"spaces only: tabs stay", "\t x \t"sv, " "sv, "\t x \t"sv, "\t x \t"sv, "\t x \t"sv},
      {"quotes in the set", "'07WS  '"sv, " \t'"sv, "07WS"sv, "07WS  '"sv, "'07WS"sv},
      {"NUL is a byte like others", "\0a\0"sv, " "sv, "\0a\0"sv, "\0a\0"sv, "\0a\0"sv},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trimmed(c.text, c.set), c.both) << c.name;
    EXPECT_EQ(trimmedFront(c.text, c.set), c.front) << c.name;
    EXPECT_EQ(trimmedBack(c.text, c.set), c.back) << c.name;
  }
  EXPECT_EQ(trimmedBlanks(" \t\r\nx y\n"), "x y");
}

TEST(AsciiText, TrimmedControlsTakesEveryByteUpToBlank) {
  // The cut goes by value, 0 to 0x20, so 0x7f stays although it is a control character too, and
  // the blank inside "dir/a b" is not at an end.
  EXPECT_EQ(trimmedControls("\0\x01\x1f \tdir/a b\x7f\x20\x0b"sv), "dir/a b\x7f"sv);
  EXPECT_EQ(trimmedControls("\x80 x"sv), "\x80 x"sv);  // bytes above 127 stay
  EXPECT_EQ(trimmedControls("\x01\x02 "sv), ""sv);
}

TEST(AsciiText, LowerCaseTouchesAToZAlone) {
  // '@' and '[' are the neighbours of A and Z, so a range one too wide on either side would change
  // them.
  EXPECT_EQ(lowerAscii("M31 NGC@[Z]\xc4\xd6"sv), "m31 ngc@[z]\xc4\xd6");
  EXPECT_EQ(lowerAscii(std::string_view("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_EQ(lowerAscii('Q'), 'q');
  EXPECT_EQ(lowerAscii('\xc4'), '\xc4');
}

TEST(AsciiText, FolderEndsInOneSlash) {
  EXPECT_EQ(withSlash(""), "/");
  EXPECT_EQ(withSlash("data"), "data/");
  EXPECT_EQ(withSlash("data/"), "data/");
  // A slash is added only where none closes the name; a doubled one is not reduced.
  EXPECT_EQ(withSlash("a//"), "a//");
}

}  // namespace
}  // namespace vv
