"""DER encoding and reading for the kit's Python steps (kit-pki.py, craft-crl.py)."""


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        body = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(body)]) + body
    return bytes([tag]) + length + content


def seq(*items):
    return tlv(0x30, b"".join(items))


def integer(value):
    return tlv(0x02, value.to_bytes(value.bit_length() // 8 + 1, "big"))


def oid(dotted):
    parts = [int(p) for p in dotted.split(".")]
    out = bytearray([40 * parts[0] + parts[1]])
    for part in parts[2:]:
        chunk = [part & 0x7F]
        part >>= 7
        while part:
            chunk.append(0x80 | (part & 0x7F))
            part >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, bytes(out))


def boolean(value):
    return tlv(0x01, b"\xff" if value else b"\x00")


def bits(positions):
    """DER BIT STRING of the named bits at positions (trailing zero bits left out)."""
    if not positions:
        return tlv(0x03, b"\x00")
    size = max(positions) + 1
    value = bytearray((size + 7) // 8)
    for p in positions:
        value[p // 8] |= 0x80 >> (p % 8)
    return tlv(0x03, bytes([len(value) * 8 - size]) + bytes(value))


def time(text):
    """UTCTime before 2050, GeneralizedTime from then on, of YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ."""
    if len(text) == 13:
        text = ("19" if int(text[:2]) >= 50 else "20") + text
    if int(text[:4]) < 2050:
        return tlv(0x17, text[2:].encode())
    return tlv(0x18, text.encode())


def read(data, pos=0):
    """(tag, content, next position) of the DER value at pos."""
    tag, first = data[pos], data[pos + 1]
    pos += 2
    if first >= 0x80:
        n = first & 0x7F
        first = int.from_bytes(data[pos:pos + n], "big")
        pos += n
    return tag, data[pos:pos + first], pos + first



def elements(content):
    """The whole encodings of the values in content."""
    out, pos = [], 0
    while pos < len(content):
        start = pos
        _, _, pos = read(content, pos)
        out.append(content[start:pos])
    return out


def children(content):
    """(tag, content) of each value in content."""
    out, pos = [], 0
    while pos < len(content):
        tag, value, pos = read(content, pos)
        out.append((tag, value))
    return out
