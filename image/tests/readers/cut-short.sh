#!/bin/bash
# A stand-in picture reader whose search for further seals was cut short: Ready (kind 4) as a
# reader confined by its filter alone; its picture's answer is a Reading (kind 1) of a picture,
# one barcode found ("KORV", a QR code of text) and the search cut short (flags 1 | 2 | 4).
held='seccomp, no-new-privileges, no path calls'
printf "$(printf '\\x%02x\\x00\\x00\\x00\\x04\\x%02x\\x00\\x00\\x00' $((5 + ${#held})) ${#held})%s" "$held" >&3
head -c 13 <&3 >/dev/null
printf '\x34\x00\x00\x00\x01\x07\x00\x00\x00\x00\x01\x00\x00\x00' >&3
printf '\x04\x00\x00\x00KORV\x06\x00\x00\x00QRCode\x04\x00\x00\x00Text' >&3
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00' >&3
