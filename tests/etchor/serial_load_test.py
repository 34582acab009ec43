#!/usr/bin/env python3
"""A load of etchor --serial runs on one serial-number file and one record file, six at once,
on parts run again and again, with kills (SIGKILL, SIGTERM) at random points, keys, words that
never program and --serial-spend-failed; then what must hold however the runs interleaved:

- no number is whole in two parts;
- every part whose last run verified holds a number marked used, none holds one marked unused;
- every run not killed by SIGKILL left one record line, each a JSON object, and a programmed
  part's record names its number used.

    serial_load_test.py BUILD_DIR
"""
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_files import hex_words, numbered_parts, serial_marks, serial_words  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
PARTS = 60
RUNS = 300


class Load:
    def __init__(self, test, seed):
        self.dir = tempfile.mkdtemp(prefix="pic17-load-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        self.program, self.numbers = numbered_parts(BUILD, self.dir)
        self.records = self.path("runs.json")
        self.random = random.Random(seed)
        self.locks = [threading.Lock() for _ in range(PARTS)]
        # What each run does, drawn before any runs, so that a seed is one load.
        self.plans = [self.plan() for _ in range(RUNS)]

    def path(self, name):
        return os.path.join(self.dir, name)

    def plan(self):
        part = self.random.randrange(PARTS)
        fault, draw = "", self.random.random()
        if draw < 0.3:
            fault = "kill=%d" % self.random.randrange(1, 90)
        elif draw < 0.4:
            fault = "kill=%d:15" % self.random.randrange(1, 90)
        elif draw < 0.5:
            fault = "key=%d" % self.random.randrange(1, 90)
        elif draw < 0.55:
            fault = "hard=%d:30" % self.random.choice([0, 1, 0x40, 0x41])
        return part, fault, self.random.random() < 0.5, self.random.random() < 0.3

    def run(self, plan):
        part, fault, force, spend = plan
        chip = self.path("part%d.hex" % part)
        with self.locks[part]:
            options = ["--serial=" + self.numbers, "--record=" + self.records]
            # --force pulses over whatever a part holds: only a part no run has touched, else
            # its words would be the AND of two numbers.
            if force and not os.path.exists(chip) and not os.path.exists(chip + ".journal"):
                options.append("--force")
            if spend:
                options.append("--serial-spend-failed")
            done = subprocess.run([os.path.join(BUILD, "sim", "etchor"), self.program, "1", "0"] + options,
                                  env=dict(os.environ, PIC17SIM="chip=" + chip + ("," + fault if fault else "")),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            return part, done.returncode


class SerialNumberLoad(unittest.TestCase):
    def test_no_number_in_two_parts_and_every_record_whole(self):
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                load = Load(self, seed)
                with concurrent.futures.ThreadPoolExecutor(6) as pool:
                    ended = list(pool.map(load.run, load.plans))
                last = {}
                for part, status in ended:
                    last[part] = status
                marks = serial_marks(load.numbers)
                holders = {}
                for part in range(PARTS):
                    words = hex_words(load.path("part%d.hex" % part))
                    number = serial_words(words)
                    if number in marks:
                        holders.setdefault(number, []).append(part)
                        self.assertNotEqual(marks[number], ":", "part %d holds an unused number" % part)
                    if last.get(part) == 0:
                        self.assertEqual(marks.get(number), ";", "part %d verified, its number not used" % part)
                self.assertEqual({n: p for n, p in holders.items() if len(p) > 1}, {})
                with open(load.records, "rb") as f:
                    lines = f.read().split(b"\n")
                self.assertEqual(lines[-1], b"")
                records = [json.loads(line) for line in lines[:-1]]
                self.assertTrue(all(isinstance(r, dict) for r in records))
                self.assertEqual(len(records), sum(1 for _, status in ended if status != -9))
                for r in records:
                    if r["outcome"] == "programmed":
                        self.assertEqual(r["serial"]["state"], "used", r)


if __name__ == "__main__":
    unittest.main(verbosity=2)
