#!/bin/bash
# A stand-in picture reader that cannot enter its sandbox: its first answer is StartFailed
# (kind 5) with the reason, then it ends.
reason='the seccomp filter could not be installed (Invalid argument)'
printf "$(printf '\\x%02x\\x00\\x00\\x00\\x05\\x%02x\\x00\\x00\\x00' $((5 + ${#reason})) ${#reason})%s" "$reason" >&3
exit 4
