#include "common/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include <fast_float/fast_float.h>

namespace tram {

std::string format_number_bare(float x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0.0f) return "0";

  // Seven significant digits. The shortest text that reads back to x is
  // taken when it has no more, so that a typed 1E-38 (a value below the
  // normal range) prints as typed; otherwise the exact value is rounded.
  char buf[48];
  const float magnitude = std::fabs(x);
  const auto shortest =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  *shortest.ptr = '\0';
  std::string digits;
  const char* e = std::strchr(buf, 'e');
  for (const char* p = buf; p < e; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(e + 1);
  if (digits.size() > 7) {
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(magnitude));
    digits = std::string(1, buf[0]) + std::string(buf + 2, 6);
    exponent = std::atoi(buf + 9);
  }
  digits.resize(7, '0');

  std::string out = x < 0 ? "-" : "";
  if (exponent >= -2 && exponent <= 6) {
    std::string whole;
    std::string fraction;
    if (exponent >= 0) {
      whole = digits.substr(0, static_cast<std::size_t>(exponent) + 1);
      fraction = digits.substr(static_cast<std::size_t>(exponent) + 1);
    } else {
      whole = "0";
      fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0')
      fraction.pop_back();
    out += whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
  }

  std::string fraction = digits.substr(1);
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  out += digits.substr(0, 1);
  if (!fraction.empty()) out += "." + fraction;
  char exp_buf[16];
  std::snprintf(exp_buf, sizeof exp_buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp_buf;
}

std::string format_number(float x) {
  std::string bare = format_number_bare(x);
  if (bare.front() != '-') bare.insert(bare.begin(), ' ');
  return bare + " ";
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double held_below_range(double value, std::string_view number) {
  if (value != 0.0 || !(number.find_first_of("123456789") < number.find_first_of("eE"))) {
    return value;
  }
  return std::copysign(std::numeric_limits<double>::denorm_min(),
                       number.front() == '-' ? -1.0 : 1.0);
}

LeadingNumber leading_number(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
    ++p;
  const std::size_t start = p;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  std::size_t mantissa_digits = 0;
  while (p < text.size() && is_digit(text[p]))
    ++p, ++mantissa_digits;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && is_digit(text[p]))
      ++p, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return {};
  std::size_t end = p;
  if (p < text.size() && (text[p] == 'E' || text[p] == 'e')) {
    std::size_t q = p + 1;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    if (q < text.size() && is_digit(text[q])) {
      while (q < text.size() && is_digit(text[q]))
        ++q;
      end = q;
    }
  }
  // fast_float reads the same grammar but for a "+" and gives the same
  // nearest double, an infinity beyond the doubles' range and 0 below it;
  // should it take less than what was accepted, strtod reads that from its
  // own copy.
  const char* first = text.data() + start + (text[start] == '+');
  const char* last = text.data() + end;
  double value = 0.0;
  const auto read = fast_float::from_chars(first, last, value);
  if (read.ec != std::errc() || read.ptr != last) {
    value = std::strtod(std::string(first, last).c_str(), nullptr);
  }
  return {held_below_range(value, std::string_view(first, static_cast<std::size_t>(last - first))),
          end};
}

float to_single(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::max();
  if (x < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(x);
}

const char* single_input_fault(double x) {
  if (std::isnan(x)) return "is not a number";
  // By the nearest single: the shortest text of the largest real
  // (3.4028235E+38) lies just above it and must read back to it.
  if (std::isinf(static_cast<float>(x))) return "is beyond the single-precision range";
  if (x != 0.0 && static_cast<float>(x) == 0.0f) {
    return "is nearer 0 than single precision holds (the smallest is 1.401298E-45)";
  }
  return nullptr;
}

std::optional<float> single_from_input(double x) {
  if (single_input_fault(x)) return std::nullopt;
  return static_cast<float>(x);
}

float text_to_number(std::string_view text) {
  return to_single(leading_number(text).value);
}

std::optional<double> parse_whole_number(std::string_view text) {
  // Most texts are a number alone, as fast_float reads one whole (its
  // grammar is leading_number's for a text that begins with a digit, a
  // point or a minus and one of those).
  if (!text.empty()) {
    const char c = text[0] == '-' && text.size() > 1 ? text[1] : text[0];
    if (is_digit(c) || c == '.') {
      double value = 0.0;
      const char* const end = text.data() + text.size();
      const auto read = fast_float::from_chars(text.data(), end, value);
      if (read.ec == std::errc() && read.ptr == end) return held_below_range(value, text);
    }
  }
  const LeadingNumber n = leading_number(text);
  if (n.length == 0) return std::nullopt;
  for (std::size_t p = n.length; p < text.size(); ++p) {
    if (text[p] != ' ' && text[p] != '\t') return std::nullopt;
  }
  return n.value;
}

int round_to_int(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  return static_cast<int>(std::lround(x));
}

}  // namespace tram
