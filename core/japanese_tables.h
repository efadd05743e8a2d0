#pragma once

#include <cstddef>
#include <cstdint>

// Character tables of the Japanese double-byte encodings, generated from glibc's iconv by
// scripts/gen_japanese_tables.py. A 0 entry is a code with no character.
namespace kawarin::tables {

/// One character's code in an encoding (big-endian bytes), for encoding by binary search.
struct CodeMapping {
    uint16_t codePoint;
    uint32_t code;
};

constexpr unsigned cp932TrailCount = 188;  // 0x40..0xFC without 0x7F
/// CP932 double-byte codes, lead 0x81..0x9F then 0xE0..0xFC, each with its 188 trail bytes.
extern const uint16_t cp932Decode[];
/// EUC-JP two-byte codes 0xA1A1..0xFEFE, 94 x 94.
extern const uint16_t eucJpDecode[];
/// EUC-JP three-byte codes 0x8FA1A1..0x8FFEFE, 94 x 94.
extern const uint16_t eucJp3Decode[];

/// Code point -> code, sorted by code point; where Windows has duplicates, the code it writes.
extern const CodeMapping cp932Encode[];
extern const size_t cp932EncodeSize;
extern const CodeMapping eucJpEncode[];
extern const size_t eucJpEncodeSize;

}  // namespace kawarin::tables
