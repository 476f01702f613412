#!/usr/bin/env bash
# Writes the services fuzzer's seed inputs into a folder: the calls the
# program makes, in the order it makes them, and a few at the edges of
# memory. The layout of an input is services_fuzz.cpp's.
# Usage: fuzz/make_service_seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_service_seeds.sh OUT_DIR}
mkdir -p "$out"

byte() { printf "\\x$(printf %02x $(($1 & 0xFF)))"; }
word() { byte "$1"; byte $(($1 >> 8)); }
# int KIND AX BX CX DX DS [ES SI DI]: a call, AH as given (kinds: 0 INT 21h,
# 1 INT 67h, 2 INT 10h, 3 INT 15h, 4 INT 16h, 5 INT 2Fh).
int() {
  byte "$1"
  word "$2"; word "$3"; word "$4"; word "$5"; word "${8:-0}"; word "${9:-0}"; word "$6"
  word "${7:-0}"
}
# text SEG OFF TEXT: the text and a NUL at SEG:OFF.
text() {
  byte 6; word "$1"; word "$2"; byte $((${#3} + 1)); printf '%s\0' "$3"
}
# seed NAME SETUP: the records from stdin, behind the set-up byte.
seed() { { byte "$2"; cat; } >"$out/$1"; }

# Opened, sized, read in pieces and closed, as the viewer reads a file.
{
  text 0x2010 0 ART.ANS
  int 0 0x3D00 0 0 0 0x2010
  int 0 0x4201 5 0 0 0x2010
  int 0 0x4202 5 0 0 0x2010
  int 0 0x4200 5 0 0 0x2010
  int 0 0x3F00 5 0x7D00 0 0x3010
  int 0 0x3F00 5 0x7D00 0 0x3010
  int 0 0x3E00 5 0 0 0x2010
} | seed read-a-file 0x0B
# The list: a DTA of its own, a search and its next calls.
{
  text 0x2010 0 '*.*'
  int 0 0x1A00 0 0 0x100 0x2010
  int 0 0x4E00 0 0x20 0 0x2010
  int 0 0x4F00 0 0 0 0x2010
  int 0 0x4F00 0 0 0 0x2010
  int 0 0x2F00 0 0 0 0
} | seed list-the-files 0x03
{
  text 0x2010 0 'SUB\*.*'
  int 0 0x4E00 0 0x30 0 0x2010
  text 0x2010 0 'SUB\DEEPER\LAST.ANS'
  int 0 0x3D00 0 0 0 0x2010
  int 0 0x3F00 5 0xFFFF 0xFFF0 0xFFFF
} | seed a-folder-of-the-zip 0x07
# Memory, vectors and the end.
{
  int 0 0x4800 0xFFFF 0 0 0
  int 0 0x4800 0x1000 0 0 0
  int 0 0x4A00 0x2000 0 0 0 0x3010
  int 0 0x4900 0 0 0 0 0x3010
  int 0 0x3509 0 0 0 0
  int 0 0x2509 0 0 0x0100 0x1010
  int 0 0x4C07 0 0 0 0
} | seed memory-and-vectors 0x01
# EMS: status, frame, counts, allocate, map, unmap, free, version.
{
  int 1 0x4000 0 0 0 0
  int 1 0x4100 0 0 0 0
  int 1 0x4200 0 0 0 0
  int 1 0x4300 4 0 0 0
  int 1 0x4400 0 0 1 0
  int 1 0x4401 3 0 1 0
  int 1 0x4400 0xFFFF 0 1 0
  int 1 0x4500 0 0 1 0
  int 1 0x4600 0 0 0 0
} | seed ems 0x03
# The console: mode, cursor, characters, teletype, fonts, a wait, a release.
{
  int 2 0x0003 0 0 0 0
  int 2 0x0100 0 0x0607 0 0
  int 2 0x0200 0 0 0x1850 0
  int 2 0x0920 0x001F 80 0 0
  int 2 0x0E41 0 0 0 0
  int 2 0x0E0A 0 0 0 0
  int 2 0x1112 0 0 0 0
  int 2 0x1114 0 0 0 0
  int 2 0x0F00 0 0 0 0
  int 3 0x8600 0 0 1000 0
  int 5 0x1680 0 0 0 0
  int 4 0x0000 0 0 0 0
} | seed console 0x00
# A DTA and a buffer at the top of memory.
{
  text 0xFFFF 0xFFF0 '*.*'
  int 0 0x1A00 0 0 0xFFF8 0xFFFF
  int 0 0x4E00 0 0x37 0xFFF0 0xFFFF
  int 0 0x4F00 0 0 0 0
  text 0x2010 0 BIG.ANS
  int 0 0x3D00 0 0 0 0x2010
  int 0 0x3F00 5 0xFFFF 0xFFFF 0xFFFF
} | seed top-of-memory 0x00
# Keys into the BIOS's buffer, and a BIOS data area written over.
{
  byte 7; byte 0x1E; byte 0
  byte 7; byte 0x9E; byte 0
  byte 7; byte 0x48; byte 1
  int 5 0x1680 0 0 0 0
  byte 6; word 0x0040; word 0x004A; byte 2; word 0xFFFF
  int 2 0x0E0A 0 0 0 0
  int 2 0x0941 0x0007 0xFFFF 0 0
} | seed keys-and-bios-data 0x00
# A screen the data area makes larger than text memory, scrolled.
{
  byte 6; word 0x0040; word 0x004A; byte 2; word 0xFFFF
  byte 6; word 0x0040; word 0x0084; byte 1; byte 0xFF
  byte 6; word 0x0040; word 0x0050; byte 2; word 0xFF00
  int 2 0x0E0A 0 0 0 0
} | seed scroll-a-huge-screen 0x00
echo "make_service_seeds: wrote $(ls "$out" | wc -l) seeds to $out"
