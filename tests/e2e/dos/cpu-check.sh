#!/bin/sh
# cpu-check.sh ELF: the instructions of TACTIMO.COM suit the processors it
# runs on. The start-up code that runs before the program knows its CPU (from
# _start to cpu_is_386: the check itself and the path that prints "needs a
# 386" and exits) holds only 8086 instructions: no operand- or address-size
# prefix, no FS/GS, no 0Fh opcode (which includes the 386's long conditional
# jumps), none of the 186's additions. The rest holds nothing newer than the
# 386: no CMOV, BSWAP, CMPXCHG, XADD, CPUID or RDTSC, no FPU, MMX or SSE.
# DOSBox emulates nothing older than a 386 and runs the newer instructions,
# so this is read from the linked program instead.
set -eu
elf=$1
address() { nm "$elf" | awk -v name="$1" '$3 == name { print "0x" $1 }'; }
start=$(address _start)
stop=$(address cpu_is_386)
[ -n "$start" ] && [ -n "$stop" ] || { echo "FAIL: no _start or cpu_is_386 in $elf" >&2; exit 1; }

listing=$(objdump -d -m i8086 --start-address="$start" --stop-address="$stop" "$elf" |
  grep -E '^ +[0-9a-f]+:')
[ -n "$listing" ] || { echo "FAIL: nothing disassembled from $start to $stop" >&2; exit 1; }
bad=$(echo "$listing" | awk -F'\t' '{
  n = split($2, bytes, " ")
  i = 1
  while (i < n && bytes[i] ~ /^(26|2e|36|3e|f0|f2|f3)$/) i++   # 8086 prefixes
  if (bytes[i] ~ /^(0f|6[0-9a-f]|c0|c1|c8|c9)$/) print
}')
if [ -n "$bad" ]; then
  echo "FAIL: instructions an 8086 cannot run before the CPU check:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "  $(echo "$listing" | wc -l) start-up instructions, all 8086"

newer=$(objdump -d -m i8086 --start-address="$stop" -j .text "$elf" |
  grep -E '^ +[0-9a-f]+:' | awk -F'\t' '{
  split($3, words, " ")
  if (words[1] ~ /^(cmov|bswap|cmpxchg|xadd|cpuid|rdtsc|f[a-z0-9]+$)/ || $3 ~ /%x?mm[0-9]|%st/) print
}')
if [ -n "$newer" ]; then
  echo "FAIL: instructions a 386 cannot run:" >&2
  echo "$newer" >&2
  exit 1
fi
echo "  the rest of the program holds nothing newer than the 386"
