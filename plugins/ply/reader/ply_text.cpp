/*
 * Turns ASCII PLY text into values. WordReader takes blank-separated words out of a ByteWindow: in
 * place when a word ends inside the window, copied out while refilling when it does not.
 * parseAsciiFast scans a number straight from window bytes and returns null for any word it cannot
 * finish before a blank, which leaves that word to parseAsciiHeld; parseAsciiHeld then tries a
 * quick full-word scan, then from_chars, then the nan and inf spellings. Integers wrap at 32 bits
 * and are held as int32 or uint32 whatever their declared width. skipLine and lineGoesOnCleanly
 * keep instances aligned with line ends.
 */
#include "ply_text.h"

#include "ply_real_scan.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ply {
namespace {

// Stops at the first non-digit, so "12x" gives 12 and a word that does not start with a digit
// gives 0.
std::uint32_t leadingDigits(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');  // wraps, as counts in the format do
  }
  return value;
}

// Only A-Z in `text` are folded, and the lengths must match, so "INF" equals "inf" but "infx" does
// not.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// For a number out of the type's range: whether it is too large (rather than too small),
// from the decimal exponent of its first significant digit.
bool tooLarge(std::string_view number) {
  // Only the sign of the magnitude matters: an out-of-range value is either huge or tiny, never
  // near 1.
  const std::size_t exponentAt = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentAt);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  long long magnitude = 0;
  // A mantissa with no nonzero digit is zero, and zero can only underflow.
  if (first == std::string_view::npos) return false;
  // For "12.5e3" the mantissa "12.5" has point 2 and first 0, so magnitude is 2, then 5 after the
  // exponent: too large. For "0.001e-400" it is -(4-1-1) = -2, then -402: too small.
  magnitude = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
  if (exponentAt != std::string_view::npos) {
    std::string_view exponent = number.substr(exponentAt + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
    long long digits = 0;
    for (char c : exponent) {
      if (c < '0' || c > '9') break;
      // Clamping at 1e9 keeps a very long exponent from overflowing the accumulator while still
      // deciding the sign.
      digits = std::min(digits * 10 + (c - '0'), 1000000000LL);
    }
    magnitude += negative ? -digits : digits;
  }
  return magnitude > 0;
}

// The forms of scanRealFast that fill the whole word.
template <class T>
bool parseRealFast(std::string_view word, T& result) {
  // Accepted only when the scan consumes every byte of the word; anything shorter sends parseReal
  // on to its slower path.
  return detail::scanRealFast(word.data(), word.data() + word.size(), result) == word.data() + word.size();
}

// An optional sign (only '+' for unsigned types) and decimal digits, wrapping at 32 bits.
template <class T>
const char* scanIntegerFast(const char* at, const char* const end, T& result) {
  // For unsigned types a '-' is not consumed, so the digit test below fails and the word goes to
  // the slow path.
  const bool negative = std::is_signed_v<T> && at != end && *at == '-';
  if (at != end && (*at == '+' || negative)) ++at;
  // At least one digit is needed, so a lone sign gives null.
  if (at == end || *at < '0' || *at > '9') return nullptr;
  std::uint32_t value = 0;
  for (; at != end && *at >= '0' && *at <= '9'; ++at) value = value * 10u + static_cast<std::uint32_t>(*at - '0');
  // Negating in unsigned arithmetic keeps the wrap defined: "-5" becomes 0xFFFFFFFB, which is -5
  // once cast to a signed 32-bit type.
  result = static_cast<T>(negative ? 0u - value : value);
  return at;
}

template <class T>
T parseReal(std::string_view word) {
  // Most words take this path; the rest of the function handles forms the fast scan rejects.
  if (T fast; parseRealFast(word, fast)) return fast;
  const bool negative = !word.empty() && word.front() == '-';
  // The sign is stripped here because from_chars accepts no '+'. It is applied again at the end,
  // so "-inf" gives negative infinity and "-1e400" gives negative infinity too.
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  // A lone sign gives 0.
  if (word.empty()) return T(0);
  T value = 0;
  if ((word.front() >= '0' && word.front() <= '9') || word.front() == '.') {
    // from_chars reads only the longest number prefix, is locale-independent and rounds
    // correctly for the type itself. Out-of-range values still give the nearest: infinity
    // or zero.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
      value = tooLarge(word) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (error != std::errc()) {
      // A word with no number, such as ".", gives 0.
      value = 0;
    }
    (void)end;
  } else if (equalsIgnoringCase(word, "nan")) {
    value = std::numeric_limits<T>::quiet_NaN();
  } else if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
    // Any other word, such as "abc", keeps the value 0.
    value = std::numeric_limits<T>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace

void skipBlanks(ByteWindow& window) {
  // peek returns -1 at the end of the data, which ends the loop.
  for (int c = window.peek(); c >= 0 && isBlank(c); c = window.peek()) window.advance(1);
}

void skipLine(ByteWindow& window) {
  for (int c = window.get(); c >= 0; c = window.get()) {
    // The first loop consumes the terminator itself; the second swallows the rest of a CRLF pair
    // and any empty lines, so "\r\n\n" is consumed whole.
    if (c == '\n' || c == '\r' || c == 0) break;
  }
  for (int c = window.peek(); c == '\n' || c == '\r' || c == 0; c = window.peek()) window.advance(1);
}

bool lineGoesOnCleanly(ByteWindow& window) {
  int c = window.peek();
  // Only spaces and tabs are consumed; a line end stays for the caller to see.
  for (; c == ' ' || c == '\t'; c = window.peek()) window.advance(1);
  return c < 0 || c == '\n' || c == '\r' || c == 0 || wordBytes[static_cast<unsigned char>(c)];
}

std::string_view WordReader::read(ByteWindow& window, const std::array<bool, 256>& bytes) {
  skipBlanks(window);
  // Most words lie whole inside the window: hand them out in place.
  const std::uint8_t* begin = window.cursor();
  const std::uint8_t* end = window.end();
  const std::uint8_t* stop = begin;
  while (stop != end && bytes[*stop]) ++stop;
  if (stop != end) {
    // A non-word byte was found before the window end, so the word is complete and the view points
    // into the window's buffer. When the next byte is no word byte, this returns an empty word
    // without consuming anything.
    window.advance(static_cast<std::size_t>(stop - begin));
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(stop - begin)};
  }
  // The word may go on past the window: copy it out while refilling.
  m_copy.clear();
  // peek refills the window, so a word that crosses the window end is gathered byte by byte. At
  // the end of the data this returns an empty word.
  for (int c = window.peek(); c >= 0 && bytes[static_cast<std::size_t>(c)]; c = window.peek()) {
    m_copy.push_back(static_cast<char>(c));
    window.advance(1);
  }
  return m_copy;
}

bool isNegativeCount(std::string_view word) {
  if (word.empty() || word.front() != '-') return false;
  word.remove_prefix(1);
  const std::size_t digits = std::min(word.find_first_not_of("0123456789"), word.size());
  // Only the digits before the first non-digit count, and the word is negative when one of them is
  // nonzero: "-007" is negative, "-000" is not.
  return word.substr(0, digits).find_first_not_of('0') != std::string_view::npos;
}

template <DataType T>
detail::Held<T> parseAsciiHeld(std::string_view word) {
  using H = detail::Held<T>;
  if constexpr (std::is_floating_point_v<H>) {
    return parseReal<H>(word);
  } else if constexpr (std::is_signed_v<H>) {
    const bool negative = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    const std::uint32_t digits = leadingDigits(word);
    // The digits wrap and are negated in unsigned arithmetic, so "4294967295" gives -1 and
    // "-2147483648" gives the int32 minimum. The result is always int32; narrowing to a smaller
    // type happens only when the value is stored.
    return static_cast<std::int32_t>(negative ? 0u - digits : digits);
  } else {
    // "+3" is 3 (read as 0 it would also shift every later value after a list count);
    // a minus sign still gives 0.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    return leadingDigits(word);
  }
}

template <DataType T>
const char* parseAsciiFast(const char* at, const char* end, detail::Held<T>& value) {
  const char* stop = nullptr;
  if constexpr (std::is_floating_point_v<detail::Held<T>>) {
    stop = detail::scanRealFast(at, end, value);
  } else {
    stop = scanIntegerFast(at, end, value);
  }
  // stop is tested against end before it is dereferenced. "12 " gives the pointer at the space,
  // while "12a " gives null because 'a' is no blank.
  return stop && stop != end && isBlank(*stop) ? stop : nullptr;
}

// Explicit instantiations let callers in other files use the definitions here, one for each
// DataType but none.
template const char* parseAsciiFast<DataType::int8>(const char*, const char*, detail::Held<DataType::int8>&);
template const char* parseAsciiFast<DataType::uint8>(const char*, const char*, detail::Held<DataType::uint8>&);
template const char* parseAsciiFast<DataType::int16>(const char*, const char*, detail::Held<DataType::int16>&);
template const char* parseAsciiFast<DataType::uint16>(const char*, const char*, detail::Held<DataType::uint16>&);
template const char* parseAsciiFast<DataType::int32>(const char*, const char*, detail::Held<DataType::int32>&);
template const char* parseAsciiFast<DataType::uint32>(const char*, const char*, detail::Held<DataType::uint32>&);
template const char* parseAsciiFast<DataType::float32>(const char*, const char*, detail::Held<DataType::float32>&);
template const char* parseAsciiFast<DataType::float64>(const char*, const char*, detail::Held<DataType::float64>&);

// The same instantiations for the slow path.
template detail::Held<DataType::int8> parseAsciiHeld<DataType::int8>(std::string_view);
template detail::Held<DataType::uint8> parseAsciiHeld<DataType::uint8>(std::string_view);
template detail::Held<DataType::int16> parseAsciiHeld<DataType::int16>(std::string_view);
template detail::Held<DataType::uint16> parseAsciiHeld<DataType::uint16>(std::string_view);
template detail::Held<DataType::int32> parseAsciiHeld<DataType::int32>(std::string_view);
template detail::Held<DataType::uint32> parseAsciiHeld<DataType::uint32>(std::string_view);
template detail::Held<DataType::float32> parseAsciiHeld<DataType::float32>(std::string_view);
template detail::Held<DataType::float64> parseAsciiHeld<DataType::float64>(std::string_view);

Value parseAsciiValue(std::string_view word, DataType type) {
  Value value;
  switch (type) {
    case DataType::int8:
    case DataType::int16:
    case DataType::int32:
      // No range check for the narrow types: "300" read as int8 stays 300 here, and storeNative
      // later keeps its low byte, 44.
      value.i = parseAsciiHeld<DataType::int32>(word);
      break;
    case DataType::uint8:
    case DataType::uint16:
    case DataType::uint32:
      value.u = parseAsciiHeld<DataType::uint32>(word);
      break;
    case DataType::float32:
      value.f = parseAsciiHeld<DataType::float32>(word);
      break;
    case DataType::float64:
      value.d = parseAsciiHeld<DataType::float64>(word);
      break;
    case DataType::none:
      // Setting d zeroes all eight bytes of the union.
      value.d = 0;
      break;
  }
  return value;
}

}  // namespace ply
