#!/usr/bin/env python3
"""The records of runs (--record, PIC17_RECORD) read back with json, and the checksums the tools
print: a file's and the chip programmed from it, for every type, with and without CONFIG.

    record_lines_test.py BUILD_DIR TOOL_LIST
"""
import errno
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_files import record_lines  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
TOOL_LIST = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(BUILD, "tests", "tool_list.txt")


def tools_version():
    """The version the tools print, as the build's list of tools gives it."""
    with open(TOOL_LIST) as f:
        for line in f:
            words = line.split()
            if words[:1] == ["version"]:
                return words[1]
    raise AssertionError(TOOL_LIST + " gives no version")


VERSION = tools_version()


def family_types():
    """The tests' own table of the family's types (tests/support/family_types.h), as PIC17SIM's
    type= names them: {type=: (name, program words)}."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "family_types.h")
    with open(table) as f:
        text = f.read()
    rows = re.findall(r'\{\.name = "(PIC17C(\w+))", \.type_code = 0x[0-9A-Fa-f]+, '
                      r'\.program_words = (0x[0-9A-Fa-f]+)\}', text)
    if not rows or len(rows) != text.count("{.name = "):
        raise RuntimeError("a row of " + table + " is not written as this reader expects")
    return {kind.lower(): (name, int(words, 16)) for name, kind, words in rows}


# The types, as PIC17SIM's type= names them, their program memory and their names.
TYPES = {kind: words for kind, (_, words) in family_types().items()}
NAMES = {kind: name for kind, (name, _) in family_types().items()}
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

    def lines(self, torn=0):
        """The records, each line a JSON object; `torn` lines that are none (a crash's) skipped."""
        with open(self.records, "rb") as f:
            text = f.read()
        lines = text.split(b"\n")
        assert lines[-1] == b"", "the file ends with a whole line"
        records, skipped = record_lines(lines[:-1])
        assert skipped == torn, "%d lines are no record" % skipped
        return records


class RecordLines(unittest.TestCase):
    def check_common(self, line, tool, status):
        self.assertRegex(line["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(line["tool"], tool)
        self.assertEqual(line["version"], VERSION)
        self.assertEqual(line["build"], "virtual")
        self.assertEqual(line["station"], socket.gethostname())
        self.assertEqual(line["status"], status)
        self.assertIsInstance(line["duration_ms"], int)
        self.assertGreaterEqual(line["duration_ms"], 0)

    def test_one_line_per_run_of_each_tool(self):
        b = Bench(self, "type=752")
        program = b.path("program.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234, 1: 0x5678}, 0xBFE2))
        # siphor and probor never pulse: the part is as it was, whatever a check found.
        runs = [
            ("etchor", [program, "1", "0", "CONFIG"], 0, "programmed"),
            ("siphor", [b.path("back.hex"), "1", "0"], 0, "untouched"),
            ("probor", ["id", "1", "0"], 0, "untouched"),
            ("probor", ["blank", "1", "0"], 1, "untouched"),
            ("probor", ["verify", program, "1", "0", "CONFIG"], 0, "untouched"),
            ("probor", ["lines", "1"], 4, "untouched"),
        ]
        for tool, args, status, _ in runs:
            done = b.run(tool, *(args + ["--record=" + b.records]))
            self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        lines = b.lines()
        self.assertEqual(len(lines), len(runs))
        expected_sum = checksum({0: 0x1234, 1: 0x5678}, 0x2000, 0xBFE2)
        device = {"id": "0x02a0", "type": "PIC17C752", "revision": 0}
        etchor, siphor, probor_id, probor_blank, probor_verify, probor_lines = lines
        for line, (tool, _, status, outcome) in zip(lines, runs):
            self.check_common(line, tool, status)
            self.assertEqual(line["outcome"], outcome)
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

    def test_what_the_part_was_run_for_and_where(self):
        """Every tool's record names the station; --product, --lot and --operator go in as
        given, null when not; a text no record takes is a usage error, before the port."""
        b = Bench(self)
        program = b.path("program.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234}))
        trace = {"product": "blink-766", "lot": "2026-W14 \u00e9", "operator": "Zo\u00eb \U0001F527"}
        options = ["--%s=%s" % item for item in trace.items()]
        runs = [("etchor", [program, "1", "0"]), ("siphor", [b.path("back.hex"), "1", "0"]),
                ("probor", ["id", "1", "0"]), ("probor", ["verify", program, "1", "0"])]
        for given in (options, []):
            for tool, args in runs:
                done = b.run(tool, *(args + given + ["--record=" + b.records]))
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        lines = b.lines()
        for line, tool in zip(lines, [tool for tool, _ in runs] * 2):
            self.check_common(line, tool, 0)
        for line in lines[:len(runs)]:
            self.assertEqual({key: line[key] for key in trace}, trace)
        for line in lines[len(runs):]:
            self.assertEqual({key: line[key] for key in trace}, dict.fromkeys(trace))

        os.unlink(b.records)
        for text in ("", "a\tb", "\x1b[2J", "x" * 65):
            done = b.run("etchor", program, "1", "0", "--lot=" + text, "--record=" + b.records)
            self.assertEqual(done.returncode, 1, text)
            self.assertIn(b"--lot=TEXT refused: the text ", done.stderr)
            if text:
                self.assertNotIn(text.encode(), done.stderr, "not echoed: it may be what a terminal acts on")
        for line in b.lines():
            self.assertIsNone(line["port"], "refused before the port was taken")
            self.assertIsNone(line["lot"], "a refused text is never recorded")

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

    def test_the_outcome_says_what_became_of_the_part(self):
        b = Bench(self)
        program, other, protecting = b.path("program.hex"), b.path("other.hex"), b.path("protecting.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234, 1: 0x5678}))
        with open(other, "w") as f:
            f.write(words_file({0: 0x0F0F}))
        with open(protecting, "w") as f:
            f.write(words_file({0: 0x1234}, 0x3FA2))
        # Each on the chip as the runs before left it; --force leaves the check out, so that
        # key= counts the programming pass's increments alone.
        runs = [
            ([program, "2", "0"], "", 3, "untouched"),                                 # no such port
            ([program, "1", "0", "CONFIG", "--protect=0x1234"], "", 20, "untouched"),
            ([protecting, "1", "0"], "", 4, "untouched"),                              # nobody at a terminal
            ([program, "1", "0"], "fail=5", 6, "link-fault"),                          # in the check
            ([program, "1", "0", "--force"], "key=1", 5, "interrupted"),
            ([program, "1", "0", "--force"], "hard=1:30", 2, "rejected"),
            ([program, "1", "0"], "", 0, "programmed"),
            ([program, "1", "0"], "", 0, "programmed"),                                # held it already
            ([other, "1", "0"], "", 21, "rejected"),
        ]
        for args, settings, status, outcome in runs:
            env = dict(b.env, PIC17SIM=b.env["PIC17SIM"] + ("," + settings if settings else ""))
            done = b.run("etchor", *(args + ["--record=" + b.records]), env=env)
            self.assertEqual(done.returncode, status, (args, done.stdout, done.stderr))
        self.assertEqual([(l["status"], l["outcome"]) for l in b.lines()], [(r[2], r[3]) for r in runs])

    def test_a_torn_line_is_never_glued_to(self):
        b = Bench(self)
        # What a crash or an earlier version's short write left: a record without its end.
        with open(b.records, "w") as f:
            f.write('{"time":"2026-12-26T09:15:02.123Z","tool":"etchor","subc')
        self.assertEqual(b.run("probor", "id", "1", "0", "--record=" + b.records).returncode, 0)
        self.assertEqual(b.run("probor", "id", "1", "0", "--record=" + b.records).returncode, 0)
        line, again = b.lines(torn=1)
        self.assertEqual((line["subcommand"], again["subcommand"]), ("id", "id"))
        with open(b.records) as f:
            self.assertEqual(f.read().count("\n"), 3)

    def test_missing_port_is_recorded(self):
        b = Bench(self)
        done = b.run("etchor", "--record=" + b.records, b.path("none.hex"), "2", "0")
        self.assertEqual(done.returncode, 3)
        line, = b.lines()
        self.assertEqual(line["port"], {"lpt": 2, "location": None})
        self.assertEqual(line["message"], "Er, Don't think you *have* a port 2")

    def test_a_front_ends_descriptor_gets_the_line_first(self):
        """--record-fd: the record file's line on the descriptor too; when the file cannot take
        it, the descriptor says so on a second line; a descriptor not open is the record's
        refusal."""
        b = Bench(self)
        program = b.path("program.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234}))

        def run_copied(*options, preexec_fn=None):
            copy_in, copy_out = os.pipe()
            done = subprocess.run([os.path.join(BUILD, "sim", "etchor"), "--record-fd=%d" % copy_out] + list(options)
                                  + [program, "1", "0"], env=b.env, pass_fds=(copy_out,), capture_output=True,
                                  timeout=60, preexec_fn=preexec_fn)
            os.close(copy_out)
            with os.fdopen(copy_in, "rb") as f:
                return done, f.read()

        done, copy = run_copied("--record=" + b.records)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(b.records, "rb") as f:
            self.assertEqual(copy, f.read())
        done, copy = run_copied()
        self.assertEqual(json.loads(copy)["message"], "The device already held the file: verified, nothing programmed")

        def no_more_bytes():
            # The file takes nothing more (EFBIG); the pipe is not a file and still does.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            size = os.path.getsize(b.records)
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

        done, copy = run_copied("--record=" + b.records, preexec_fn=no_more_bytes)
        self.assertEqual(done.returncode, 23, done.stderr)
        line, note = copy.decode().splitlines()
        self.assertEqual(json.loads(line)["status"], 0)
        self.assertEqual(json.loads(note), {"record_file_errno": errno.EFBIG})
        self.assertEqual(len(b.lines()), 1)

        done = b.run("etchor", "--record-fd=99", program, "1", "0")
        self.assertEqual(done.returncode, 23)
        self.assertIn(b"Error - --record-fd=99: not a descriptor above 2 open for writing\n", done.stderr)

    def test_a_front_end_gone_stops_the_run_as_sigterm_does(self):
        """--parent-fd: once the pipe's other end is closed (here before the run starts) the run
        ends by SIGTERM with its record, before any pulse; a descriptor that is no pipe's read
        end is refused."""
        b = Bench(self)
        program = b.path("program.hex")
        with open(program, "w") as f:
            f.write(words_file({0: 0x1234}))
        watch, front_end = os.pipe()
        os.close(front_end)
        done = subprocess.run([os.path.join(BUILD, "sim", "etchor"), "--parent-fd=%d" % watch, "--record=" + b.records,
                               program, "1", "0"], env=b.env, pass_fds=(watch,), capture_output=True, timeout=60)
        os.close(watch)
        self.assertEqual(done.returncode, -signal.SIGTERM, done.stderr)
        line, = b.lines()
        self.assertEqual(line["message"], "ended by SIGTERM")
        self.assertFalse(os.path.exists(b.chip), "no word was stored")
        done = b.run("etchor", "--parent-fd=0", "--record=" + b.records, program, "1", "0")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"Error - --parent-fd=N: N must be the read end of a pipe (--parent-fd=0: Invalid argument)\n",
                      done.stderr)
        self.assertEqual(b.lines()[1]["message"], "Error - --parent-fd=N: N must be the read end of a pipe")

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
        self.assertEqual(line["outcome"], "interrupted")
        self.assertEqual(line["message"], "ended by SIGTERM")
        # Marked taken before the first pulse: kept for this part, which can be finished.
        self.assertEqual(line["serial"]["state"], "taken")
        self.assertEqual(line["serial"]["words"], ["0xb601"])
        self.assertEqual(line["serial"]["number"], 1)
        with open(log) as f:
            self.assertIn("PIC17SIM summary: supply off", f.read())
        with open(numbers) as f:
            self.assertTrue(f.read().startswith("!"))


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
                                                 "words": ["0xb6e8", "0xb603"], "number": 1000, "state": "used",
                                                 "resumed": False})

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
