/*
 * Converts a Value read from a PLY file into the forms callers want: a 64-bit integer, a float, a
 * float scaled for integer properties, or the raw bytes of the declared type. Each function
 * switches on the DataType to find the union member that holds the value, so the type passed must
 * be the one the value was read as. For DataType::none, the conversions raise a switch_exception,
 * while storeNative writes nothing.
 */
#include "ply_value.h"

#include "b_exception.h"
#include "ply_columns.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace ply {
std::int64_t Value::toInteger(DataType type) const {
  switch (type) {
    case DataType::int8:
    case DataType::int16:
    case DataType::int32:
      // Passing through uint32 turns -1 into 4294967295 rather than -1.
      return static_cast<std::uint32_t>(i);
    case DataType::uint8:
    case DataType::uint16:
    case DataType::uint32:
      return u;
    case DataType::float32:
      return detail::truncateToInteger(f);
    case DataType::float64:
      return detail::truncateToInteger(d);
    case DataType::none:
      break;
  }
  // Reached for DataType::none, and for any value outside the listed cases.
  base::raise<base::switch_exception>("ply::Value::convertTo");
}

float Value::toFloat(DataType type) const {
  switch (type) {
    case DataType::int8:
    case DataType::int16:
    case DataType::int32:
      // A float holds 24 significant bits, so large integers round: 16777217 becomes 16777216.
      return static_cast<float>(i);
    case DataType::uint8:
    case DataType::uint16:
    case DataType::uint32:
      return static_cast<float>(u);
    case DataType::float32:
      return f;
    case DataType::float64:
      return static_cast<float>(d);
    case DataType::none:
      break;
  }
  base::raise<base::switch_exception>("ply::Value::convertTo");
}

float toFP(const Value& value, const Property& property) {
  // Indexed by the type's enumerator value, so int8 through uint32 must keep the values 0 to 5 in
  // this order.
  static constexpr float factors[] = {detail::unitFactor<std::int8_t>,  detail::unitFactor<std::uint8_t>,
                                      detail::unitFactor<std::int16_t>, detail::unitFactor<std::uint16_t>,
                                      detail::unitFactor<std::int32_t>, detail::unitFactor<std::uint32_t>};
  switch (property.type) {
    case DataType::int8:
    case DataType::uint8:
    case DataType::int16:
    case DataType::uint16:
    case DataType::int32:
    case DataType::uint32:
      return value.toFloat(property.type) * factors[static_cast<int>(property.type)];
    case DataType::float32:
    case DataType::float64:
      return value.toFloat(property.type);
    case DataType::none:
      break;
  }
  base::raise<base::switch_exception>("ply::toFP");
}

void storeNative(const Value& value, DataType type, void* target) {
  // memcpy writes exactly sizeof native bytes, so `target` needs no alignment for the type.
  const auto store = [target](auto native) { std::memcpy(target, &native, sizeof native); };
  switch (type) {
    case DataType::int8:
      // The cast keeps the low bits: 300 stores 44, and -1 stores -1.
      return store(static_cast<std::int8_t>(value.i));
    case DataType::uint8:
      return store(static_cast<std::uint8_t>(value.u));
    case DataType::int16:
      return store(static_cast<std::int16_t>(value.i));
    case DataType::uint16:
      return store(static_cast<std::uint16_t>(value.u));
    case DataType::int32:
      return store(value.i);
    case DataType::uint32:
      return store(value.u);
    case DataType::float32:
      return store(value.f);
    case DataType::float64:
      return store(value.d);
    case DataType::none:
      break;
  }
}

}  // namespace ply
