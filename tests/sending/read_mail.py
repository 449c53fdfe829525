#!/usr/bin/python3
"""Reads a mail file with Python's email package and prints its parts.

Japanese mailers read ISO-2022-JP through code page 932, so that the NEC
extension characters (①, ㈱) survive; Python's own iso2022_jp codec refuses
them. The codec below does what those mailers do and stands in for it.
"""
import codecs
import email
import email.policy
import encodings
import sys


def jis_to_cp932(data):
    out = bytearray()
    mode = "ascii"
    i = 0
    while i < len(data):
        if data[i] == 0x1B and i + 2 < len(data):
            seq = bytes(data[i + 1:i + 3])
            mode = {b"$B": "jis", b"$@": "jis", b"(B": "ascii", b"(J": "ascii",
                    b"(I": "kana"}.get(seq, mode)
            i += 3
            continue
        b = data[i]
        if mode == "jis" and b > 0x20 and i + 1 < len(data):
            c = data[i + 1]
            s1 = ((b - 0x21) >> 1) + 0x81
            if s1 > 0x9F:
                s1 += 0x40
            if b % 2:
                s2 = c + 0x1F + (1 if c >= 0x60 else 0)
            else:
                s2 = c + 0x7E
            out += bytes([s1, s2])
            i += 2
            continue
        out.append(b + 0x80 if mode == "kana" and 0x21 <= b <= 0x5F else b)
        i += 1
    return bytes(out)


def decode(data, errors="strict"):
    return jis_to_cp932(bytes(data)).decode("cp932", errors), len(data)


info = codecs.CodecInfo(name="iso-2022-jp", encode=codecs.lookup("iso2022_jp").encode,
                        decode=decode)
for name in ("iso-2022-jp", "iso_2022_jp", "iso2022_jp", "csiso2022jp"):
    encodings._cache[name] = info

m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
print("subject=" + str(m["subject"]))
print("from=" + str(m["from"]))
print("to=" + str(m["to"]))
print("bcc=" + str(m["bcc"]))
print("msgid=" + str(m["message-id"]))
print("date=" + m["date"].datetime.isoformat())
body = m.get_body(preferencelist=("plain", "html"))
print("body=" + body.get_content().replace("\r\n", "|").replace("\n", "|"))
for part in m.iter_attachments():
    data = part.get_payload(decode=True)
    print("attach=%s %d %s" % (part.get_filename(), len(data), data[:6].hex()))
