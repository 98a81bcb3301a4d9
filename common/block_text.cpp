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
#include <memory>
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
// digits come from an interval narrowed by less than 2^-9 of a step) and
// well inside the singles' interval around x. Measured in steps of the
// doubles just above x with a 64-bit long double, whose error here stays
// below 2^-10 of a step. At a power of 2 the steps below x are half as
// long, so d must lie nearer; values below the normal range are left to
// the library.
bool digits_are_the_librarys(const Decimal& d, float x) {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    return false;
  } else {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0) return false;
    if (d.count > 19 || d.exponent < -kTens || d.exponent > kTens) return false;
    // x = f * 2^e with f in [1/2, 1): a double step is 2^(e-53), a single's 2^(e-24).
    const int e = biased - 126;
    const auto per_step = std::bit_cast<double>(static_cast<std::uint64_t>(53 - e + 1023) << 52);
    const long double* ten = powers_of_ten();
    const auto value = static_cast<long double>(d.value);
    const long double decimal =
        d.exponent >= 0 ? value * ten[d.exponent] : value / ten[-d.exponent];
    const long double steps = (decimal - static_cast<long double>(std::fabs(x))) * per_step;
    if ((bits & 0x7FFFFF) == 0) return std::fabs(steps) < 0.125L;
    if (!(std::fabs(steps) < (1 << 28) - 2)) return false;
    // The nearest whole number of steps, by the rounding of a sum whose
    // last digit is the units.
    constexpr long double kRound = 0x3p62L;
    const long double whole = (steps + kRound) - kRound;
    return std::fabs(steps - whole) < 0.5L - 1.0L / 128;
  }
}

// The digits in the JSON library's form of a double: fixed notation from
// 10^-4 up to below 10^15, ".0" after an integer, else E notation with a
// sign and at least two exponent digits.
char* in_library_form(char* out, const Decimal& d) {
  const auto copy = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      *out++ = d.digits[i];
  };
  const auto zeros = [&](int count) {
    for (int i = 0; i < count; ++i)
      *out++ = '0';
  };
  const int n = d.point;
  if (d.count <= n && n <= 15) {
    copy(0, d.count);
    zeros(n - d.count);
    *out++ = '.';
    *out++ = '0';
  } else if (0 < n && n <= 15) {
    copy(0, n);
    *out++ = '.';
    copy(n, d.count);
  } else if (-4 < n && n <= 0) {
    *out++ = '0';
    *out++ = '.';
    zeros(-n);
    copy(0, d.count);
  } else {
    *out++ = d.digits[0];
    if (d.count > 1) {
      *out++ = '.';
      copy(1, d.count);
    }
    int e = n - 1;
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    if (e < 10) *out++ = '0';
    out = std::to_chars(out, out + 4, e).ptr;
  }
  return out;
}

// The most characters of one real: a sign, 17 digits, a point, "e-308".
constexpr std::size_t kMostPerReal = 32;

// Writes the real at `out`, which has room for kMostPerReal characters.
char* write_block_real(char* out, float x) {
  const auto put = [&](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  };
  if (std::isnan(x)) return put("\"NaN\"");
  if (std::isinf(x)) return put(x < 0 ? "\"-Infinity\"" : "\"Infinity\"");
  if (x == 0.0f) return put(std::signbit(x) ? "-0.0" : "0.0");
  // The shortest text of the single, read as a double, is the value the
  // file holds, written as the JSON library writes a double (its Grisu2
  // digits, which are not always the shortest); where that double would not
  // read back to the same single, the single's own value is written.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, x);
  // Most often those digits are the library's own, found without it.
  const Decimal d = decimal_of(text + (x < 0), written.ptr);
  if (digits_are_the_librarys(d, x)) {
    if (x < 0) *out++ = '-';
    return in_library_form(out, d);
  }
  double shortest = 0.0;
  std::from_chars(text, written.ptr, shortest);
  const double value = static_cast<float>(shortest) == x ? shortest : static_cast<double>(x);
  return put(std::string_view(text, nlohmann::detail::to_chars(text, text + sizeof text, value)));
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
  char text[kMostPerReal];
  out.append(text, write_block_real(text, x));
}

namespace {

// "[r,r,...]" at `out`, which has room for reals_room(values.size()) characters.
std::size_t reals_room(std::size_t count) {
  return 2 + count * (kMostPerReal + 1);
}

char* write_block_reals(char* out, std::span<const float> values) {
  *out++ = '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) *out++ = ',';
    out = write_block_real(out, values[i]);
  }
  *out++ = ']';
  return out;
}

// The text of an array, written into room for its longest text, which is
// never filled, nor touched, then taken as it is.
std::string array_text(std::span<const float> values) {
  const auto room = std::make_unique_for_overwrite<char[]>(reals_room(values.size()));
  return std::string(room.get(), write_block_reals(room.get(), values));
}

}  // namespace

void append_block_reals(std::string& out, std::span<const float> values) {
  out += array_text(values);
}

std::vector<std::string> block_reals_texts(std::span<const std::span<const float>> arrays) {
  std::size_t reals = 0;
  for (const auto& array : arrays)
    reals += array.size();
  std::vector<std::string> texts(arrays.size());
  for_each_job(arrays.size(), reals, [&](std::size_t a) { texts[a] = array_text(arrays[a]); });
  return texts;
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

inline bool BlockTextCursor::real(float& out) {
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
  // Its digits are gathered as they pass while they fit 19 of them.
  std::size_t i = 0;
  const auto digit = [&] { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  std::uint64_t mantissa = 0;
  int digits = 0;  // in the mantissa, from the first nonzero one
  int scale = 0;   // the power of 10 of the mantissa's last digit
  bool exact = true;
  const auto gather = [&](bool fraction) {
    const auto v = static_cast<std::uint64_t>(rest[i] - '0');
    if (digits == 19) {
      exact = exact && v == 0;  // "the digits fit" when only zeros follow, counted by scale
      scale += fraction ? 0 : 1;
      return;
    }
    mantissa = mantissa * 10 + v;
    digits += mantissa != 0;
    scale -= fraction ? 1 : 0;
  };
  bool integer = true;
  const bool negative = i < rest.size() && rest[i] == '-';
  if (negative) ++i;
  if (!digit()) return false;
  if (rest[i] == '0') {
    ++i;
  } else {
    for (; digit(); ++i)
      gather(false);
  }
  if (i < rest.size() && rest[i] == '.') {
    integer = false;
    ++i;
    if (!digit()) return false;
    for (; digit(); ++i)
      gather(true);
  }
  int exponent = 0;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    integer = false;
    ++i;
    const bool down = i < rest.size() && rest[i] == '-';
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    if (!digit()) return false;
    for (; digit(); ++i)
      exponent = std::min(exponent * 10 + (rest[i] - '0'), 100000);
    if (down) exponent = -exponent;
  }
  if (i < rest.size() && number_character(rest[i])) return false;
  const bool nonzero = mantissa != 0 || !exact;  // a digit 1-9 before any exponent
  // An integer is read as one, so "-0" is 0, not -0; any other number is
  // the double nearest its text: with one correctly rounded product or
  // quotient where the mantissa and the power of 10 are exact doubles, else
  // by from_chars.
  static constexpr double kTensExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double d = 0.0;
  const int power = scale + exponent;
  if (integer && !nonzero) {
    d = 0.0;
  } else if (exact && mantissa <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
    const auto m = static_cast<double>(mantissa);
    d = power >= 0 ? m * kTensExact[power] : m / kTensExact[-power];
    if (negative) d = -d;
  } else {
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
