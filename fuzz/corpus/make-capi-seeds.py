#!/usr/bin/env python3
"""Writes the seeds of capi_fuzzer: a mode byte, twelve getter calls (a getter number and a
byte that holds the size choice and the argument), then the seal. Run from any folder; the
files land in capi/ beside this script (reproducers found by fuzzing live there too)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Modes: how the seal is verified.
NO_MANIFEST, EVERY_FIELD_MANIFEST, EXTENSION_MANIFEST, TEXT = range(4)
# Size choices, in the fuzzer's order.
NULL_SIZE, NULL_BUFFER_ZERO, NULL_BUFFER_LARGE, EXACT, ONE_SHORT, LARGER, NEGATIVE = range(7)

# Getter numbers (see getterFor in fuzz/CapiFuzzer.cpp).
G = dict(type=0, scope=1, country=2, authority=3, certificate=4, lotl=5, tsl=6, manifest_url=7,
         agency=8, prefix=9, name=10, description=11, html=12, data=13, json=14, xml=15,
         log_json=16, log_html=17, log_item=18, field_name=19, field_string=20,
         field_binary=21, binary_at=22, label=23, value=24, integers=25, booleans=26,
         floats=27, timestamps=28, strings=29, date=30, extension=31, manifest_name=32,
         manifest_description=33, authentication=34, certificate_info=35, aux=36,
         version=37, sha256=38, lotl_url=39, lotl_manifest_url=40, reader=41, decryption=42)


def call(getter, choice, argument=0):
    return bytes([G[getter], argument * 7 + choice])


def seed(mode, calls, seal):
    calls = list(calls)
    assert len(calls) == 12
    return bytes([mode]) + b"".join(calls) + seal


def c40(text):
    def value(c):
        if c == " ":
            return 3
        if c.isdigit():
            return ord(c) - ord("0") + 4
        return ord(c) - ord("A") + 14
    while len(text) % 3:
        text += " "
    out = b""
    for i in range(0, len(text), 3):
        v = 1600 * value(text[i]) + 40 * value(text[i + 1]) + value(text[i + 2]) + 1
        out += bytes([v >> 8, v & 0xFF])
    return out


def vds(manifest_id, payload, iso=True, agency="FRA", reference="FR01ABCD"):
    out = bytes([0xDE, 0x03 if iso else 0x02])
    if iso:
        out += c40(agency)
    out += c40(reference)
    out += manifest_id.to_bytes(3, "big") + (0x65000000).to_bytes(4, "big")
    out += len(payload).to_bytes(2, "big") + payload
    return out + b"\x5a" * 64


def read(*path):
    with open(os.path.join(ROOT, *path), "rb") as f:
        return f.read()


# The payload of core/tests/data/manifest_payload_fields.xml: a country, a photo, a holder
# with a finger template, three scores.
EXTENSION_PAYLOAD = bytes([0xA2, 0x46, 0x52, 0xC4, 0x02, 0xFF, 0xD8, 0x91, 0xC4, 0x01, 0x07, 0x93, 0x01, 0x02, 0x03])
EVERY_FIELD_PAYLOAD = read("fuzz", "corpus", "payload", "valid_every_field_type.msgpack")

FIELD_CALLS = [call("field_name", EXACT, 1), call("field_string", ONE_SHORT, 1), call("field_binary", LARGER, 2),
               call("label", NULL_BUFFER_LARGE, 1), call("value", NEGATIVE, 8), call("integers", EXACT, 3),
               call("booleans", NULL_BUFFER_ZERO, 2), call("floats", LARGER, 3), call("strings", EXACT, 1),
               call("date", LARGER, 3), call("extension", EXACT, 2), call("binary_at", NULL_SIZE, 4)]
SEAL_CALLS = [call("type", EXACT), call("agency", ONE_SHORT), call("name", LARGER, 1), call("description", EXACT, 1),
              call("data", ONE_SHORT), call("data", NEGATIVE, 1), call("json", EXACT, 1), call("xml", NULL_BUFFER_LARGE, 1),
              call("log_json", EXACT, 1), call("log_html", LARGER), call("log_item", NULL_SIZE, 1),
              call("manifest_name", NULL_BUFFER_ZERO, 1)]
TWODDOC_CALLS = [call("type", EXACT), call("scope", LARGER), call("country", ONE_SHORT), call("authority", NEGATIVE),
                 call("certificate", NULL_BUFFER_LARGE), call("name", EXACT), call("strings", EXACT, 0),
                 call("field_string", EXACT, 2), call("label", LARGER, 7), call("date", EXACT, 0),
                 call("json", ONE_SHORT, 0), call("html", EXACT, 0)]
FETCH_CALLS = [call("lotl", EXACT), call("tsl", NULL_BUFFER_ZERO), call("manifest_url", LARGER),
               call("log_json", ONE_SHORT, 2), call("log_json", LARGER, 3), call("log_item", EXACT, 2),
               call("version", ONE_SHORT), call("sha256", EXACT), call("sha256", NULL_BUFFER_LARGE, 1),
               call("reader", EXACT), call("decryption", LARGER), call("certificate_info", EXACT, 2)]
LIST_CALLS = [call("lotl_url", NULL_BUFFER_ZERO, 0), call("lotl_url", EXACT, 22), call("lotl_url", LARGER, 30),
              call("lotl_manifest_url", EXACT), call("lotl_manifest_url", NULL_BUFFER_LARGE, 1),
              call("lotl_url", ONE_SHORT, 2), call("aux", EXACT), call("authentication", EXACT),
              call("certificate_info", LARGER, 1), call("certificate_info", NEGATIVE, 3),
              call("prefix", EXACT), call("log_html", NULL_BUFFER_ZERO, 1)]

SEEDS = {
    "iso_every_field_type.bin": seed(EVERY_FIELD_MANIFEST, FIELD_CALLS, vds(0x00A1B2, EVERY_FIELD_PAYLOAD)),
    "iso_every_field_type_seal_texts.bin": seed(EVERY_FIELD_MANIFEST, SEAL_CALLS, vds(0x00A1B2, EVERY_FIELD_PAYLOAD)),
    "iso_field_extensions.bin": seed(EXTENSION_MANIFEST, FIELD_CALLS, vds(0xC0DE, EXTENSION_PAYLOAD)),
    "xp_field_extensions_seal_texts.bin": seed(EXTENSION_MANIFEST, SEAL_CALLS, vds(0xC0DE, EXTENSION_PAYLOAD, iso=False)),
    "iso_with_prefix.bin": seed(EXTENSION_MANIFEST, LIST_CALLS, b"FRA1" + vds(0xC0DE, EXTENSION_PAYLOAD)),
    "iso_every_fetch_refused.bin": seed(NO_MANIFEST, FETCH_CALLS, vds(0xC0DE, EXTENSION_PAYLOAD)),
    "twoddoc_payslip.txt": seed(TEXT, TWODDOC_CALLS, read("fuzz", "corpus", "twoddoc", "v4_payslip_times_and_tables.txt")),
    "twoddoc_tunisian.txt": seed(TEXT, FIELD_CALLS, read("fuzz", "corpus", "twoddoc", "v4_tunisian_french_form.txt")),
    "twoddoc_countries.txt": seed(TEXT, SEAL_CALLS, read("fuzz", "corpus", "twoddoc", "v3_countries.txt")),
    "lotl_pointers.xml": seed(NO_MANIFEST, LIST_CALLS, read("trust", "tests", "data", "lotl-pointers.xml")),
    "tsl_providers.xml": seed(NO_MANIFEST, LIST_CALLS, read("trust", "tests", "data", "tsl-providers.xml")),
    "header_only.bin": seed(NO_MANIFEST, FETCH_CALLS, b""),
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "capi")
    os.makedirs(folder, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
