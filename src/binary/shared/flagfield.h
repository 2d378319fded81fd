#pragma once

namespace Shared {

// Sets or clears one bit of a flags field of a record (a plain byte or a little-endian word).
template<typename Value, typename Field> void setFlag(Field &field, Value bit, bool on)
{
    const Value current = field;
    field = on ? Value(current | bit) : Value(current & Value(~bit));
}

} // namespace Shared
