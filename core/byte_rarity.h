#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kawarin::detail {

/// How common a byte is in Japanese UTF-8 and ASCII text, roughly: higher is more common. The
/// searches key on rare bytes; the first byte of Japanese UTF-8 text (0xE3 for all kana) is
/// anything but rare.
constexpr uint32_t commonnessOf(unsigned char b)
{
    if (b == 0xE3)
        return 255;  // lead byte of every kana and CJK punctuation
    if (b >= 0x81 && b <= 0x83)
        return 240;  // second byte of kana
    if (b >= 0xE4 && b <= 0xE9)
        return 200;  // lead bytes of common kanji
    if (b == ' ' || (b >= 'a' && b <= 'z'))
        return 150;
    if (b >= '0' && b <= '9')
        return 120;
    if (b >= 0x80 && b <= 0xBF)
        return 80;  // other continuation bytes spread over 64 values
    if (b >= 'A' && b <= 'Z')
        return 70;
    if (b >= 0x21 && b <= 0x7E)
        return 60;
    return 10;
}

/// Read from a table: a list of a million search texts asks it for every byte, twice.
inline uint32_t commonness(unsigned char b)
{
    static constexpr auto table = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned value = 0; value < 256; ++value)
            t[value] = static_cast<uint8_t>(commonnessOf(static_cast<unsigned char>(value)));
        return t;
    }();
    return table[b];
}

/// The same for the byte at `i` of a string. The last byte of a multi-byte UTF-8 character tells
/// characters apart whatever its value (the kana share their first two bytes), so it counts as
/// a rare one.
inline uint32_t commonnessIn(std::string_view s, size_t i)
{
    // By the byte and whether the next one continues its character: one look-up, no branch.
    static constexpr auto table = [] {
        std::array<uint8_t, 512> t{};
        for (unsigned value = 0; value < 256; ++value) {
            const auto own = static_cast<uint8_t>(commonnessOf(static_cast<unsigned char>(value)));
            t[2 * value] = (value & 0xC0) == 0x80 ? 80 : own;
            t[2 * value + 1] = own;
        }
        return t;
    }();
    const bool nextContinues = i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
    return table[2 * static_cast<unsigned char>(s[i]) + nextContinues];
}

}  // namespace kawarin::detail
