#!/bin/sh
# Rebuilds the encoded copies of the sample texts with glibc's iconv; their outputs are committed.
set -eu
cd "$(dirname "$0")"
for name in sample halfwidth; do
  iconv -f UTF-8 -t CP932 "$name.utf8.txt" > "$name.cp932.txt"
done
iconv -f UTF-8 -t EUC-JP-MS sample.utf8.txt > sample.eucjp.txt
{ printf '\357\273\277'; cat sample.utf8.txt; } > sample.utf8bom.txt
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE sample.utf8.txt; } > sample.utf16le.txt
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE sample.utf8.txt; } > sample.utf16be.txt
