#pragma once

// How an ASCII value is stored where a plan sends it: parsed straight from the bytes when its
// word has a common form, else as a word; either way by the one conversion the plan names.

#include "ply_columns.h"
#include "ply_text.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ply::detail {

/// Parses a word as a value of one type and stores it by one conversion, raising
/// `*largestChange` (when set) to the change a narrowing conversion made.
using WordFunction = void (*)(std::string_view word, std::byte* target, double* largestChange);

template <DataType T, Conversion C>
void store(Held<T> value, std::byte* target, [[maybe_unused]] double* largestChange) {
  const auto stored = convertHeld<T, C>(value);
  std::memcpy(target, &stored, sizeof stored);
  if constexpr (narrows<T, C>) {
    if (largestChange) noteChange(value, stored, *largestChange);
  }
}

template <DataType T, Conversion C>
void storeWord(std::string_view word, std::byte* target, double* largestChange) {
  store<T, C>(parseAsciiHeld<T>(word), target, largestChange);
}

/// Parses the value at `at` in the window and stores it, for the common forms of words;
/// null when the word must be read as a word instead (see parseAsciiFast).
using FastFunction = const char* (*)(const char* at, const char* end, std::byte* target, double* largestChange);

template <DataType T, Conversion C>
const char* storeFast(const char* at, const char* end, std::byte* target, double* largestChange) {
  Held<T> value{};
  const char* stop = parseAsciiFast<T>(at, end, value);
  if (stop) store<T, C>(value, target, largestChange);
  return stop;
}

/// How one planned property's words are stored: straight from the window when they allow
/// it, else word by word.
struct WordStore {
  FastFunction fast;
  WordFunction word;
  double* largestChange;

  WordStore(DataType type, Conversion conversion, double* largestChange = nullptr)
      : fast(forTypeAndConversion(type, conversion,
                                  []<DataType T, Conversion C>() -> FastFunction { return storeFast<T, C>; })),
        word(forTypeAndConversion(type, conversion,
                                  []<DataType T, Conversion C>() -> WordFunction { return storeWord<T, C>; })),
        largestChange(largestChange) {}
};

}  // namespace ply::detail
