// The printer's bytes as text: the table TRAMFORE printed for the README's
// fixture, and each rule of the rendering on its own.
#include "platform/file_printer.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace tram {
namespace {

using testing_support::read_text;

// tests/data/fore-demo/two-predictions.prn: the heading centres the title
// (23 characters, double width from column 17) and "PREDICTED VALUES"
// (16, from column 24) on 80 columns; as text each stands in the middle of
// those 46 and 32 columns: from column 28 and column 32.
TEST(PrinterText, TheFixturesTableReadsAsPrinted) {
  const std::string bytes = read_text(TRAM_TEST_DATA "/fore-demo/two-predictions.prn");
  const std::string expected = "\n\n\n" + std::string(27, ' ') +
                               "RATE OF A TEST REACTION\n"
                               "\n" +
                               std::string(31, ' ') +
                               "PREDICTED VALUES\n"
                               "\n" +
                               std::string(40, ' ') +
                               "03-14-1986\n"
                               "\n"
                               "X( 1 ) =  1.5\n"
                               "X( 2 ) =  3\n"
                               "PREDICTED Y =  0.8275862\n"
                               "\n"
                               "X( 1 ) =  1.5\n"
                               "X( 2 ) =  10\n"
                               "PREDICTED Y =  1.025641\n";
  EXPECT_EQ(printer_text(bytes), expected);
}

TEST(PrinterText, RulesTable) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"nothing", "", ""},
      {"a last line without its end", "A\r\nB", "A\nB\n"},
      {"LF alone and CR alone end a line too", "A\nB\rC\r\n", "A\nB\nC\n"},
      {"trailing blanks go", "X =  1 \r\n   \r\n", "X =  1\n\n"},
      // Octal escapes, which end after three digits: \033 is the escape,
      // \016 the double width, \346 the console's micro sign.
      {"an escape goes with its code", "\033F\033EBOLD\r\n", "BOLD\n"},
      {"other control codes go", "A\007\014\177B\tC\r\n", "ABC\n"},
      {"double width centred in its room", "  \016ABCD\r\n", "    ABCD\n"},
      {"an odd length rounds down", "\016ABC\r\n", " ABC\n"},
      {"the console's characters in UTF-8", "\346=5\r\n", "\xc2\xb5=5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printer_text(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tram
