#!/bin/bash
# A stand-in picture reader that is ready (kind 4, what holds) and then, at its first picture,
# ends as a call its sandbox refuses ends a reader: by SIGSYS.
held='seccomp, no-new-privileges'
printf "$(printf '\\x%02x\\x00\\x00\\x00\\x04\\x%02x\\x00\\x00\\x00' $((5 + ${#held})) ${#held})%s" "$held" >&3
head -c 13 <&3 >/dev/null
kill -SYS $$
