#!/usr/bin/env python3
"""tallor over a record file made here: runs of the virtual programmer's etchor, siphor and
probor (good parts with serial numbers, a used part, a refusal, a link fault, interrupted
runs), then lines an older version wrote, lines of this round's members, torn and junk lines.
The JSON report is read back with python's json.

    tallor_test.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "."
BLINK = os.path.join(SOURCE, "examples", "blink.hex")
OUTCOMES = ["programmed", "rejected", "untouched", "link-fault", "interrupted", "unknown"]

# An older version's record, as its pic17-record(5) showed one: no "outcome".
OLD_EXAMPLE = (
    '{"time":"2026-12-26T09:15:02.123Z","tool":"etchor","subcommand":null,"version":"1.1","build":"hardware",'
    '"port":{"lpt":1,"location":"base address 0x0378"},"device":{"id":"0x0120","type":"PIC17C766","revision":0},'
    '"file":{"name":"blink.hex","checksum":"0xb58d"},"programmed_checksum":"0x227a","device_checksum":null,'
    '"serial":{"file":"parts.num","line":1,"address":"0x0040","words":["0xb6e8","0xb603"],"number":1000,'
    '"state":"used"},"status":0,"message":"Device programmed correctly","duration_ms":31842}')


def record(time, port, status, message, serial=None, device=True, **members):
    """A record line as the tools write one; `members` adds this round's (outcome, lot, ...)."""
    line = {"time": time, "tool": "etchor", "subcommand": None, "version": "1.1", "build": "hardware",
            "port": {"lpt": port, "location": "base address 0x0378"},
            "device": {"id": "0x0120", "type": "PIC17C766", "revision": 0} if device else None,
            "file": {"name": "blink.hex", "checksum": "0xb58d"}, "programmed_checksum": None,
            "device_checksum": None, "serial": serial}
    line.update(members)
    line.update({"status": status, "message": message, "duration_ms": 100})
    return json.dumps(line, separators=(",", ":"))


def serial(number, state):
    return {"file": "parts.num", "line": 1, "address": "0x3ff0", "words": ["0xb6%02x" % (number & 0xFF), "0xb607"],
            "number": number, "state": state}


# Lines of older versions and of this round's members, appended after the virtual programmer's.
GLUED = '{"' + record("2026-12-27T07:00:00.000Z", 2, 22, "The device is code protected: nothing was programmed")
JOB_PART = record("2026-12-27T08:00:00.000Z", 1, 0, "Device programmed correctly", serial(2005, "used"),
                  outcome="programmed", product="sensor", lot="L7", operator="ann", station="bench-2")
# A part put back in the socket after it was programmed: its record names its own number, used.
DUPLICATE_REFUSED = record("2026-12-27T08:05:00.000Z", 1, 27, "The device holds serial number 2000, already used",
                           serial(2000, "used"), outcome="rejected", product="sensor", lot="L7", station="bench-2")
# Verified, only the mark failed: the number is in the part.
NOT_MARKED = record("2026-12-27T09:00:00.000Z", 3, 24, "Error - serial-number file: mark failed",
                    serial(2007, "not marked"))
TORN_TAIL = '{"time":"2026-12-27T10:00:00.000Z","tool":"etc'


def file_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\n")


class Bench:
    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="pic17-tallor-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        self.records = self.path("runs.json")

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, command, settings="", stdin=subprocess.DEVNULL, **kwargs):
        env = dict(os.environ, PIC17SIM="ports=0x378,0x278,0x3bc" + ("," + settings if settings else ""))
        env.pop("PIC17_RECORD", None)
        kwargs.setdefault("stdout", subprocess.PIPE)
        return subprocess.run(command, env=env, stdin=stdin, stderr=subprocess.PIPE, timeout=120, cwd=self.dir,
                              **kwargs)

    def sim(self, tool, chip, args, status, settings=""):
        # After probor's subcommand, where its options go.
        done = self.run([os.path.join(BUILD, "sim", tool)] + args + ["--record=" + self.records],
                        "chip=" + self.path(chip) + ("," + settings if settings else ""))
        assert done.returncode == status, (tool, args, done.returncode, done.stdout, done.stderr)

    def tallor(self, *args, **kwargs):
        return self.run([os.path.join(BUILD, "tallor")] + list(args), **kwargs)

    def report(self, *args, **kwargs):
        done = self.tallor("--json", *args, **kwargs)
        assert done.returncode in (0, 3), (done.returncode, done.stdout, done.stderr)
        return json.loads(done.stdout), done

    def append(self, *lines):
        with open(self.records, "a") as f:
            f.write("".join(lines))


def make_tray(test):
    """The record file every report below reads, and the days of the lines written here."""
    b = Bench(test)
    numeror = subprocess.run([os.path.join(BUILD, "numeror"), b.path("parts.num"), "2000", "10", "0x3ff0", "2"],
                             capture_output=True)
    assert numeror.returncode == 0, numeror
    other = b.path("other.hex")
    with open(other, "w") as f:
        f.write(":0200000000B04E\n:00000001FF\n")  # word 0 = 0xb000: blink.hex cannot be programmed over it
    served = "--serial=" + b.path("parts.num")
    b.sim("etchor", "one.hex", [served, BLINK, "1", "0", "CONFIG"], 0)
    b.sim("etchor", "two.hex", [served, BLINK, "2", "0", "CONFIG"], 0)
    done = b.run([os.path.join(BUILD, "sim", "etchor"), other, "3", "0"], "chip=" + b.path("used.hex"))
    assert done.returncode == 0, done
    b.sim("etchor", "used.hex", [served, BLINK, "3", "0", "CONFIG"], 21)
    b.sim("etchor", "blank.hex", [served, "missing.hex", "1", "0", "CONFIG"], 2)
    # A transfer of the check before programming lost: nothing programmed.
    b.sim("etchor", "blank.hex", [served, BLINK, "2", "0", "CONFIG"], 6, "fail=5")
    # Stopped by a key and by a signal while programming (--force: no check first).
    b.sim("etchor", "keyed.hex", ["--force", BLINK, "3", "0", "CONFIG"], 5, "key=3")
    b.sim("etchor", "killed.hex", ["--force", BLINK, "3", "0", "CONFIG"], -15, "kill=3:15")  # ends by the signal
    b.sim("etchor", "three.hex", [served, BLINK, "1", "0", "CONFIG"], 0)
    b.sim("siphor", "one.hex", [b.path("back.hex"), "1", "0"], 0)
    b.sim("probor", "one.hex", ["blank", "1", "0"], 1)
    b.append(OLD_EXAMPLE + "\n", "not a record\n", GLUED + "\n", JOB_PART + "\n", "\n", '{"tool":1}\n',
             DUPLICATE_REFUSED + "\n", "x" * 70000 + "\n", NOT_MARKED + "\n", TORN_TAIL)
    return b


def etchor_records_without_outcome(lines):
    """Read here with json: each line, or the record after the glued line's torn start."""
    found = 0
    for line in lines:
        for text in (line, line[2:]):
            try:
                r = json.loads(text)
            except ValueError:
                continue
            found += isinstance(r, dict) and r.get("tool") == "etchor" and "outcome" not in r
            break
    return found


def count(**outcomes):
    return {o: outcomes.get(o.replace("-", "_"), 0) for o in OUTCOMES}


class YieldReport(unittest.TestCase):
    def test_every_version_read_and_counted(self):
        b = make_tray(self)
        lines = file_lines(b.records)
        old = len(lines) - 9  # OLD_EXAMPLE's line, the first written by hand
        report, done = b.report(b.records)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")

        # What was read: the torn and junk lines skipped and named, the record glued onto a torn
        # start read all the same.
        self.assertEqual(report["tools"], {"etchor": 13, "siphor": 1, "probor": 1})
        self.assertEqual(report["records"], 15)
        skipped = [p["line"] for p in report["skipped"]]
        self.assertEqual(skipped, [old + k for k in (1, 2, 5, 7, 9)])
        self.assertEqual([p["line"] for p in report["recovered"]], [old + 2])
        self.assertEqual(report["sources"], [{"name": b.records, "lines": len(lines), "records": 15, "skipped": 5}])

        # Each run's outcome, its own or, for records without one, its status's.
        parts = report["parts"]
        self.assertEqual(parts["outcomes"], count(programmed=6, rejected=3, untouched=1, link_fault=1, interrupted=2))
        self.assertEqual(parts["runs"], 13)
        without = etchor_records_without_outcome(lines)
        self.assertEqual(parts["outcomes_derived"], without)

        by_lot = {g["lot"]: (g["runs"], g["outcomes"]) for g in report["by_lot"]}
        self.assertEqual(by_lot, {None: (11, count(programmed=5, rejected=2, untouched=1, link_fault=1,
                                                   interrupted=2)),
                                  "L7": (2, count(programmed=1, rejected=1))})
        by_product = {g["product"]: g["runs"] for g in report["by_product"]}
        self.assertEqual(by_product, {BLINK: 7, "missing.hex": 1, "blink.hex": 3, "sensor": 2})
        by_port = {(g["station"], g["lpt"]): g["outcomes"] for g in report["by_port"]}
        # The tools' own runs name this machine; the hand-written older lines name none.
        host = socket.gethostname()
        self.assertEqual(by_port, {
            (None, 1): count(programmed=1),
            (None, 2): count(rejected=1),
            (None, 3): count(programmed=1),
            (host, 1): count(programmed=2, untouched=1),
            (host, 2): count(programmed=1, link_fault=1),
            (host, 3): count(rejected=1, interrupted=2),
            ("bench-2", 1): count(programmed=1, rejected=1),
        })
        by_day = {g["day"]: g["runs"] for g in report["by_day"]}
        self.assertEqual(by_day.pop("2026-12-26"), 1)
        self.assertEqual(by_day.pop("2026-12-27"), 4)
        self.assertEqual(sum(by_day.values()), 8)  # today's runs, on one day or, at midnight, two

        # The numbers that went into parts: not the refused part's, which names its own.
        serials = report["serial_numbers"]
        self.assertEqual(serials["numbers"], [1000, 2000, 2001, 2002, 2005, 2007])
        self.assertEqual((serials["used"], serials["lowest"], serials["highest"]), (6, 1000, 2007))
        self.assertEqual(serials["unused_in_range"], [[1001, 1999], [2003, 2004], [2006, 2006]])
        self.assertEqual(serials["used_more_than_once"], [])

        rejected = [(r["line"], r["station"], r["lpt"], r["status"], r["serial"] and r["serial"]["number"],
                     r["serial"] and r["serial"]["state"]) for r in report["rejected"]]
        self.assertEqual(rejected[1:], [(old + 2, None, 2, 22, None, None),
                                        (old + 6, "bench-2", 1, 27, 2000, "used")])
        self.assertEqual(rejected[0][1:], (host, 3, 21, 2002, "left for the next part"))
        used_part = report["rejected"][0]
        self.assertEqual(used_part["device"], "PIC17C766")
        self.assertIn("cannot be programmed over", used_part["message"])

        text = b.tallor(b.records)
        self.assertEqual(text.returncode, 0)
        out = text.stdout.decode()
        for line in [
            "Records: 15 counted, of %d lines in 1 source (etchor 13, probor 1, siphor 1)\n" % len(lines),
            "Skipped: 5 lines that are no record, torn or not JSON: " +
            ", ".join("%s:%d" % (b.records, n) for n in skipped) + "\n",
            "Read after a torn line's start: 1 record (%s:%d)\n" % (b.records, old + 2),
            "Parts: 13 runs of etchor (%d without an outcome of their own, an older version's: taken from their "
            "status and message)\n" % without,
            "  programmed       6\n", "  rejected         3\n", "  interrupted      2\n",
            "Serial numbers: 6 used, 1000 to 2007; not used within: 1001-1999, 2003-2004, 2006\n",
            "  none went into more than one part\n",
            "Rejected parts: 3\n",
        ]:
            self.assertIn(line, out)
        self.assertRegex(out, r"\n  bench-2 LPT1 +2 +1 +1 +0 +0 +0 +0\n")
        self.assertRegex(out, r"\n  \d{4}-\d\d-\d\dT[\d:.]+Z  " + re.escape(host) + r" LPT3  PIC17C766  serial 2002 \(left for the next part\)  "
                              r"status 21: The device holds words the file cannot be programmed over[^\n]*  \[" +
                         b.records + r":\d+\]\n")
        self.assertNotIn("PRODUCTION FAULT", out)

        # The same records twice over (a file given twice, a copy among the files): each run once.
        again, done = b.report(b.records, b.records)
        self.assertEqual(again["repeated"], 15)
        self.assertEqual(again["parts"], report["parts"])
        self.assertEqual(again["serial_numbers"], serials)

    def test_a_number_in_two_parts_is_a_production_fault(self):
        b = Bench(self)
        # Two files of the same numbers: the second batch's written from the first one's start.
        for name in ("a.num", "b.num"):
            subprocess.run([os.path.join(BUILD, "numeror"), b.path(name), "3000", "5", "0x3ff0", "2"], check=True,
                           capture_output=True)
        b.sim("etchor", "one.hex", ["--serial=" + b.path("a.num"), BLINK, "1", "0"], 0)
        b.sim("etchor", "two.hex", ["--serial=" + b.path("a.num"), BLINK, "2", "0"], 0)
        b.sim("etchor", "three.hex", ["--serial=" + b.path("b.num"), BLINK, "3", "0"], 0)
        b.append(TORN_TAIL)
        report, done = b.report(b.records)
        self.assertEqual(done.returncode, 3)
        twice = report["serial_numbers"]["used_more_than_once"]
        self.assertEqual([(t["number"], [(u["line"], u["lpt"]) for u in t["uses"]]) for t in twice],
                         [(3000, [(1, 1), (3, 3)])])
        self.assertEqual(report["serial_numbers"]["numbers"], [3000, 3001])
        fault = "Error - serial number 3000 went into 2 parts (%s:1, %s:3): a production fault\n" % (b.records,
                                                                                                    b.records)
        self.assertEqual(done.stderr.decode(), fault)
        text = b.tallor(b.records)
        self.assertEqual(text.returncode, 3)
        self.assertEqual(text.stderr.decode(), fault)
        out = text.stdout.decode()
        self.assertTrue(out.startswith("PRODUCTION FAULT: 1 serial number went into more than one part:\n"
                                       "  3000: 2 parts: %s:1 (" % b.records), out)
        self.assertIn("  1 went into more than one part: see above\n", out)

    def test_filters(self):
        b = Bench(self)
        b.append(OLD_EXAMPLE + "\n", GLUED + "\n", JOB_PART + "\n", DUPLICATE_REFUSED + "\n", NOT_MARKED + "\n")
        cases = [
            ([], 5),
            (["--lot=L7"], 2),
            (["--product=sensor", "--lot=L7"], 2),
            (["--product=blink.hex"], 3),  # older records are their file's product
            (["--since=2026-12-27"], 4),
            (["--until=2026-12-26"], 1),  # to the day's end
            (["--since=2026-12-27T08:00", "--until=2026-12-27 08:00Z"], 1),  # the whole minute
            (["--since=2026-12-27T08:00:00.001"], 2),
            (["--until=2026-12-27T08:05:00.000"], 4),
            (["--since=2026-12-27T07:00:00.5", "--until=2026-12-27T08:05:00.0"], 2),
            (["--lot=L8"], 0),
        ]
        for args, runs in cases:
            report, _ = b.report(*(args + [b.records]))
            self.assertEqual(report["parts"]["runs"], runs, args)
            self.assertEqual(report["filtered_out"], 5 - runs, args)
        with open(b.records, "rb") as f:
            report, _ = b.report("--lot=L7", "-", stdin=f)
        self.assertEqual(report["sources"][0]["name"], "standard input")
        self.assertEqual(report["filter"], {"lot": "L7", "product": None, "since": None, "until": None})
        report, _ = b.report("--since=2026-12-27", "--until=2026-12-27T08:00", b.records)
        self.assertEqual(report["filter"]["since"], "2026-12-27T00:00:00.000Z")
        self.assertEqual(report["filter"]["until"], "2026-12-27T08:00:59.999Z")

    def test_a_store_reads_as_its_export(self):
        b = make_tray(self)
        store = "sqlite:" + b.path("line.db")
        done = b.run([os.path.join(BUILD, "storor"), "init", store])
        self.assertEqual(done.returncode, 0, done.stderr)
        # The records a store can hold (each a JSON object on its line), as its stations' runs.
        lines = [line for line in file_lines(b.records) if line.startswith(b"{") and line.endswith(b"}")]
        db = sqlite3.connect(b.path("line.db"))
        db.executemany("INSERT INTO run_records (run, line, stored) VALUES (?, ?, '2027-01-03T10:00:00.000Z')",
                       [("1.1.%d" % k, line.decode()) for k, line in enumerate(lines)])
        db.commit()
        db.close()
        exported = b.run([os.path.join(BUILD, "storor"), "export", store])
        with open(b.path("export.json"), "wb") as f:
            f.write(exported.stdout)
        from_store, done = b.report("--store=" + store)
        self.assertEqual(done.stderr, b"")
        from_export, _ = b.report(b.path("export.json"))
        # The torn start a record was glued to, and '{"tool":1}', are the store's too.
        self.assertEqual(from_store["sources"], [{"name": store, "lines": len(lines), "records": 15, "skipped": 2}])
        for key in ("parts", "serial_numbers", "by_port", "tools", "recovered"):
            self.assertEqual(from_store[key], [dict(p, source=store) for p in from_export[key]] if key == "recovered"
                             else from_export[key], key)
        # With the record file it came from: each run once.
        both, _ = b.report("--store=" + store, b.records)
        self.assertEqual(both["repeated"], 15)
        self.assertEqual(both["parts"], b.report(b.records)[0]["parts"])
        text = b.tallor("--store=" + store)
        self.assertIn("of %d lines in 1 source" % len(lines), text.stdout.decode())
        for url, why in [("sqlite:" + b.path("none.db"), b.path("none.db") + ": No such file or directory"),
                         ("runs.db", "not a store: give sqlite:PATH")]:
            done = b.tallor("--store=" + url)
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertTrue(done.stderr.decode().startswith("Error - cannot read %s: %s" % (url, why)), done.stderr)
        self.assertFalse(os.path.exists(b.path("none.db")), "a report makes no store")

    def test_refusals_make_no_report(self):
        b = Bench(self)
        b.append(JOB_PART + "\n")
        os.mkdir(b.path("folder"))
        usage = "Error - usage is 'tallor [OPTION]... record_file...'\n"
        time = "TIME must be a UTC date, or a date and time: 2026-12-26, 2026-12-26T09:15[:02[.123]]\n"
        cases = [
            ([], 1, usage, ""),
            (["--since=2026-02-29", "runs.json"], 1, "Error - --since=2026-02-29: " + time, ""),
            (["--until=2026-12-27T24:00", "runs.json"], 1, "Error - --until=2026-12-27T24:00: " + time, ""),
            (["--since=2026-12-27T08:00:00.1234", "runs.json"], 1,
             "Error - --since=2026-12-27T08:00:00.1234: " + time, ""),
            (["--since=2026-12-28", "--until=2026-12-27", "runs.json"], 1,
             "Error - --since is after --until: no run could be counted\n", ""),
            (["--lot=", "runs.json"], 1, "Error - --lot=TEXT: TEXT must not be empty\n", ""),
            (["-", "runs.json", "-"], 1, "Error - standard input (-) can be read once\n", ""),
            (["--json=1", "runs.json"], 1, usage, "option takes no value: --json=1\n"),
            (["--frobnicate", "runs.json"], 1, usage, "unknown option: --frobnicate\n"),
            # A report without one of its files would pass for the whole of it.
            (["runs.json", "none.json"], 2, "", "Error - cannot read none.json: No such file or directory; "
                                                 "no report made\n"),
            (["folder", "runs.json"], 2, "", "Error - cannot read folder: Is a directory; no report made\n"),
        ]
        for args, status, out, err in cases:
            done = b.tallor(*args)
            self.assertEqual((done.returncode, done.stdout.decode(), done.stderr.decode()), (status, out, err), args)
        with open("/dev/full", "w") as full:
            done = b.tallor("runs.json", stdout=full)
        self.assertEqual(done.returncode, 4)
        self.assertEqual(done.stderr.decode(), "Error - the report could not be written to standard output: "
                                               "No space left on device\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
