#!/usr/bin/env python3
"""Writes the 2D-Doc seed corpus: small seal texts of each header version, of French and
Tunisian documents and of every data type, each seed named after what it shows. Run from any
folder; the files land in twoddoc/ beside this script."""
import base64
import os

GS = "\x1d"
US = "\x1f"


def seal(version, doc_type, payload, country="FR", signature=b"S" * 64):
    """"DC", the header of the version (perimeter from 3, country from 4), the payload, then the
    unit separator and a base32 signature."""
    text = "DC%02dFR0000011E6D1E6A%s" % (version, doc_type)
    if version in (3, 4):
        text += "01"
    if version == 4:
        text += country
    return text + payload + US + base64.b32encode(signature).decode()


SEEDS = {
    "v2_invoice": seal(2, "01", "10MME/DUPONT/ANNE" + GS + "24750011D1234567,89" + GS + "1C31122023"),
    "v3_tax_notice_digits_and_dates": seal(3, "04", "41123456789012" + GS + "433" + GS + "4B20231231" "8D03022024140559"),
    "v4_payslip_times_and_tables": seal(4, "06", "5T1" "AE0805" "07235959" "70310120231405" "B6X" "6C" "CH"),
    "v4_identity_hex_and_base32": seal(4, "05", "BF7DF" "0CNB2WS43TNFSXELLKOVZXI2LDMUXGM4Q" + GS + "6FP FRA  X" + GS),
    "v3_countries": seal(3, "00", "26DE" "2DAX" "34NZ" "5JAI" "67CH"),
    "v4_tunisian_hex_elements": seal(4, "04", "303003414243" "3044083331313232303233" "4F550431453644" "31470152", "TN"),
    "v4_tunisian_french_form": seal(4, "04", "00ABC" + GS + "0D31122023" + GS + "7KX", "TN"),
    "v4_unsupported_country": seal(4, "01", "01A", "BE"),
    "v7_unknown_version": seal(7, "01", "01A"),
    "value_table_code_missing": seal(2, "01", "01A" + GS + "BD9"),
    "unknown_identifier": seal(2, "01", "01A" + GS + "7k"),
    "no_unit_separator": "DC02FR0000011E6D1E6D01" "01ABC" + GS + "24750011C31122023",
    "prefix_before_seal": "ABCD" + seal(2, "01", "01A"),
    "header_cut_short": "DC03FR000001",
    "issuing_date_ffff": seal(2, "01", "01A").replace("1E6D", "FFFF", 1),
    "issuing_date_not_hex": "DC02FR000001ZZZZ1E6D01",
    "short_signature": seal(2, "01", "01A", signature=b"S" * 7),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twoddoc")
os.makedirs(here, exist_ok=True)
for name, text in SEEDS.items():
    with open(os.path.join(here, name + ".txt"), "wb") as f:
        f.write(text.encode("utf-8"))
