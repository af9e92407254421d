#!/bin/bash
# A stand-in picture reader confined only by its filter: Ready (kind 4) names seccomp and no new
# privileges and that every path call is refused; its picture's answer is a Reading (kind 1) of a
# picture without a barcode.
held='seccomp, no-new-privileges, no path calls'
printf "$(printf '\\x%02x\\x00\\x00\\x00\\x04\\x%02x\\x00\\x00\\x00' $((5 + ${#held})) ${#held})%s" "$held" >&3
head -c 13 <&3 >/dev/null
printf '\x0a\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00' >&3
