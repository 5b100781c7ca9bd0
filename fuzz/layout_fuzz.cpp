// libFuzzer target: the layout writer over arbitrary integers and doubles in
// every field kind the program writes: I5, I6, F7.2, F12.9, E14.7, 1P E14.7,
// the node records' 3(1X E14.7), and the inner progress records ("text" I6
// "text" E14.7), which have a writer of their own.
//
// The input is a sequence of items, each a mode byte and its payload:
//   0  an int32: written as I5 and I6, and (converted) in every real field
//   1  a double by its 64 bits (any NaN, infinity, subnormal)
//   2  a decimal m x 10^e (up to 12 digits in m, e in -330..310; m may end in
//      a 5) moved by up to two ulps, to land on the ties and carries of the
//      rounding
//   3  one to seven doubles through 3(1X E14.7)
//   4  an int32 and a double (as mode 1) in a progress record
//   5  an int32 and a double (as mode 2) in a progress record
// Everything goes as records through one output channel into an anonymous
// file, which is then read back and checked record by record.
//
// What must hold for every field:
//   - it is exactly its width;
//   - it is all asterisks exactly when the shortest correct text does not fit,
//     and otherwise well formed: blanks, then the sign, digits, point and
//     exponent in their places, the optional "0" present exactly when a column
//     is to spare;
//   - for a finite value the digits read back equal the value correctly rounded
//     at the field's precision.
// Oracle for that rounding: glibc's printf "%.*f" and "%.*e", which round the
// exact binary value to nearest, ties to even, in the default rounding mode.
// The digit strings are compared, and both texts are also read back with
// strtod and compared as doubles.
#include <sys/mman.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.hpp"
#include "records/output_channel.hpp"
#include "records/progress_record.hpp"

namespace {

using core2d::layout;
using core2d::Layout;

constexpr Layout kI5 = layout("I5");
constexpr Layout kI6 = layout("I6");
constexpr Layout kF72 = layout("F7.2");
constexpr Layout kF129 = layout("F12.9");
constexpr Layout kE147 = layout("E14.7");
constexpr Layout kE147P = layout("1P E14.7");
constexpr Layout kNodes = layout("3(1X E14.7)");
constexpr Layout kProgress = layout(R"(" SOR Internal Iteration n. " I6 " Max. Error = " E14.7)");
constexpr core2d::FixedRecord kProgressForm = core2d::fixed_record(kProgress);
static_assert(kProgressForm.valid);
constexpr std::string_view kProgressHead = " SOR Internal Iteration n. ", kProgressMiddle = " Max. Error = ";

struct RealField {
  const Layout* layout;
  const char* name;
  bool exponent;
  int w, d, k;
};
constexpr RealField kReal[] = {
    {&kF72, "F7.2", false, 7, 2, 0},
    {&kF129, "F12.9", false, 12, 9, 0},
    {&kE147, "E14.7", true, 14, 7, 0},
    {&kE147P, "1P E14.7", true, 14, 7, 1},
};
constexpr RealField kNodeField = {&kNodes, "E14.7 of 3(1X E14.7)", true, 14, 7, 0};
constexpr RealField kProgressField = {&kProgress, "E14.7 of a progress record", true, 14, 7, 0};

std::string describe(const char* field, double v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s of %.17g (%a)", field, v, v);
  return buf;
}

[[noreturn]] void finding(const std::string& what, const std::string& record) {
  std::fprintf(stderr, "layout_fuzz: %s: [%s]\n", what.c_str(), record.c_str());
  std::abort();
}

bool all_of(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

// An Iw field: printf's "%d" right-justified, or w asterisks when longer.
void check_integer(int w, std::int32_t v, const std::string& f) {
  const std::string what = "I" + std::to_string(w) + " of " + std::to_string(v);
  if (f.size() != static_cast<std::size_t>(w)) finding(what + ": wrong width", f);
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", v);
  if (n > w) {
    if (!all_of(f, '*')) finding(what + ": should be asterisks", f);
    return;
  }
  std::string expect = std::string(static_cast<std::size_t>(w - n), ' ') + text;
  if (f != expect) finding(what + ": expected [" + expect + "]", f);
  if (std::strtol(f.c_str(), nullptr, 10) != v) finding(what + ": reads back wrong", f);
}

// NaN and the infinities, whose texts the rules give outright.
std::string special_field(const RealField& rf, double v) {
  const std::size_t w = static_cast<std::size_t>(rf.w);
  const bool neg = !std::isnan(v) && v < 0;
  std::string text = std::isnan(v) ? "NaN" : (neg ? "-Infinity" : "Infinity");
  if (rf.exponent) {
    if (text.size() + 1 > w && !std::isnan(v)) text = neg ? "-Inf" : "Inf";
    if (text.size() + 1 > w) return std::string(w, '*');
    std::string f = " " + text;
    f.resize(w, ' ');
    return f;
  }
  if (!std::isnan(v) && w < (neg ? 9u : 8u)) text = neg ? "-Inf" : "Inf";
  if (text.size() > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

// The field's number: sign, integer digits, decimals, and (E only) the
// exponent written, taken apart with the form checked on the way.
struct Parsed {
  bool negative = false;
  std::string int_digits;  // before the point ("" or "0" in F and k = 0 E)
  std::string decimals;    // after the point
  int exponent = 0;
  bool three_digit_exponent = false;
};

bool parse_number(const RealField& rf, std::string_view f, Parsed& p) {
  std::size_t i = f.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (f[i] == '-') p.negative = true, ++i;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') p.int_digits += f[i++];
  if (i >= f.size() || f[i] != '.') return false;
  ++i;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') p.decimals += f[i++];
  if (p.decimals.size() != static_cast<std::size_t>(rf.d)) return false;
  if (!rf.exponent) return i == f.size();
  // E+NN / E-NN, or +NNN / -NNN without the letter.
  std::string_view e = f.substr(i);
  bool letter = !e.empty() && e[0] == 'E';
  if (letter) e.remove_prefix(1);
  if (e.size() != (letter ? 3u : 4u) || (e[0] != '+' && e[0] != '-')) return false;
  for (char c : e.substr(1))
    if (c < '0' || c > '9') return false;
  p.exponent = std::atoi(std::string(e.substr(1)).c_str()) * (e[0] == '-' ? -1 : 1);
  p.three_digit_exponent = !letter;
  return true;
}

void check_real(const RealField& rf, double v, const std::string& f) {
  const std::string what = describe(rf.name, v);
  const std::size_t w = static_cast<std::size_t>(rf.w);
  if (f.size() != w) finding(what + ": wrong width", f);
  if (!std::isfinite(v)) {
    std::string expect = special_field(rf, v);
    if (f != expect) finding(what + ": expected [" + expect + "]", f);
    return;
  }

  // The correctly rounded digits of |v| at the field's precision, and the
  // parts the field must show.
  const double mag = std::fabs(v);
  char oracle[400];
  std::string int_digits, decimals;  // as shown with the "0" (F) or the k = 1 digit (E)
  int exponent = 0;
  if (!rf.exponent) {
    std::snprintf(oracle, sizeof oracle, "%.*f", rf.d, mag);
    std::string_view o(oracle);
    std::size_t point = o.find('.');
    int_digits = std::string(o.substr(0, point));
    decimals = std::string(o.substr(point + 1));
  } else if (mag == 0.0) {
    // Zero takes the k = 0 form whatever the scale factor.
    std::snprintf(oracle, sizeof oracle, "0.%0*de+00", rf.d, 0);
    int_digits = "0";
    decimals = std::string(static_cast<std::size_t>(rf.d), '0');
  } else {
    const int significant = rf.k == 1 ? rf.d + 1 : rf.d;
    std::snprintf(oracle, sizeof oracle, "%.*e", significant - 1, mag);
    std::string_view o(oracle);
    std::size_t e = o.find('e');
    std::string digits;
    for (char c : o.substr(0, e))
      if (c != '.') digits += c;
    const int x = std::atoi(oracle + e + 1);  // mag rounds to D.DDD x 10^x
    if (rf.k == 1) {
      int_digits = digits.substr(0, 1);
      decimals = digits.substr(1);
      exponent = x;
    } else {
      int_digits = "0";
      decimals = digits;
      exponent = x + 1;
    }
  }
  // A negative value shows its sign; zero of either sign does not.  Whether a
  // value that rounds to zero in an F field shows one is left open.
  const bool rounds_to_zero = !rf.exponent && all_of(int_digits + decimals, '0');
  const bool negative = v < 0;

  // The shortest correct text: without the optional "0" before the point.
  const bool zero_optional = int_digits == "0" && !(rf.exponent && rf.k == 1 && mag != 0.0);
  const std::size_t exp_len = rf.exponent ? 4 : 0;
  const std::size_t shortest = (negative ? 1 : 0) + (zero_optional ? 0 : int_digits.size()) + 1 +
                               decimals.size() + exp_len;
  const std::size_t shortest_unsigned = shortest - (negative ? 1 : 0);

  if (all_of(f, '*')) {
    const std::size_t need = rounds_to_zero ? shortest_unsigned : shortest;
    if (need <= w) finding(what + ": asterisks, though [" + std::string(oracle) + "] fits", f);
    return;
  }
  Parsed p;
  if (!parse_number(rf, f, p)) finding(what + ": badly formed", f);
  if (rounds_to_zero ? (p.negative && !negative) : (p.negative != negative))
    finding(what + ": wrong sign", f);
  const std::size_t sign = p.negative ? 1 : 0;
  // The "0" before the point: there exactly when a column is to spare.
  std::string shown_int = int_digits;
  if (zero_optional) shown_int = (sign + 1 + shortest_unsigned <= w) ? "0" : "";
  if (p.int_digits != shown_int || p.decimals != decimals)
    finding(what + ": digits differ from [" + std::string(oracle) + "]", f);
  if (rf.exponent) {
    if (p.exponent != exponent) finding(what + ": exponent differs from [" + std::string(oracle) + "]", f);
    if (p.three_digit_exponent != (std::abs(exponent) > 99)) finding(what + ": exponent form", f);
  }

  // Read back: the field's number and the oracle's text as doubles.
  std::string back(f.substr(f.find_first_not_of(' ')));
  if (rf.exponent && back.find('E') == std::string::npos) back.insert(back.size() - 4, 1, 'e');
  const double shown = std::fabs(std::strtod(back.c_str(), nullptr));
  const double expect = std::strtod(oracle, nullptr);
  if (shown != expect) finding(what + ": reads back other than [" + std::string(oracle) + "]", f);
}

// Reads the channel's file back as records, each ended by CR LF.
std::vector<std::string> read_records(int fd) {
  std::string all;
  char buf[1 << 14];
  ssize_t n;
  off_t at = 0;
  while ((n = ::pread(fd, buf, sizeof buf, at)) > 0) {
    all.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find("\r\n", start);
    if (end == std::string::npos) finding("a record without its CR LF", all.substr(start));
    out.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// What one write put in the channel, to be checked against its records.
struct Write {
  enum Kind { Int, Real, Nodes, Progress } kind;
  std::int32_t i = 0;
  std::vector<double> values;
};

// A double by its 64 bits, or a decimal m x 10^e moved by up to two ulps; m
// keeps its last `nd` digits and, for a tie, ends in 5, so that the value lies
// next to a halfway point of the rounding at some precision.
double consume_double(FuzzedDataProvider& in, bool by_bits) {
  if (by_bits) return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
  long long m = in.ConsumeIntegralInRange<long long>(-999999999999LL, 999999999999LL);
  const int e = in.ConsumeIntegralInRange(-330, 310);
  const int ulps = in.ConsumeIntegralInRange(-2, 2);
  const int nd = in.ConsumeIntegralInRange(1, 12);
  const bool tie = in.ConsumeBool();
  long long scale = 1;
  for (int k = 0; k < nd; ++k) scale *= 10;
  m %= scale;
  if (tie) m = m - m % 10 + (m < 0 ? -5 : 5);
  char text[48];
  std::snprintf(text, sizeof text, "%llde%d", m, e);
  double v = std::strtod(text, nullptr);
  for (int u = 0; u < std::abs(ulps); ++u) v = std::nextafter(v, ulps > 0 ? HUGE_VAL : -HUGE_VAL);
  return v;
}

int channel_file() {
  static int fd = ::memfd_create("core.out", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int fd = channel_file();
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  std::vector<Write> writes;
  {
    auto out = std::make_unique<core2d::OutputChannel>(6, "core.out", fd);
    while (in.remaining_bytes() > 0 && writes.size() < 256) {
      const int mode = in.ConsumeIntegral<std::uint8_t>() % 6;
      Write wr{Write::Real, 0, {}};
      if (mode == 0) {
        wr.kind = Write::Int;
        wr.i = in.ConsumeIntegral<std::int32_t>();
        core2d::write_layout(*out, kI5, {wr.i});
        core2d::write_layout(*out, kI6, {wr.i});
        for (const RealField& rf : kReal) core2d::write_layout(*out, *rf.layout, {wr.i});
      } else if (mode == 3) {
        wr.kind = Write::Nodes;
        const int n = in.ConsumeIntegralInRange(1, 7);
        std::vector<core2d::Value> vals;
        for (int j = 0; j < n; ++j) {
          wr.values.push_back(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
          vals.emplace_back(wr.values.back());
        }
        core2d::write_layout(*out, kNodes, vals);
      } else if (mode == 4 || mode == 5) {
        wr.kind = Write::Progress;
        wr.i = in.ConsumeIntegral<std::int32_t>();
        wr.values.push_back(consume_double(in, mode == 4));
        core2d::write_fixed_record(*out, kProgressForm, wr.i, wr.values[0]);
      } else {
        wr.values.push_back(consume_double(in, mode == 1));
        for (const RealField& rf : kReal) core2d::write_layout(*out, *rf.layout, {wr.values[0]});
      }
      writes.push_back(std::move(wr));
    }
    out->flush();
  }

  const std::vector<std::string> records = read_records(fd);
  std::size_t r = 0;
  auto next = [&]() -> const std::string& {
    if (r == records.size()) finding("fewer records than writes", "");
    return records[r++];
  };
  for (const Write& wr : writes) {
    if (wr.kind == Write::Int) {
      check_integer(5, wr.i, next());
      check_integer(6, wr.i, next());
      for (const RealField& rf : kReal) check_real(rf, static_cast<double>(wr.i), next());
    } else if (wr.kind == Write::Progress) {
      const std::string& rec = next();
      const std::size_t head = kProgressHead.size(), middle = kProgressMiddle.size();
      if (rec.size() != head + 6 + middle + 14) finding("progress record of the wrong length", rec);
      if (rec.compare(0, head, kProgressHead) != 0 || rec.compare(head + 6, middle, kProgressMiddle) != 0)
        finding("progress record texts", rec);
      check_integer(6, wr.i, rec.substr(head, 6));
      check_real(kProgressField, wr.values[0], rec.substr(head + 6 + middle));
    } else if (wr.kind == Write::Real) {
      for (const RealField& rf : kReal) check_real(rf, wr.values[0], next());
    } else {
      // Three values to a record of 45 characters; the last record holds what
      // is left, 15 or 30 characters, with no trailing blank.
      for (std::size_t j = 0; j < wr.values.size(); j += 3) {
        const std::string& rec = next();
        const std::size_t held = std::min<std::size_t>(3, wr.values.size() - j);
        if (rec.size() != 15 * held) finding("node record of the wrong length", rec);
        for (std::size_t q = 0; q < held; ++q) {
          if (rec[15 * q] != ' ') finding("node record without its 1X", rec);
          check_real(kNodeField, wr.values[j + q], rec.substr(15 * q + 1, 14));
        }
      }
    }
  }
  if (r != records.size()) finding("more records than writes", records[r]);
  return 0;
}
