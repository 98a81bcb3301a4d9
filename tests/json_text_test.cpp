#include "common/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace tram {
namespace {

std::string nested(int levels, const std::string& inside = "") {
  return std::string(static_cast<std::size_t>(levels), '[') + inside +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonText, PlacesCountLinesAndCharacters) {
  const std::string text = "{\n  \"\xC2\xB5\xC2\xB5\": [1,\n x";
  EXPECT_EQ(text_place(text, 0), "line 1, column 1");
  EXPECT_EQ(text_place(text, 2), "line 2, column 1");
  // Two two-byte characters and their quotes stand before the colon.
  EXPECT_EQ(text_place(text, text.find(':')), "line 2, column 7");
  EXPECT_EQ(text_place(text, text.find('x')), "line 3, column 2");
  EXPECT_EQ(text_place(text, 10000), "line 3, column 3");  // past the end: the end
}

TEST(JsonText, FaultsBeyondTheBoundsAndOnlyThere) {
  struct Case {
    std::string text;
    std::string fault;  // "" when the text is within the bounds
  };
  const Case cases[] = {
      {nested(kMaxJsonNesting), ""},
      {nested(kMaxJsonNesting + 1),
       "line 1, column 65: lists and objects are nested more than 64 levels deep"},
      {"{\"a\":\n" + nested(100000) + "}",
       "line 2, column 64: lists and objects are nested more than 64 levels deep"},
      // Brackets inside texts do not count, escaped quotes do not end them.
      {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", ""},
      {"[1e400]", "line 1, column 2: the number 1e400 is beyond the single-precision range"},
      {"{\"v\": -1E+999}", "column 7: the number -1E+999 is beyond"},
      {"[0, 1e-400]", "line 1, column 5: the number 1e-400 is nearer 0 than single precision"},
      {"[0e-400, 0.000e5, -0, 1e-320, 1.7e308]", ""},  // zeros are 0; doubles need no more
      {"[\"1e400\", 12]", ""},                         // a text, not a number
      {"[1" + std::string(100, '0') + "e-999]", "nearer 0"},
      // The parser would end the text at a NUL byte and drop what follows.
      {std::string("{\"a\": 1}\0{\"b\"", 14),
       "line 1, column 9: a NUL byte, which no file of the suite holds"},
      {std::string("[1,\n\0 2]", 7), "line 2, column 1: a NUL byte"},
      {"[\"\\u0000\"]", ""},  // a NUL written as an escape is a text's to refuse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::string fault = json_text_fault(c.text);
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "");
      EXPECT_NO_THROW(parse_json_text(c.text));
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
      try {
        parse_json_text(c.text);
        ADD_FAILURE() << "parsed";
      } catch (const JsonTextError& e) {
        EXPECT_FALSE(e.syntax());
        EXPECT_EQ(std::string(e.what()), fault);
      }
    }
  }
}

// The parser keeps the last of two equal keys; the suite's files name each
// field once, and a second is refused by its name, at any depth.
TEST(JsonText, AKeyGivenTwiceIsRefusedByName) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"title\": \"A\", \"data\": [], \"title\": \"B\"}", "\"title\""},
      {"[{\"label\": 1}, {\"label\": 2, \"x\": {\"a\": 1, \"a\": 1}}]", "\"a\""},
      {"{\"a\": {\"b\": 1}, \"b\": 2, \"c\": {\"b\": 3}, \"\\n\": 1, \"\\n\": 2}", "\"\\n\""},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    try {
      parse_json_text(text);
      ADD_FAILURE() << "parsed";
    } catch (const JsonTextError& e) {
      EXPECT_FALSE(e.syntax());
      EXPECT_EQ(std::string(e.what()), "the key " + key + " is given twice in one object");
    }
  }
  EXPECT_NO_THROW(parse_json_text("{\"a\": {\"a\": {\"a\": 1}}, \"b\": [{\"a\": 1}, {\"a\": 2}]}"));
}

TEST(JsonText, ParserFaultsGetOurPlaceAndNoLibraryWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\": 1,\n \"b\" 2}", "line 2, column 6"},
      {"[1, 2", "line 1, column 6"},
      {"", "line 1, column 1"},
      {"[\"\xFF\"]", "line 1, column 3"},
      {"[01]", "line 1, column 3"},
  };
  for (const auto& [text, place] : cases) {
    SCOPED_TRACE(text);
    try {
      parse_json_text(text);
      ADD_FAILURE() << "parsed";
    } catch (const JsonTextError& e) {
      EXPECT_TRUE(e.syntax());
      EXPECT_EQ(e.place(), place);
      const std::string what = e.what();
      EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
      EXPECT_EQ(what.find("parse error"), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
      EXPECT_EQ(what.rfind(place + ": ", 0), 0u) << what;
    }
  }
}

TEST(JsonText, ShownValuesAreCutWhole) {
  EXPECT_EQ(shown_json(nlohmann::ordered_json("AB")), "\"AB\"");
  EXPECT_EQ(shown_json(nlohmann::ordered_json(std::string(100, 'x')), 5), "\"xxxx...");
  // A cut never splits a character.
  EXPECT_EQ(cut_text("\xC2\xB5\xC2\xB5\xC2\xB5", 2), "\xC2\xB5\xC2\xB5...");
  EXPECT_EQ(cut_text("abc", 3), "abc");
}

}  // namespace
}  // namespace tram
