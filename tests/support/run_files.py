"""What the tools' runs on the virtual programmer leave, read back by the python tests: the
words of a chip file and the lines of a record file."""
import json
import os


def hex_words(path):
    """{word address: word} of a HEX file (the chip files the virtual programmer writes); {}
    when there is none."""
    words, upper = {}, 0
    if not os.path.exists(path):
        return words
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith(":"):
                continue
            b = bytes.fromhex(line[1:])
            count, offset, kind = b[0], b[1] << 8 | b[2], b[3]
            if kind == 4:
                upper = (b[4] << 8 | b[5]) << 16
            elif kind == 0:
                for k in range(0, count, 2):
                    words[(upper + offset + k) // 2] = b[4 + k] | b[5 + k] << 8
    return words


def record_lines(lines):
    """The lines (bytes, without their ends) that are JSON objects, and how many are not (a
    crash's torn tail, junk)."""
    records, skipped = [], 0
    for line in lines:
        try:
            record = json.loads(line)
        except ValueError:
            record = None
        if isinstance(record, dict):
            records.append(record)
        else:
            skipped += 1
    return records, skipped
