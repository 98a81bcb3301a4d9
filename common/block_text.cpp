#include "common/block_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/number_format.h"

namespace tram {

namespace {

bool number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The decimal number that std::to_chars wrote ("-0.00125", "1099511627776",
// "1.5e+20") as its significant digits and the place of the decimal point
// counted from the first digit (0.00125: "125" and -2); `exponent` is that
// of the last digit (0.00125: -5).
struct Decimal {
  char digits[64];
  int count = 0;
  int point = 0;
  std::uint64_t value = 0;  // the digits as an integer
  int exponent = 0;
};

Decimal decimal_of(const char* p, const char* end) {
  Decimal d;
  int before_point = 0;  // digits of the integer part, leading zeros left out
  int zeros_after_point = 0;
  bool in_fraction = false;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') {
      in_fraction = true;
    } else if (d.count == 0 && *p == '0') {
      if (in_fraction) ++zeros_after_point;
    } else {
      d.digits[d.count++] = *p;
      if (!in_fraction) ++before_point;
    }
  }
  int exponent = 0;
  if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  while (d.count > 0 && d.digits[d.count - 1] == '0')
    --d.count;
  d.point = (before_point > 0 ? before_point : -zeros_after_point) + exponent;
  for (int i = 0; i < d.count; ++i)
    d.value = d.value * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
  d.exponent = d.point - d.count;
  return d;
}

// 10^k for k from -kTens to kTens, each the nearest long double.
constexpr int kTens = 64;
const long double* powers_of_ten() {
  static const std::vector<long double> table = [] {
    std::vector<long double> t;
    for (int k = -kTens; k <= kTens; ++k)
      t.push_back(std::strtold(("1e" + std::to_string(k)).c_str(), nullptr));
    return t;
  }();
  return table.data() + kTens;
}

// Whether the JSON library's Grisu2 digits of the double nearest to the
// decimal d are d's own digits, and that double rounds back to x: so when d
// lies well inside the doubles' rounding interval around it (the library's
// digits come from a slightly narrowed interval) and well inside the
// singles' interval around x. Measured in steps of the doubles near x with
// a 64-bit long double, whose error here stays below 2^-10 of a step. A
// value below the normal range or a power of 2, where the steps change at
// x, is left to the library.
bool digits_are_the_librarys(const Decimal& d, float x) {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    return false;
  } else {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0 || (bits & 0x7FFFFF) == 0) return false;
    if (d.count > 19 || d.exponent < -kTens || d.exponent > kTens) return false;
    // x = f * 2^e with f in [1/2, 1): a double step is 2^(e-53), a single's 2^(e-24).
    const int e = biased - 126;
    const auto per_step = std::bit_cast<double>(static_cast<std::uint64_t>(53 - e + 1023) << 52);
    const long double* ten = powers_of_ten();
    const auto value = static_cast<long double>(d.value);
    const long double decimal =
        d.exponent >= 0 ? value * ten[d.exponent] : value / ten[-d.exponent];
    const long double steps = (decimal - static_cast<long double>(std::fabs(x))) * per_step;
    if (!(std::fabs(steps) < (1 << 28) - 2)) return false;
    // The nearest whole number of steps, by the rounding of a sum whose
    // last digit is the units.
    constexpr long double kRound = 0x3p62L;
    const long double whole = (steps + kRound) - kRound;
    return std::fabs(steps - whole) < 0.5L - 1.0L / 64;
  }
}

// The digits in the JSON library's form of a double: fixed notation from
// 10^-5 up to below 10^15, ".0" after an integer, else E notation with a
// sign and at least two exponent digits.
void append_in_library_form(std::string& out, const Decimal& d) {
  const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
  const int n = d.point;
  if (d.count <= n && n <= 15) {
    out += digits;
    out.append(static_cast<std::size_t>(n - d.count), '0');
    out += ".0";
  } else if (0 < n && n <= 15) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (d.count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    int e = n - 1;
    out += e < 0 ? "e-" : "e+";
    if (e < 0) e = -e;
    if (e < 10) out += '0';
    char exponent[8];
    out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, e).ptr);
  }
}

// Runs job(0) .. job(count - 1), on up to kThreads threads when `reals`,
// the size of the whole work, pays for starting them. The first exception
// of a job is thrown here once every thread has ended.
constexpr unsigned kThreads = 4;
constexpr std::size_t kRealsForThreads = 1u << 16;

void for_each_job(std::size_t count, std::size_t reals,
                  const std::function<void(std::size_t)>& job) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      reals < kRealsForThreads ? 1 : std::min<std::size_t>({kThreads, cores, count});
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;)
        job(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> helpers;
  try {
    while (helpers.size() + 1 < threads)
      helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads do the same work.
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void append_block_real(std::string& out, float x) {
  if (std::isnan(x)) {
    out += "\"NaN\"";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "\"-Infinity\"" : "\"Infinity\"";
    return;
  }
  // The shortest text of the single, read as a double, is the value the
  // file holds, written as the JSON library writes a double (its Grisu2
  // digits, which are not always the shortest); where that double would not
  // read back to the same single, the single's own value is written.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, x);
  if (x == 0.0f) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  // Most often those digits are the library's own, found without it.
  const Decimal d = decimal_of(text + (x < 0), written.ptr);
  if (digits_are_the_librarys(d, x)) {
    if (x < 0) out += '-';
    append_in_library_form(out, d);
    return;
  }
  double shortest = 0.0;
  std::from_chars(text, written.ptr, shortest);
  const double value = static_cast<float>(shortest) == x ? shortest : static_cast<double>(x);
  out.append(text, nlohmann::detail::to_chars(text, text + sizeof text, value));
}

void append_block_reals(std::string& out, const std::vector<float>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    append_block_real(out, values[i]);
  }
  out += ']';
}

void append_block_table(std::string& out, const std::vector<std::vector<float>>& table) {
  std::size_t reals = 0;
  for (const auto& column : table)
    reals += column.size();
  std::vector<std::string> columns(table.size());
  for_each_job(table.size(), reals, [&](std::size_t c) {
    columns[c].reserve(16 * table[c].size() + 2);
    append_block_reals(columns[c], table[c]);
  });
  out += '[';
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    out += columns[c];
  }
  out += ']';
}

void BlockTextCursor::skip_whitespace() {
  while (at_ < text_.size() && whitespace(text_[at_]))
    ++at_;
}

bool BlockTextCursor::punctuation(char c) {
  skip_whitespace();
  if (at_ >= text_.size() || text_[at_] != c) return false;
  ++at_;
  return true;
}

bool BlockTextCursor::key(std::string_view name) {
  skip_whitespace();
  const std::string_view rest = text_.substr(at_);
  if (rest.size() < name.size() + 2 || rest[0] != '"' || rest.substr(1, name.size()) != name ||
      rest[name.size() + 1] != '"') {
    return false;
  }
  at_ += name.size() + 2;
  return punctuation(':');
}

bool BlockTextCursor::value(std::string_view& out) {
  skip_whitespace();
  const std::size_t start = at_;
  int depth = 0;
  bool in_text = false;
  for (; at_ < text_.size(); ++at_) {
    const char c = text_[at_];
    if (in_text) {
      if (c == '\\') {
        ++at_;
      } else if (c == '"') {
        in_text = false;
        if (depth == 0) {
          ++at_;
          break;
        }
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) break;  // the end of what holds a plain value
      if (--depth == 0) {
        ++at_;
        break;
      }
    } else if (depth == 0 && (c == ',' || whitespace(c))) {
      break;
    }
  }
  if (in_text || depth != 0 || at_ > text_.size() || at_ == start) return false;
  out = text_.substr(start, at_ - start);
  return true;
}

bool BlockTextCursor::real(float& out) {
  skip_whitespace();
  const std::string_view rest = text_.substr(at_);
  if (!rest.empty() && rest[0] == '"') {
    for (const auto& [name, value] :
         {std::pair<std::string_view, float>{"\"NaN\"", std::numeric_limits<float>::quiet_NaN()},
          {"\"Infinity\"", std::numeric_limits<float>::infinity()},
          {"\"-Infinity\"", -std::numeric_limits<float>::infinity()}}) {
      if (rest.substr(0, name.size()) == name) {
        at_ += name.size();
        out = value;
        return true;
      }
    }
    return false;
  }
  // A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  std::size_t i = 0;
  const auto digit = [&] { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  bool nonzero = false;  // a digit 1-9 before any exponent
  bool integer = true;
  if (i < rest.size() && rest[i] == '-') ++i;
  if (!digit()) return false;
  if (rest[i] == '0') {
    ++i;
  } else {
    for (; digit(); ++i)
      nonzero = true;
  }
  if (i < rest.size() && rest[i] == '.') {
    integer = false;
    ++i;
    if (!digit()) return false;
    for (; digit(); ++i)
      nonzero = nonzero || rest[i] != '0';
  }
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    integer = false;
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    if (!digit()) return false;
    while (digit())
      ++i;
  }
  if (i < rest.size() && number_character(rest[i])) return false;
  // An integer is read as one, so "-0" is 0, not -0; any other number is
  // the double nearest its text.
  double d = 0.0;
  if (!integer || nonzero) {
    const auto r = std::from_chars(rest.data(), rest.data() + i, d);
    if (r.ec != std::errc() || r.ptr != rest.data() + i) return false;
  }
  if ((nonzero && d == 0.0) || single_input_fault(d) != nullptr) return false;
  at_ += i;
  out = static_cast<float>(d);
  return true;
}

bool BlockTextCursor::reals(std::vector<float>& out) {
  out.clear();
  if (!punctuation('[')) return false;
  skip_whitespace();
  if (at_ < text_.size() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    float x = 0.0f;
    if (!real(x)) return false;
    out.push_back(x);
    skip_whitespace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == ']') return true;
    if (c != ',') return false;
  }
}

bool BlockTextCursor::table(std::vector<std::vector<float>>& out) {
  out.clear();
  if (!punctuation('[')) return false;
  skip_whitespace();
  if (at_ < text_.size() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  // A column of reals ends at the first ']' after its '[' (where the text
  // holds one sooner, it is no column of reals either way), so the columns
  // are found first and then read each on its own.
  std::vector<std::string_view> columns;
  for (;;) {
    skip_whitespace();
    if (at_ >= text_.size() || text_[at_] != '[') return false;
    const std::size_t end = text_.find(']', at_);
    if (end == std::string_view::npos) return false;
    columns.push_back(text_.substr(at_, end + 1 - at_));
    at_ = end + 1;
    skip_whitespace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == ']') break;
    if (c != ',') return false;
  }
  std::size_t bytes = 0;
  for (const std::string_view column : columns)
    bytes += column.size();
  out.resize(columns.size());
  std::vector<char> taken(columns.size(), 0);
  for_each_job(columns.size(), bytes / 8, [&](std::size_t c) {
    out[c].reserve(static_cast<std::size_t>(std::count(columns[c].begin(), columns[c].end(), ',')) +
                   1);
    BlockTextCursor column(columns[c]);
    taken[c] = column.reals(out[c]) && column.at_end();
  });
  return std::find(taken.begin(), taken.end(), 0) == taken.end();
}

bool BlockTextCursor::at_end() {
  skip_whitespace();
  return at_ == text_.size();
}

}  // namespace tram
