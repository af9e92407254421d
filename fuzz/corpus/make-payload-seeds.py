#!/usr/bin/env python3
"""Writes the payload seed corpus: MessagePack payloads for the manifest
iso22376/tests/data/manifest_iso22376_default_namespace.xml, each seed named after what it
shows. Run from any folder; the files land in payload/ beside this script."""
import os
import struct

# The eleven fields of the manifest in order, as one valid payload.
FIELDS = [
    ("count", b"\x05"),                                  # Integer -5..100
    ("flag", b"\xc3"),                                   # Boolean, nillable
    ("ratio", b"\xca" + struct.pack(">f", 1.5)),         # Float 0.5..2.5
    ("label", b"\xa2\x59\xe9"),                          # "ABC" in C40, pattern [A-Z]+
    ("photo", b"\xc4\x03\x01\x02\x03"),                  # Binary up to 1024 bytes
    ("birth", b"\xcd\x75\x30"),                          # Date: days after 1900-01-01
    ("issued", b"\xcd\x03\xe8"),                         # Date: days after 2000-01-01
    ("stamp", b"\xce" + struct.pack(">I", 1700000000)),  # Timestamp in seconds
    ("home", b"\x92\xa3Rue\xce\x00\x01\x24\xf9"),        # Object Address [street, zip]
    ("scores", b"\x93\x01\x02\x03"),                     # IntegerArray, 1 to 4 of 0..9
    ("previous", b"\x91\x92\xa1X\x01"),                  # ObjectArray of Address
]


def payload(**replaced):
    return b"".join(replaced.get(name, value) for name, value in FIELDS)


valid = payload()
SEEDS = {
    "valid_every_field_type": valid,
    "truncated_in_stamp": valid[:20],
    "truncated_in_previous": valid[:-2],
    "end_marker_c1": valid + b"\xc1",
    "nil_nillable_flag": payload(flag=b"\xc0"),
    "nil_not_nillable_count": payload(count=b"\xc0"),
    "one_field_missing": payload()[: -len(FIELDS[-1][1])],
    "map_in_object": payload(home=b"\x81\xa1k\x01"),
    "timestamp_extension": payload(stamp=b"\xd6\xff" + struct.pack(">I", 1700000000)),
    "timestamp96_extension": payload(stamp=b"\xc7\x0c\xff" + struct.pack(">Iq", 5, -62135596800)),
    "double_ratio": payload(ratio=b"\xcb" + struct.pack(">d", 3.0e300)),
    "count_below_min_int64": payload(count=b"\xd3" + struct.pack(">q", -(2**63))),
    "count_uint64_max": payload(count=b"\xcf" + b"\xff" * 8),
    "birth_days_out_of_range": payload(birth=b"\xcf" + b"\x7f" + b"\xff" * 7),
    "birth_negative_days": payload(birth=b"\xd3" + struct.pack(">q", -(2**62))),
    "stamp_out_of_range": payload(stamp=b"\xd3" + struct.pack(">q", -(2**63))),
    "label_invalid_c40": payload(label=b"\xa2\xff\xff"),
    "label_odd_c40_length": payload(label=b"\xa3\x59\xe9\xfe"),
    "label_long_str16": payload(label=b"\xda\x10\x00" + b"\x59\xe9" * 2048),
    "photo_declared_past_end": payload(photo=b"\xc6\x7f\xff\xff\xff\x00"),
    "scores_too_many": payload(scores=b"\x95\x01\x02\x03\x04\x05"),
    "scores_nested_array": payload(scores=b"\x92\x01\x91\x02"),
    "previous_element_not_array": payload(previous=b"\x91\x05"),
    "home_too_few_members": payload(home=b"\x91\xa3Rue"),
    "deep_nesting": payload(home=b"\x91" * 2000 + b"\x01"),
    "array32_count_past_end": payload(scores=b"\xdd\xff\xff\xff\xff\x01"),
    "fixext_not_timestamp": payload(count=b"\xd4\x01\x00"),
    "empty": b"",
    # The outer count fits the items left, but its first element uses them all up; seven
    # items fill the parsed list's storage exactly, so a read past its end shows at once.
    "nested_arrays_use_up_outer_count": b"\x96\x95\x01\x02\x03\x04\x05",
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "payload")
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name + ".msgpack"), "wb") as out:
        out.write(data)
