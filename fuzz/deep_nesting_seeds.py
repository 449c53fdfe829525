#!/usr/bin/env python3
"""Writes mails whose parts nest very deep into the folder given: enclosed
messages, multiparts and both in turn, at depths around the mail reader's
nesting bound and far beyond it (the depths hostile mails reach). fuzz/run.sh
adds them to the mail target's seeds, where they are too large to keep.

    fuzz/deep_nesting_seeds.py FOLDER
"""
import os
import sys


def enclosed(levels):
    return "Content-Type: message/rfc822\r\n\r\n" * levels + "Subject: inner\r\n\r\nbody\r\n"


def multipart(levels):
    opening = "".join(
        f"Content-Type: multipart/mixed; boundary=b{k}\r\n\r\n--b{k}\r\n" for k in range(levels))
    closing = "".join(f"\r\n--b{k}--\r\n" for k in reversed(range(levels)))
    return opening + "\r\nbody" + closing


def alternating(levels):
    return "".join(
        f"Content-Type: multipart/mixed; boundary=b{k}\r\n\r\n--b{k}\r\n"
        "Content-Type: message/rfc822\r\n\r\n" for k in range(levels)) + "Subject: inner\r\n\r\nbody\r\n"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    for levels in (255, 256, 257, 1000, 9000, 18000):
        seeds[f"deep-enclosed-{levels}.eml"] = enclosed(levels)
    for levels in (255, 256, 257, 1000, 9000, 30000):
        seeds[f"deep-multipart-{levels}.eml"] = multipart(levels)
    for levels in (128, 129, 5000):
        seeds[f"deep-alternating-{levels}.eml"] = alternating(levels)
    for name, text in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
