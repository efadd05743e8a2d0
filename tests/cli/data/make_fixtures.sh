#!/bin/sh
# Rebuilds the encoded lists and expected outputs with glibc's iconv; their outputs are committed.
# The main texts are the encoding module's samples in tests/core/data.
set -eu
cd "$(dirname "$0")"
for name in search replace; do
  iconv -f UTF-8 -t CP932 "$name.utf8.txt" > "$name.cp932.txt"
  iconv -f UTF-8 -t EUC-JP-MS "$name.utf8.txt" > "$name.eucjp.txt"
done
iconv -f UTF-8 -t CP932 expected.utf8.txt > expected.cp932.txt
iconv -f UTF-8 -t EUC-JP-MS expected.utf8.txt > expected.eucjp.txt
{ printf '\357\273\277'; cat expected.utf8.txt; } > expected.utf8bom.txt
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE expected.utf8.txt; } > expected.utf16le.txt
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE expected.utf8.txt; } > expected.utf16be.txt
