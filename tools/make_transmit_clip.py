#!/usr/bin/env python3
"""Writes the clip of the optimizer's waiting window, "transmit between computers.avi".

Two small computers joined by a cable, with data packets travelling between them: an 8-bit
RLE8-compressed AVI with a 16-colour palette, magenta as the background that the player makes
transparent. Only the standard library is used, and the output is the same on every run.

    python3 tools/make_transmit_clip.py [OUTPUT]    (default: data/transmit between computers.avi)
"""

import os
import struct
import sys

WIDTH, HEIGHT = 200, 56
FRAMES = 10
RATE = 8  # frames per second

# Palette indices.
MAGENTA, BLACK, DARK_GREY, LIGHT_GREY, WHITE, NAVY, TEAL, YELLOW, GREEN, CYAN = range(10)
PALETTE = [
    (255, 0, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255),
    (0, 0, 128), (0, 128, 128), (255, 255, 0), (0, 192, 0), (0, 255, 255),
] + [(0, 0, 0)] * 6

MONITOR_W, MONITOR_H = 44, 30
MONITOR_TOP = 6
LEFT_X, RIGHT_X = 8, WIDTH - 8 - MONITOR_W
CABLE_Y = 41  # through the middle of the bases
PACKET_W, PACKET_H = 8, 6


def rect(img, x0, y0, w, h, colour):
    for y in range(max(y0, 0), min(y0 + h, HEIGHT)):
        for x in range(max(x0, 0), min(x0 + w, WIDTH)):
            img[y][x] = colour


def computer(img, x, frame, side):
    """A monitor with a screen of scrolling text lines, a neck and a base."""
    rect(img, x, MONITOR_TOP, MONITOR_W, MONITOR_H, BLACK)
    rect(img, x + 1, MONITOR_TOP + 1, MONITOR_W - 2, MONITOR_H - 2, LIGHT_GREY)
    rect(img, x + 1, MONITOR_TOP + MONITOR_H - 3, MONITOR_W - 2, 2, DARK_GREY)
    sx, sy, sw, sh = x + 5, MONITOR_TOP + 4, MONITOR_W - 10, MONITOR_H - 10
    rect(img, sx, sy, sw, sh, NAVY)
    for line in range(4):
        length = 6 + ((line * 7 + frame * 3 + side * 5) % 4) * 5
        rect(img, sx + 3, sy + 3 + line * 4, min(length, sw - 6), 2, CYAN if line % 2 else WHITE)
    neck_y = MONITOR_TOP + MONITOR_H
    rect(img, x + MONITOR_W // 2 - 4, neck_y, 8, 3, DARK_GREY)
    rect(img, x + 6, neck_y + 3, MONITOR_W - 12, 5, BLACK)
    rect(img, x + 7, neck_y + 4, MONITOR_W - 14, 3, LIGHT_GREY)


def packet(img, x, colour):
    rect(img, x, CABLE_Y - PACKET_H // 2, PACKET_W, PACKET_H, BLACK)
    rect(img, x + 1, CABLE_Y - PACKET_H // 2 + 1, PACKET_W - 2, PACKET_H - 2, colour)


def draw_frame(frame):
    img = [[MAGENTA] * WIDTH for _ in range(HEIGHT)]
    start, end = LEFT_X + MONITOR_W - 6, RIGHT_X + 6  # from base to base
    for x in range(start, end):
        if (x // 3) % 2 == 0:
            img[CABLE_Y][x] = DARK_GREY
    computer(img, LEFT_X, frame, 0)
    computer(img, RIGHT_X, frame, 1)
    travel = end - start - PACKET_W
    forward = start + travel * frame // (FRAMES - 1)
    backward = end - PACKET_W - travel * ((frame + FRAMES // 2) % FRAMES) // (FRAMES - 1)
    packet(img, forward, YELLOW)
    packet(img, backward, GREEN)
    return img


def encode_row(row):
    """RLE8 of one row: runs as (count, index), three or more differing bytes as a literal run."""
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        j = i
        while j < n and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 2:
            out += bytes((j - i, row[i]))
            i = j
            continue
        j = i
        while j < n and j - i < 255:
            if j + 2 < n and row[j] == row[j + 1] == row[j + 2]:
                break
            j += 1
        literal = row[i:j]
        if len(literal) >= 3:
            out += bytes((0, len(literal))) + bytes(literal)
            if len(literal) % 2:
                out.append(0)
        else:
            for value in literal:
                out += bytes((1, value))
        i = j
    return out


def encode_frame(img):
    out = bytearray()
    rows = list(reversed(img))  # bottom-up
    for index, row in enumerate(rows):
        out += encode_row(row)
        out += b"\x00\x01" if index == len(rows) - 1 else b"\x00\x00"
    return bytes(out)


def chunk(fourcc, data):
    pad = b"\x00" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def lst(kind, body):
    return chunk(b"LIST", kind + body)


def build():
    frames = [encode_frame(draw_frame(f)) for f in range(FRAMES)]
    largest = max(len(f) for f in frames)
    avih = struct.pack("<14I", 1000000 // RATE, largest * RATE, 0, 0x10, FRAMES, 0, 1, largest,
                       WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = b"vids" + b"mrle" + struct.pack("<IHHIIIIIIiI4h", 0, 0, 0, 0, 1, RATE, 0, FRAMES,
                                           largest, -1, 0, 0, 0, WIDTH, HEIGHT)
    bih = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 1, WIDTH * HEIGHT, 0, 0,
                      len(PALETTE), 0)
    palette = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in PALETTE)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) +
               lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + palette)))
    movi_body = b""
    index = b""
    for data in frames:
        offset = 4 + len(movi_body)  # from the list type "movi"
        index += b"00dc" + struct.pack("<III", 0x10, offset, len(data))
        movi_body += chunk(b"00dc", data)
    body = b"AVI " + hdrl + lst(b"movi", movi_body) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "data", "transmit between computers.avi")
    with open(target, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
