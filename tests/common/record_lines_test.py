#!/usr/bin/env python3
"""The records of runs (--record, PIC17_RECORD) read back with json, and the checksums the tools
print: a file's and the chip programmed from it, for every type, with and without CONFIG.

    record_lines_test.py BUILD_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"

# The types, as PIC17SIM's type= names them, and their program memory.
TYPES = {"752": 0x2000, "756": 0x4000, "756a": 0x4000, "762": 0x2000, "766": 0x4000}
NAMES = {"752": "PIC17C752", "756": "PIC17C756", "756a": "PIC17C756A", "762": "PIC17C762", "766": "PIC17C766"}
ERASED = 0xFFFF
CONFIG_SHARE = 0xC05F


def record(kind, offset, data):
    body = [len(data), offset >> 8, offset & 0xFF, kind] + data
    return ":" + "".join("%02X" % b for b in body) + "%02X\n" % (-sum(body) & 0xFF)


def words_file(words, config=None):
    """A HEX file of {word address: word} and, if given, the configuration word."""
    text = ""
    for address, word in sorted(words.items()):
        text += record(0, (2 * address) & 0xFFFF, [word & 0xFF, word >> 8])
    if config is not None:
        text += record(4, 0, [0, 1]) + record(0, 0xFC00, [config & 0xFF, config >> 8])
    return text + ":00000001FF\n"


def checksum(words, memory, config):
    """Worked out here from the words alone: every word of the memory, erased where not given."""
    total = sum(words.get(a, ERASED) for a in range(memory)) + (config & CONFIG_SHARE)
    return total & 0xFFFF


def word(text):
    return int(text, 16)


class Bench:
    def __init__(self, test, settings=""):
        self.dir = tempfile.mkdtemp(prefix="pic17-record-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        self.chip = os.path.join(self.dir, "chip.hex")
        self.records = os.path.join(self.dir, "runs.json")
        self.env = dict(os.environ, PIC17SIM="chip=" + self.chip + ("," + settings if settings else ""))
        self.env.pop("PIC17_RECORD", None)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, tool, *args, env=None, input_bytes=b""):
        command = [os.path.join(BUILD, "sim", tool)] + list(args)
        return subprocess.run(command, env=env or self.env, input=input_bytes, capture_output=True, timeout=120)

    def lines(self):
        with open(self.records, "rb") as f:
            text = f.read()
        lines = text.split(b"\n")
        assert lines[-1] == b"", "the file ends with a whole line"
        return [json.loads(line) for line in lines[:-1]]


class RecordLines(unittest.TestCase):
    def check_common(self, line, tool, status):
        self.assertRegex(line["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(line["tool"], tool)
        self.assertEqual(line["version"], "1.1")
        self.assertEqual(line["build"], "virtual")
        self.assertEqual(line["status"], status)
        self.assertIsInstance(line["duration_ms"], int)
        self.assertGreaterEqual(line["duration_ms"], 0)

    def test_one_line_per_run_of_each_tool(self):
        b = Bench(self, "type=752")
        program = b.path("program.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234, 1: 0x5678}, 0xBFE2))
        runs = [
            ("etchor", [program, "1", "0", "CONFIG"], 0),
            ("siphor", [b.path("back.hex"), "1", "0"], 0),
            ("probor", ["id", "1", "0"], 0),
            ("probor", ["blank", "1", "0"], 1),
            ("probor", ["verify", program, "1", "0", "CONFIG"], 0),
            ("probor", ["lines", "1"], 4),
        ]
        for tool, args, status in runs:
            done = b.run(tool, *(args + ["--record=" + b.records]))
            self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        lines = b.lines()
        self.assertEqual(len(lines), len(runs))
        expected_sum = checksum({0: 0x1234, 1: 0x5678}, 0x2000, 0xBFE2)
        device = {"id": "0x02a0", "type": "PIC17C752", "revision": 0}
        etchor, siphor, probor_id, probor_blank, probor_verify, probor_lines = lines
        for line, (tool, _, status) in zip(lines, runs):
            self.check_common(line, tool, status)
            self.assertEqual(line["port"], {"lpt": 1, "location": "base address 0x0378"})
        self.assertEqual(etchor["device"], device)
        self.assertEqual(etchor["file"], {"name": program, "checksum": "0x%04x" % expected_sum})
        self.assertEqual(word(etchor["programmed_checksum"]), expected_sum)
        self.assertIsNone(etchor["device_checksum"])
        self.assertIsNone(etchor["serial"])
        self.assertIsNone(etchor["subcommand"])
        self.assertEqual(etchor["message"], "Device programmed correctly")
        self.assertEqual(siphor["device"], device)
        self.assertEqual(word(siphor["device_checksum"]), expected_sum)
        self.assertEqual(siphor["message"], "File written correctly.")
        self.assertEqual([l["subcommand"] for l in lines[2:]], ["id", "blank", "verify", "lines"])
        self.assertEqual(word(probor_id["device_checksum"]), expected_sum)
        self.assertIsNone(probor_id["file"])
        self.assertEqual(probor_blank["message"], "The device is not blank")
        self.assertEqual(word(probor_verify["file"]["checksum"]), expected_sum)
        self.assertEqual(probor_verify["message"], "The device holds " + program)
        self.assertIsNone(probor_lines["device"])
        self.assertEqual(probor_lines["message"], "Line test not confirmed")

    def test_environment_names_the_file_and_the_option_wins(self):
        b = Bench(self)
        other = b.path("other.json")
        env = dict(b.env, PIC17_RECORD=b.records)
        b.run("probor", "id", "1", "0", env=env)
        b.run("probor", "id", "1", "0", "--record=" + other, env=env)
        # Before the port: a refused command line still leaves a record.
        b.run("siphor", b.path("x.hex"), "4", "0", env=env)
        lines = b.lines()
        self.assertEqual([l["status"] for l in lines], [0, 1])
        self.assertEqual(lines[1]["message"], "Error - the command line was refused")
        self.assertIsNone(lines[1]["port"])
        with open(other) as f:
            self.assertEqual(len(f.read().splitlines()), 1)

    def test_missing_port_is_recorded(self):
        b = Bench(self)
        done = b.run("etchor", "--record=" + b.records, b.path("none.hex"), "2", "0")
        self.assertEqual(done.returncode, 3)
        line, = b.lines()
        self.assertEqual(line["port"], {"lpt": 2, "location": None})
        self.assertEqual(line["message"], "Er, Don't think you *have* a port 2")

    def test_file_names_are_escaped(self):
        b = Bench(self)
        # A quote, a backslash, a line end, a tab, control characters, UTF-8 and a byte that is not.
        name = b'q"b\\s\nt\t\x01\x7f\xc3\xa9\xff.hex'
        program = os.path.join(b.dir.encode(), name)
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234}))
        done = subprocess.run([os.path.join(BUILD, "sim", "etchor").encode(), program, b"1", b"0",
                               b"--record=" + b.records.encode()], env=b.env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(b.records, "rb") as f:
            raw = f.read()
        self.assertEqual(raw.count(b"\n"), 1)
        self.assertIn(b'q\\"b\\\\s\\nt\\t\\u0001\\u007f\xc3\xa9\\u00ff.hex', raw)
        line, = b.lines()
        self.assertEqual(line["file"]["name"], b.dir + '/q"b\\s\nt\t\x01\x7f\u00e9\u00ff.hex')

    def test_a_signal_mid_pass_leaves_its_record_after_the_supply_went_off(self):
        b = Bench(self)
        log = b.path("sim.log")
        b.env["PIC17SIM"] += ",log=" + log
        program = b.path("program.hex")
        # 8192 words at delay 2000: half a minute of programming, against the moment the
        # signal takes once the pass's line is out.
        with open(program, "w") as f:
            f.write(words_file({a: 0xA000 | a for a in range(0x2000)}))
        numbers = b.path("parts.num")
        with open(numbers, "w") as f:
            f.write(record(0, 0x7000, [0x01, 0xB6]))
        tool = subprocess.Popen([os.path.join(BUILD, "sim", "etchor"), program, "1", "2000",
                                 "--record=" + b.records, "--serial=" + numbers],
                                env=b.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for text in tool.stdout:
            if text == b"Programming user data area...\n":
                break
        tool.send_signal(signal.SIGTERM)
        tool.communicate(timeout=60)
        self.assertEqual(tool.returncode, -signal.SIGTERM)
        line, = b.lines()
        self.assertEqual(line["status"], 128 + signal.SIGTERM)
        self.assertEqual(line["message"], "ended by SIGTERM")
        self.assertEqual(line["serial"]["state"], "left for the next part")
        self.assertEqual(line["serial"]["words"], ["0xb601"])
        self.assertEqual(line["serial"]["number"], 1)
        with open(log) as f:
            self.assertIn("PIC17SIM summary: supply off", f.read())
        with open(numbers) as f:
            self.assertTrue(f.read().startswith(":"))


class Checksums(unittest.TestCase):
    """The file's checksum (etchor, probor verify) against the device's (siphor, probor id) after
    etchor programmed it. With CONFIG, or a file without a configuration word, they are the same
    on a blank part. Without CONFIG the device keeps its configuration word (a blank part's
    erased): it reads what etchor says it will ("Checksum the device will read once
    programmed"), the file's checksum with the device's configuration word."""

    def test_file_and_programmed_device_for_every_type(self):
        for kind, memory in TYPES.items():
            # The first word, and the last the type has: a sum over the wrong memory shows.
            words = {0: 0x1234, 1: 0x0F0F, memory - 1: 0x00FF}
            for config, with_config in ((0xBFE2, True), (0xBFE2, False), (None, True)):
                with self.subTest(type=kind, config=config, CONFIG=with_config):
                    b = Bench(self, "type=" + kind)
                    program = b.path("program.hex")
                    with open(program, "w") as f:
                        f.write(words_file(words, config))
                    args = [program, "1", "0", "--record=" + b.records] + (["CONFIG"] if with_config else [])
                    self.assertEqual(b.run("etchor", *args).returncode, 0)
                    siphor = b.run("siphor", b.path("back.hex"), "1", "0", "--record=" + b.records)
                    verify = b.run("probor", "verify", program, "1", "0", "--record=" + b.records)
                    self.assertIn(b"Checksum of the device: 0x", siphor.stderr)
                    etchor_line, siphor_line, verify_line = b.lines()
                    given = ERASED if config is None else config
                    on_device = given if with_config else ERASED
                    self.assertEqual(word(etchor_line["file"]["checksum"]), checksum(words, memory, given))
                    self.assertEqual(word(verify_line["file"]["checksum"]), checksum(words, memory, given))
                    self.assertEqual(word(siphor_line["device_checksum"]), checksum(words, memory, on_device))
                    self.assertEqual(etchor_line["programmed_checksum"], siphor_line["device_checksum"])
                    self.assertEqual(siphor_line["device"]["type"], NAMES[kind])
                    shown = "0x%04x (0x%04x program words of a %s" % (checksum(words, memory, given), memory,
                                                                    NAMES[kind])
                    self.assertIn(("Checksum of %s: %s" % (program, shown)).encode(),
                                  b.run("probor", "verify", program, "1", "0").stderr)

    def test_a_configured_part_keeps_its_configuration_word_without_config(self):
        # The device's configuration word, as the check read it, is the one it keeps: the
        # record's programmed checksum counts it, not an erased one.
        b = Bench(self)
        first, more = b.path("first.hex"), b.path("more.hex")
        with open(first, "w") as f:
            f.write(words_file({0: 0x1234}, 0xBFE2))
        with open(more, "w") as f:
            f.write(words_file({0: 0x1234, 1: 0x0F0F}))
        self.assertEqual(b.run("etchor", first, "1", "0", "CONFIG").returncode, 0)
        self.assertEqual(b.run("etchor", more, "1", "0", "--record=" + b.records).returncode, 0)
        self.assertEqual(b.run("probor", "id", "1", "0", "--record=" + b.records).returncode, 0)
        etchor_line, id_line = b.lines()
        self.assertEqual(word(etchor_line["file"]["checksum"]), checksum({0: 0x1234, 1: 0x0F0F}, 0x4000, ERASED))
        self.assertEqual(word(etchor_line["programmed_checksum"]),
                         checksum({0: 0x1234, 1: 0x0F0F}, 0x4000, 0xBFE2))
        self.assertEqual(etchor_line["programmed_checksum"], id_line["device_checksum"])

    def test_serial_number_in_the_checksum_the_device_will_read(self):
        b = Bench(self)
        program, numbers = b.path("program.hex"), b.path("parts.num")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234}, 0xBFE2))
        with open(numbers, "w") as f:
            f.write(record(0, 0x0040, [0xE8, 0xB6, 0x03, 0xB6]))
        self.assertEqual(b.run("etchor", program, "1", "0", "CONFIG", "--serial=" + numbers,
                               "--record=" + b.records).returncode, 0)
        self.assertEqual(b.run("probor", "id", "1", "0", "--record=" + b.records).returncode, 0)
        etchor_line, id_line = b.lines()
        self.assertEqual(word(etchor_line["file"]["checksum"]), checksum({0: 0x1234}, 0x4000, 0xBFE2))
        self.assertEqual(word(etchor_line["programmed_checksum"]),
                         checksum({0: 0x1234, 0x20: 0xB6E8, 0x21: 0xB603}, 0x4000, 0xBFE2))
        self.assertEqual(etchor_line["programmed_checksum"], id_line["device_checksum"])
        self.assertEqual(etchor_line["serial"], {"file": numbers, "line": 1, "address": "0x0020",
                                                 "words": ["0xb6e8", "0xb603"], "number": 1000, "state": "used"})

    def test_a_protected_device_has_none(self):
        b = Bench(self)
        # A chip whose configuration word selects the protected microcontroller mode.
        with open(b.chip, "w") as f:
            f.write(record(0, 0, [0x34, 0x12]) + record(4, 0, [0, 1]) + record(0, 0xFBFE, [0x20, 0x01]) +
                    record(0, 0xFC00, [0xA2, 0x3F]) + ":00000001FF\n")
        for args in (["siphor", b.path("back.hex"), "1", "0"], ["probor", "id", "1", "0"]):
            done = b.run(*args, "--record=" + b.records)
            self.assertIn(b"Checksum of the device not shown: it is code protected (configuration word 0x3fa2)",
                          done.stderr)
        self.assertEqual([l["device_checksum"] for l in b.lines()], [None, None])


if __name__ == "__main__":
    unittest.main(verbosity=2)
