"""What the tools' runs on the virtual programmer leave, read back by the python tests: the
words of a chip file, the marks of a serial-number file and the lines of a record file; and the
files the load tests start from."""
import json
import os
import subprocess

ERASED = 0xFFFF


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


def serial_words(words, at=0x40):
    """The two words of a chip's number at `at` (erased where the chip has none)."""
    return (words.get(at, ERASED), words.get(at + 1, ERASED))


def serial_marks(path):
    """{(word, word): mark} of a serial-number file's records."""
    marks = {}
    with open(path) as f:
        for line in f:
            b = bytes.fromhex(line.strip()[1:])
            marks[(b[4] | b[5] << 8, b[6] | b[7] << 8)] = line[0]
    return marks


def numbered_parts(build, directory):
    """A program and a serial-number file in directory for the load tests: (program, numbers)."""
    program = os.path.join(directory, "program.hex")
    with open(program, "w") as f:
        f.write(":0400000034127856E8\n:00000001FF\n")
    numbers = os.path.join(directory, "parts.num")
    # 400 numbers from 1000 in two retlw words at 0x0040: 1000 and 1256 start alike.
    subprocess.run([os.path.join(build, "numeror"), numbers, "1000", "400", "0x40", "2"], check=True,
                   capture_output=True)
    return program, numbers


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
