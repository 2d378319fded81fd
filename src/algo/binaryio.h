#pragma once

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

namespace QelAlgo {

// Numbers of the measurement and spectrum file formats, stored little-endian whatever the host's order.
namespace BinaryIo {

template<typename T> T decode(const char *bytes)
{
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    using Raw
        = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                             std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    const Raw raw = qFromLittleEndian<Raw>(bytes);
    T value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

template<typename T> void encode(T value, char *bytes)
{
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    using Raw
        = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                             std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    Raw raw;
    std::memcpy(&raw, &value, sizeof value);
    qToLittleEndian<Raw>(raw, bytes);
}

// Reads one number; on a short read the stream fails and value is left as it was.
template<typename T> bool read(std::istream &in, T &value)
{
    char bytes[sizeof(T)];
    if (!in.read(bytes, sizeof bytes))
        return false;
    value = decode<T>(bytes);
    return true;
}

// n little-endian 32-bit floats into values (a std::vector or QVector); false, with values unchanged, when the
// stream ends before.
template<typename Container> bool readFloats(std::istream &in, std::int64_t n, Container &values)
{
    std::vector<char> raw(4 * static_cast<std::size_t>(n));
    if (!in.read(raw.data(), static_cast<std::streamsize>(raw.size())))
        return false;
    values.resize(static_cast<decltype(values.size())>(n));
    for (std::int64_t i = 0; i < n; ++i)
        values[static_cast<decltype(values.size())>(i)] = decode<float>(&raw[4 * static_cast<std::size_t>(i)]);
    return true;
}

template<typename T> void write(std::ostream &out, T value)
{
    char bytes[sizeof(T)];
    encode(value, bytes);
    out.write(bytes, sizeof bytes);
}

// Bytes left from the current position, or -1 when the stream cannot tell (not seekable or failed). Readers check
// what a header announces against it before allocating.
inline std::int64_t remaining(std::istream &in)
{
    if (!in)
        return -1;
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        in.clear();
        in.seekg(here);
        return -1;
    }
    return static_cast<std::int64_t>(end - here);
}

// Opens a file for binary reading; throws Error with "Could not open <path>." when that fails.
template<typename Error> std::unique_ptr<std::istream> openOrThrow(const QString &path)
{
    auto file = std::make_unique<std::ifstream>(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!*file)
        throw Error(("Could not open " + path + ".").toStdString());
    return file;
}

} // namespace BinaryIo

} // namespace QelAlgo
