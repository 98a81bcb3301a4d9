/*
 * Reads, checks and writes the block that the programs hand to each other as JSON text. Reading
 * first tries read_written_block, which takes the fields only in the writer's order; whatever it
 * turns down goes through the JSON tree, where parse_block_json names the fault. Both ways end in
 * validate, so a block that was read has arrays at least as large as its counts ask. Writing goes
 * through BlockFileWriter, which keeps the text of each array from the last write and formats only
 * the arrays that changed. A block that breaks the rules is reported as a BlockError.
 */
#include "common/shared_block.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/block_text.h"
#include "common/cp437.h"
#include "common/json_text.h"
#include "common/number_format.h"

namespace tram {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kFormat = "tram-block/1";

// The fields of the file after "format", in their fixed order.
constexpr const char* kFields[] = {
    "coefficients",     "transformed_data", "original_data", "drive_letter",   "fitted_values",
    "host_value",       "term_count",       "point_count",   "variable_count", "continue_at",
    "printer_answer",   "host_flag",        "correlation_r", "return_code",    "independent_count",
    "intercept_choice", "host_extra"};

// Since it never returns, functions such as int_from_json can end with a call to it and need no
// return value after it.
[[noreturn]] void fail(const std::string& message) {
  throw BlockError(message);
}

std::string out_of_int16(const std::string& where, const std::string& value) {
  return where + " (" + value + ") is outside the 16-bit range -32768..32767";
}

}  // namespace

// Sign and magnitude come apart so that a full 64-bit number can be checked before it is narrowed.
// The negative side reaches one further: magnitude 32768 passes as -32768 but fails without the
// sign.
std::int16_t int16_value(std::uint64_t magnitude, bool negative, const std::string& where) {
  if (magnitude > (negative ? 32768u : 32767u)) {
    fail(out_of_int16(where, (negative ? "-" : "") + std::to_string(magnitude)));
  }
  // 32 bits are needed here because 32768 does not fit 16 bits until it has been negated.
  const auto m = static_cast<std::int32_t>(magnitude);
  return static_cast<std::int16_t>(negative ? -m : m);
}

namespace {

// Elements count from 1, so index 1 is v[0]. The test for an index below 1 comes first, so that
// the cast to an unsigned size never meets a negative number.
float& element(std::vector<float>& v, int index, const char* field) {
  if (index < 1 || static_cast<std::size_t>(index) > v.size()) {
    fail(std::string(field) + ": element " + std::to_string(index) + " is outside its " +
         std::to_string(v.size()) + " elements");
  }
  return v[static_cast<std::size_t>(index) - 1];
}

// The base is the number of the first entry: 0 for transformed_data, whose column 0 is in use, and
// 1 for original_data, where index 1 is v[0].
std::vector<float>& row(std::vector<std::vector<float>>& v, int index, int base,
                        const char* field) {
  if (index < base || static_cast<std::size_t>(index - base) >= v.size()) {
    fail(std::string(field) + ": index " + std::to_string(index) + " is outside its " +
         std::to_string(v.size()) + " entries");
  }
  return v[static_cast<std::size_t>(index - base)];
}

// Reals are written in the shortest form that reads back to the same
// single-precision value; values without a JSON number get a name.
Json real_to_json(float x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  // The shortest text of a float is well under 32 characters, which leaves room for the closing
  // NUL that strtod needs.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  *r.ptr = '\0';
  // The JSON library holds reals as doubles, and 0.1f widened directly would be written
  // 0.10000000149011612. Reading the short text "0.1" back as a double makes the library write
  // 0.1.
  const double shortest = std::strtod(buf, nullptr);
  // Should the short form not round back to the same float, the exact widened value is used:
  // longer to write, but the same number.
  if (static_cast<float>(shortest) == x) return shortest;
  return static_cast<double>(x);
}

float real_from_json(const Json& j, const std::string& where) {
  // These are the three names real_to_json writes. They must match it letter for letter; a text
  // with another content falls through and is refused as not a number.
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  if (!j.is_number()) fail(where + " is not a number");
  const double d = j.get<double>();
  // The number is judged while it is still a double, because the cast below would lose what was
  // written. A null result means there is no fault.
  if (const char* fault = single_input_fault(d)) fail(where + " (" + shown_json(j) + ") " + fault);
  return static_cast<float>(d);
}

std::int16_t int_from_json(const Json& j, const std::string& where) {
  // Whatever width the reader gave the number, the check sees its value.
  if (j.is_number_unsigned()) return int16_value(j.get<std::uint64_t>(), false, where);
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    // Subtracting from zero in unsigned arithmetic gives the magnitude even of the smallest 64-bit
    // integer, 2^63, where a plain -v would overflow.
    const auto magnitude =
        v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return int16_value(magnitude, v < 0, where);
  }
  if (j.is_number_float()) {
    // Only an integer beyond 64 bits is read as a real; a fraction is no integer.
    const double d = j.get<double>();
    // So 1e20 is reported as outside the range, while 2.5, and also 3.0, ends in the message below
    // that it is not an integer.
    if (std::floor(d) == d && std::fabs(d) > 32768.0) fail(out_of_int16(where, shown_json(j)));
  }
  fail(where + " is not an integer");
}

// The file holds UTF-8 and the block the console character set. A character without a counterpart
// there is an error and is not replaced, so that writing the block again cannot silently change
// the text.
std::string text_from_json(const Json& j, const std::string& where) {
  if (!j.is_string()) fail(where + " is not a text");
  const auto& utf8 = j.get_ref<const std::string&>();
  if (utf8.find('\0') != std::string::npos) fail(where + " holds a NUL character");
  auto text = utf8_to_cp437(utf8);
  if (!text) fail(where + " holds a character the console cannot show");
  return *text;
}

// Messages count elements from 0 as JSON does, while the accessors count from 1: a fault in
// coefficients[0] concerns coefficient(1).
std::vector<float> reals_from_json(const Json& j, const std::string& where) {
  if (!j.is_array()) fail(where + " is not an array");
  std::vector<float> out;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    out.push_back(real_from_json(j[i], where + "[" + std::to_string(i) + "]"));
  }
  return out;
}

// Inner arrays may differ in length at this point; validate compares them with point_count once
// the counts are known. A fault in transformed_data[2][5] concerns column 2, point 6.
std::vector<std::vector<float>> table_from_json(const Json& j, const std::string& where) {
  if (!j.is_array()) fail(where + " is not an array of arrays");
  std::vector<std::vector<float>> out;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    out.push_back(reals_from_json(j[i], where + "[" + std::to_string(i) + "]"));
  }
  return out;
}

Json reals_to_json(std::span<const float> v) {
  Json out = Json::array();
  for (float x : v)
    out.push_back(real_to_json(x));
  return out;
}

Json table_to_json(std::span<const std::span<const float>> t) {
  Json out = Json::array();
  for (const auto& column : t)
    out.push_back(reals_to_json(column));
  return out;
}

// The arrays as the file holds them: each at the size its count gives. A
// longer array's rest is used by no module, and written back it would
// grow the file at every hand-over; so the file of a block a module can
// take is bounded by its counts. A block whose counts do not fit its
// arrays (one no reader takes) keeps its arrays whole.
struct CountedArrays {
  // The members are views into the vectors of the block and own nothing, so the block must outlive
  // them and its arrays must not be resized meanwhile.
  std::span<const float> coefficients;
  std::vector<std::span<const float>> transformed_data;
  std::vector<std::span<const float>> original_data;
  std::span<const float> fitted_values;
};

// Of 5 values, count 3 gives the first 3; count 7 or a negative count gives all 5, so that no view
// reaches past its vector.
std::span<const float> counted(const std::vector<float>& v, int count) {
  const std::span<const float> all(v);
  return count >= 0 && static_cast<std::size_t>(count) <= v.size()
             ? all.first(static_cast<std::size_t>(count))
             : all;
}

// Columns and points are judged separately: a column count that does not fit keeps all the
// columns, yet each of them is still cut to the points if that count fits.
std::vector<std::span<const float>> counted(const std::vector<std::vector<float>>& t, int columns,
                                            int points) {
  const std::size_t n = columns >= 0 && static_cast<std::size_t>(columns) <= t.size()
                            ? static_cast<std::size_t>(columns)
                            : t.size();
  std::vector<std::span<const float>> out;
  out.reserve(n);
  for (std::size_t c = 0; c < n; ++c)
    out.push_back(counted(t[c], points));
  return out;
}

// Both tables hold one entry more than their count, so variable_count 2 keeps columns 0, 1 and 2.
// The sums are made as int and cannot overflow 16 bits.
CountedArrays counted_arrays(const SharedBlock& b) {
  return {counted(b.coefficients, b.variable_count),
          counted(b.transformed_data, b.variable_count + 1, b.point_count),
          counted(b.original_data, b.independent_count + 1, b.point_count),
          counted(b.fitted_values, b.point_count)};
}

void check_count(int count, const char* name) {
  if (count < 0) fail(std::string(name) + " (" + std::to_string(count) + ") is negative");
}

// The size needed must not be negative, or the cast would turn it into a huge number; validate
// therefore runs check_count first. An array longer than needed passes. The count is named beside
// the size needed because the two can differ by one.
void check_size(std::size_t size, int needed, const std::string& array, const char* count_name,
                int count) {
  if (size < static_cast<std::size_t>(needed)) {
    fail(std::string(count_name) + " " + std::to_string(count) + " needs " +
         std::to_string(needed) + " elements in " + array + ", which has " + std::to_string(size));
  }
}

}  // namespace

float& SharedBlock::coefficient(int k) {
  return element(coefficients, k, "coefficients");
}
// The const readers here and below borrow the range check of their writable twins. The const_cast
// changes nothing, because the element is returned by value and not written through.
float SharedBlock::coefficient(int k) const {
  return const_cast<SharedBlock*>(this)->coefficient(k);
}

// Columns count from 0 and points from 1: transformed(0, 1) is transformed_data[0][0].
float& SharedBlock::transformed(int column, int point) {
  return element(row(transformed_data, column, 0, "transformed_data"), point, "transformed_data");
}
float SharedBlock::transformed(int column, int point) const {
  return const_cast<SharedBlock*>(this)->transformed(column, point);
}

// Variables and points both count from 1. With independent_count 2 there are three stored rows,
// reached as variables 1 to 3.
float& SharedBlock::original(int variable, int point) {
  return element(row(original_data, variable, 1, "original_data"), point, "original_data");
}
float SharedBlock::original(int variable, int point) const {
  return const_cast<SharedBlock*>(this)->original(variable, point);
}

float& SharedBlock::fitted(int point) {
  return element(fitted_values, point, "fitted_values");
}
float SharedBlock::fitted(int point) const {
  return const_cast<SharedBlock*>(this)->fitted(point);
}

// The caller must keep the counts within 0..32767, as they are narrowed to 16 bits and also used
// as sizes. Column 0 of the transformed data starts as ones, everything else in the arrays as
// zeros. The remaining fields keep their defaults, so a caller sets what it needs, such as the
// drive letter.
SharedBlock SharedBlock::sized(int variable_count, int independent_count, int point_count) {
  SharedBlock b;
  b.variable_count = static_cast<std::int16_t>(variable_count);
  b.independent_count = static_cast<std::int16_t>(independent_count);
  b.point_count = static_cast<std::int16_t>(point_count);
  const auto n = static_cast<std::size_t>(point_count);
  b.coefficients.assign(static_cast<std::size_t>(variable_count), 0.0f);
  b.transformed_data.assign(static_cast<std::size_t>(variable_count) + 1, std::vector<float>(n));
  b.transformed_data[0].assign(n, 1.0f);
  b.original_data.assign(static_cast<std::size_t>(independent_count) + 1, std::vector<float>(n));
  b.fitted_values.assign(n, 0.0f);
  return b;
}

// The order matters: negative counts are refused before they serve as sizes, and the number of
// columns is checked before the loops index them. The first fault found is the one reported.
void SharedBlock::validate() const {
  check_count(point_count, "point_count");
  check_count(variable_count, "variable_count");
  check_count(independent_count, "independent_count");
  if (variable_count > 20) {
    fail("variable_count " + std::to_string(variable_count) +
         " is more than the 20 columns the state file describes");
  }
  if (drive_letter < 'A' || drive_letter > 'Z') {
    fail("drive_letter " + std::to_string(drive_letter) +
         " is not the code of a letter A-Z (65-90)");
  }
  check_size(coefficients.size(), variable_count, "coefficients", "variable_count", variable_count);
  check_size(transformed_data.size(), variable_count + 1, "transformed_data (columns)",
             "variable_count", variable_count);
  for (int c = 0; c <= variable_count; ++c) {
    check_size(transformed_data[static_cast<std::size_t>(c)].size(), point_count,
               "transformed_data[" + std::to_string(c) + "]", "point_count", point_count);
  }
  // As with the columns, the outer size comes first, since the loop below reads rows 0 up to and
  // including independent_count.
  check_size(original_data.size(), independent_count + 1, "original_data (variables)",
             "independent_count", independent_count);
  for (int v = 0; v <= independent_count; ++v) {
    check_size(original_data[static_cast<std::size_t>(v)].size(), point_count,
               "original_data[" + std::to_string(v) + "]", "point_count", point_count);
  }
  check_size(fitted_values.size(), point_count, "fitted_values", "point_count", point_count);
}

// The ordered JSON type keeps fields in the order they are added, which is that of kFields and of
// BlockFileWriter::text. A new field has to be added in all of these and in both readers, or a
// block written here would be refused on reading.
Json block_to_json(const SharedBlock& b) {
  const CountedArrays arrays = counted_arrays(b);
  Json j;
  j["format"] = kFormat;
  j["coefficients"] = reals_to_json(arrays.coefficients);
  j["transformed_data"] = table_to_json(arrays.transformed_data);
  j["original_data"] = table_to_json(arrays.original_data);
  j["drive_letter"] = b.drive_letter;
  j["fitted_values"] = reals_to_json(arrays.fitted_values);
  j["host_value"] = *b.host_value;
  j["term_count"] = b.term_count;
  j["point_count"] = b.point_count;
  j["variable_count"] = b.variable_count;
  j["continue_at"] = b.continue_at;
  j["printer_answer"] = cp437_to_utf8(b.printer_answer);
  j["host_flag"] = b.host_flag;
  j["correlation_r"] = real_to_json(b.correlation_r);
  j["return_code"] = b.return_code;
  j["independent_count"] = b.independent_count;
  j["intercept_choice"] = cp437_to_utf8(b.intercept_choice);
  j["host_extra"] = *b.host_extra;
  return j;
}

SharedBlock block_from_json(const Json& j) {
  if (!j.is_object()) fail("the block is not a JSON object");
  // The format is compared before the fields, so that a file of another format is reported as that
  // and not by the first field that happens to differ. Testing contains first also keeps the
  // lookup valid, as a const JSON object must hold the key asked for.
  if (!j.contains("format") || j["format"] != kFormat) {
    fail(std::string("the block does not say \"format\": \"") + kFormat + "\"");
  }
  // Unknown names are looked for before missing ones, so a misspelt field is reported under the
  // name that stands in the file.
  for (const auto& [key, value] : j.items()) {
    if (key == "format") continue;
    bool known = false;
    for (const char* f : kFields)
      known = known || key == f;
    // Shown as JSON writes it: a line end in the name stays "\n".
    if (!known) fail("the block has an unknown field " + shown_json(Json(key)));
  }
  // After this loop each lookup below finds its key, which operator[] on a const object requires.
  for (const char* f : kFields) {
    if (!j.contains(f)) fail(std::string("the block lacks the field \"") + f + "\"");
  }

  SharedBlock b;
  b.coefficients = reals_from_json(j["coefficients"], "coefficients");
  b.transformed_data = table_from_json(j["transformed_data"], "transformed_data");
  b.original_data = table_from_json(j["original_data"], "original_data");
  b.drive_letter = int_from_json(j["drive_letter"], "drive_letter");
  b.fitted_values = reals_from_json(j["fitted_values"], "fitted_values");
  b.host_value = j["host_value"];
  // The value is carried along as JSON and not converted; only its kind is checked here, and
  // host_extra may be of any kind.
  if (!b.host_value->is_number() && !b.host_value->is_string()) {
    fail("host_value is neither a number nor a text");
  }
  b.term_count = int_from_json(j["term_count"], "term_count");
  b.point_count = int_from_json(j["point_count"], "point_count");
  b.variable_count = int_from_json(j["variable_count"], "variable_count");
  b.continue_at = int_from_json(j["continue_at"], "continue_at");
  b.printer_answer = text_from_json(j["printer_answer"], "printer_answer");
  b.host_flag = int_from_json(j["host_flag"], "host_flag");
  b.correlation_r = real_from_json(j["correlation_r"], "correlation_r");
  b.return_code = int_from_json(j["return_code"], "return_code");
  b.independent_count = int_from_json(j["independent_count"], "independent_count");
  b.intercept_choice = text_from_json(j["intercept_choice"], "intercept_choice");
  b.host_extra = j["host_extra"];
  // Comes last because it compares the counts with the arrays, so all of them must have been read.
  b.validate();
  return b;
}

namespace {

// A small field's value from its text, checked as in a whole file, where
// it stands one level deep.
Json small_value(std::string_view text) {
  // The text 12 is parsed as [12] and element 0 handed back. The two bytes reserved beyond the
  // text are the brackets.
  std::string list;
  list.reserve(text.size() + 2);
  list += '[';
  list += text;
  list += ']';
  return parse_json_text(list)[0];
}

}  // namespace

// Reads the arrays straight into the block without building a JSON tree. An empty result does not
// mean that the text is faulty: it may just have its fields in another order. The caller then has
// to turn to parse_block_json, as parse_block does.
std::optional<SharedBlock> read_written_block(std::string_view text) {
  BlockTextCursor in(text);
  std::string_view format;
  // The value arrives as it stands in the text, quotation marks included, so the comparison adds
  // them to kFormat.
  if (!in.punctuation('{') || !in.key("format") || !in.value(format) ||
      format != "\"" + std::string(kFormat) + "\"") {
    return std::nullopt;
  }
  const auto next = [&](const char* field) { return in.punctuation(',') && in.key(field); };
  SharedBlock b;
  // The small fields' texts, read when the arrays are in.
  std::string_view drive_letter, host_value, term_count, point_count, variable_count, continue_at,
      printer_answer, host_flag, correlation_r, return_code, independent_count, intercept_choice,
      host_extra;
  // The chain fixes the field order and stops at the first mismatch. By then the block may be
  // partly filled, but it is dropped and the tree's reader starts afresh.
  if (!(next("coefficients") && in.reals(b.coefficients) && next("transformed_data") &&
        in.table(b.transformed_data) && next("original_data") && in.table(b.original_data) &&
        next("drive_letter") && in.value(drive_letter) && next("fitted_values") &&
        in.reals(b.fitted_values) && next("host_value") && in.value(host_value) &&
        next("term_count") && in.value(term_count) && next("point_count") &&
        in.value(point_count) && next("variable_count") && in.value(variable_count) &&
        next("continue_at") && in.value(continue_at) && next("printer_answer") &&
        in.value(printer_answer) && next("host_flag") && in.value(host_flag) &&
        next("correlation_r") && in.value(correlation_r) && next("return_code") &&
        in.value(return_code) && next("independent_count") && in.value(independent_count) &&
        next("intercept_choice") && in.value(intercept_choice) && next("host_extra") &&
        in.value(host_extra) && in.punctuation('}') && in.at_end())) {
    return std::nullopt;
  }
  // Each as the tree's reader takes it; its faults are that reader's to name.
  try {
    b.drive_letter = int_from_json(small_value(drive_letter), "drive_letter");
    b.host_value = small_value(host_value);
    // Returns empty where block_from_json would throw, so that the message comes from one place
    // only.
    if (!b.host_value->is_number() && !b.host_value->is_string()) return std::nullopt;
    b.term_count = int_from_json(small_value(term_count), "term_count");
    b.point_count = int_from_json(small_value(point_count), "point_count");
    b.variable_count = int_from_json(small_value(variable_count), "variable_count");
    b.continue_at = int_from_json(small_value(continue_at), "continue_at");
    b.printer_answer = text_from_json(small_value(printer_answer), "printer_answer");
    b.host_flag = int_from_json(small_value(host_flag), "host_flag");
    b.correlation_r = real_from_json(small_value(correlation_r), "correlation_r");
    b.return_code = int_from_json(small_value(return_code), "return_code");
    b.independent_count = int_from_json(small_value(independent_count), "independent_count");
    b.intercept_choice = text_from_json(small_value(intercept_choice), "intercept_choice");
    b.host_extra = small_value(host_extra);
    // The same final check as in block_from_json, so that both readers accept the same counts and
    // sizes.
    b.validate();
  } catch (const BlockError&) {
    return std::nullopt;
  } catch (const JsonTextError&) {
    return std::nullopt;
  }
  return b;
}

// A text refused by the first reader is read again from its beginning; only that second reading
// throws, and its message carries the name.
SharedBlock parse_block(std::string_view text, const std::string& name) {
  if (auto block = read_written_block(text)) return std::move(*block);
  return parse_block_json(text, name);
}

SharedBlock parse_block_json(std::string_view text, const std::string& name) {
  Json j;
  try {
    j = parse_json_text(text);
  } catch (const JsonTextError& e) {
    // A text that breaks JSON syntax is called invalid JSON; other faults found while parsing
    // follow the name directly.
    fail(name + (e.syntax() ? " is not valid JSON: " : ": ") + e.what());
  }
  try {
    return block_from_json(j);
  } catch (const BlockError& e) {
    fail(name + ": " + e.what());
  }
}

// A file that cannot be read gives a BlockError just as a malformed one does. The
// committed_pending function in session_files.cpp catches that one type for both cases.
SharedBlock load_block(const std::filesystem::path& file) {
  const std::string name = "the block file " + file.string();
  const FileText read = read_regular_file(file);
  if (!read) fail(name + " " + read.fault);
  return parse_block(read.text, name);
}

// A new writer has no kept texts, so each array is formatted here. A caller that writes again and
// again gains by holding on to one BlockFileWriter.
std::string block_file_text(const SharedBlock& b) {
  return BlockFileWriter().text(b);
}

void save_block(const SharedBlock& block, const std::filesystem::path& file) {
  BlockFileWriter().save(block, file);
}

// Kept values are compared with those of the block passed in, so one writer may be given different
// blocks: a match means the kept text still holds. The kept state changes with each call, even
// when the size check at the end throws.
std::string BlockFileWriter::text(const SharedBlock& b) {
  const CountedArrays arrays = counted_arrays(b);
  // Each array beside the text it had at the last write; the tables keep
  // as many as they have columns now.
  transformed_data_.resize(arrays.transformed_data.size());
  original_data_.resize(arrays.original_data.size());
  // Holds pointers to elements of the two kept tables, so it is filled only after their resize,
  // which could move the elements. Columns added by the resize have an empty text and count as
  // changed.
  std::vector<std::pair<std::span<const float>, ArrayText*>> all;
  all.emplace_back(arrays.coefficients, &coefficients_);
  for (std::size_t c = 0; c < arrays.transformed_data.size(); ++c)
    all.emplace_back(arrays.transformed_data[c], &transformed_data_[c]);
  for (std::size_t c = 0; c < arrays.original_data.size(); ++c)
    all.emplace_back(arrays.original_data[c], &original_data_[c]);
  all.emplace_back(arrays.fitted_values, &fitted_values_);
  // Bit for bit: the text of a real depends on nothing else (-0 and 0
  // differ, NaNs of any payload are written alike).
  std::vector<std::span<const float>> changed;
  std::vector<ArrayText*> kept;
  for (const auto& [values, kept_text] : all) {
    const std::vector<float>& before = kept_text->values;
    // The test for an empty text matters for an array without values: its size already matches
    // that of a new entry, but its text has not been made yet.
    if (before.size() != values.size() || kept_text->text.empty() ||
        !std::equal(values.begin(), values.end(), before.begin(), [](float x, float y) {
          return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
        })) {
      changed.push_back(values);
      kept.push_back(kept_text);
    }
  }
  // All changed arrays are formatted in one call. The texts come back in the order of changed, and
  // kept holds the matching targets at the same positions.
  std::vector<std::string> texts = block_reals_texts(changed);
  for (std::size_t a = 0; a < changed.size(); ++a) {
    // Values and text are replaced together, because the next call trusts the text whenever the
    // values match. If formatting throws above, the old pairs are still intact.
    kept[a]->values.assign(changed[a].begin(), changed[a].end());
    kept[a]->text = std::move(texts[a]);
  }
  // The extra byte per array is for a comma. The sum only sets the reserve below, so a low
  // estimate costs a reallocation and nothing else.
  std::size_t bytes = 0;
  for (const auto& entry : all)
    bytes += entry.second->text.size() + 1;

  // One field a line keeps the file readable and diffable.
  std::string text;
  text.reserve(1024 + bytes);
  // Each field can begin with a comma because "format" has been written before it.
  const auto field = [&](const char* name) {
    text += ",\n  \"";
    text += name;
    text += "\": ";
  };
  const auto integer = [&](const char* name, std::int16_t value) {
    field(name);
    text += std::to_string(value);
  };
  const auto table = [&](const std::vector<ArrayText>& columns) {
    text += '[';
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) text += ',';
      text += columns[c].text;
    }
    text += ']';
  };
  // From here on the order of the fields must be the one read_written_block expects; otherwise
  // each block would be refused there and read a second time through the tree.
  text += "{\n  \"format\": \"";
  text += kFormat;
  text += '"';
  field("coefficients");
  text += coefficients_.text;
  field("transformed_data");
  table(transformed_data_);
  field("original_data");
  table(original_data_);
  integer("drive_letter", b.drive_letter);
  field("fitted_values");
  text += fitted_values_.text;
  field("host_value");
  text += b.host_value->dump();
  integer("term_count", b.term_count);
  integer("point_count", b.point_count);
  integer("variable_count", b.variable_count);
  integer("continue_at", b.continue_at);
  field("printer_answer");
  text += Json(cp437_to_utf8(b.printer_answer)).dump();
  integer("host_flag", b.host_flag);
  field("correlation_r");
  append_block_real(text, b.correlation_r);
  integer("return_code", b.return_code);
  integer("independent_count", b.independent_count);
  field("intercept_choice");
  text += Json(cp437_to_utf8(b.intercept_choice)).dump();
  field("host_extra");
  text += b.host_extra->dump();
  text += "\n}\n";
  // What the suite writes it must be able to read: the main program's own
  // fields are carried as they came, and a number in them may be written
  // longer than it was read.
  if (text.size() > kMaxInputFileSize) {
    // The shift by 20 divides by 1,048,576 and so turns bytes into MiB for the message.
    fail("the block would be " + std::to_string(text.size()) + " bytes, more than the " +
         std::to_string(kMaxInputFileSize >> 20) + " MiB a block file may hold");
  }
  return text;
}

void BlockFileWriter::save(const SharedBlock& block, const std::filesystem::path& file) {
  // The whole text is made before the folder is touched, so a block that is too large throws while
  // the existing file is still in place.
  const std::string written = text(block);
  remove_stale_temporaries(file);
  write_file_atomically(file, written);
}

}  // namespace tram
