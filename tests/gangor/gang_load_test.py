#!/usr/bin/env python3
"""A load of the production path: gangor sessions on three virtual ports, one after another and
three at once, on one serial-number file and one record file, with gangor and its runs killed
(SIGKILL, SIGTERM) at random moments and faults on the ports (kill=, fail=, hard=, key=), the
parts dealt with as a shop would (a rejected part set aside, a programmed one taken out, now
and then put back by mistake, any other run again in a later tray). Then the trays that are left
are run without faults, and what must hold however the runs interleaved:

- no number is whole in two parts (every chip file read), and none a part holds is unused;
- every part that verified holds the number its record names, marked used;
- every run has one record line, written by itself or by gangor, but a run killed by SIGKILL
  whose gangor was killed by SIGKILL too; a port gangor never started has at most gangor's;
- every run that reached the device ended with the supply off;
- a part put back by mistake is never pulsed.

The plan (parts, faults, kills, delays) is drawn from a seed, which a failure names.

    gang_load_test.py BUILD_DIR [SEED]
"""
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_files import hex_words, numbered_parts, record_lines, serial_marks, serial_words  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
SEEDS = [int(sys.argv.pop(1))] if len(sys.argv) > 1 else [11, 12]
SESSIONS = 66          # of three ports each, three at once: about 200 runs a seed
AT_ONCE = 3
CHECK = 0x4000 + 16    # the check's increments on a new PIC17C766, before the programming pass


def records_of(path):
    """Every line of the record file that is a JSON object; the count of those that are not."""
    if not os.path.exists(path):
        return [], 0
    with open(path, "rb") as f:
        return record_lines(f.read().split(b"\n")[:-1])


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] != "Z"
    except (OSError, IndexError):
        return False


class Load:
    def __init__(self, test, seed):
        self.seed = seed
        self.dir = tempfile.mkdtemp(prefix="pic17-gang-load-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        for sub in ("parts", "logs", "files"):
            os.mkdir(self.path(sub))
        self.program, self.numbers = numbered_parts(BUILD, self.dir)
        self.records = self.path("runs.json")
        self.started = self.path("started")
        self.etchor = self.path("etchor")
        with open(self.etchor, "w") as f:
            f.write('#!/bin/sh\nprintf \'%s %s\\n\' "$$" "$*" >> "$STARTED"\nexec "$ETCHOR" "$@"\n')
        os.chmod(self.etchor, 0o755)
        self.random = random.Random(seed)
        self.lock = threading.Lock()
        self.waiting = []                   # parts to run again, before new ones go in
        self.parts = 0                      # parts that went into a tray: 0 to parts - 1
        self.done, self.rejected = set(), set()
        self.trays = {}                     # session: {port: part}
        self.mistakes = {}                  # session: {port: the part's chip file before}
        self.gangor_killed = set()          # sessions whose gangor SIGKILL ended
        self.gangor_signalled = set()       # sessions whose gangor the test signalled, SIGKILL or SIGTERM
        self.killed_runs = set()            # (session, port) the test sent SIGKILL to
        self.kills = {"gangor SIGKILL": 0, "gangor SIGTERM": 0, "run SIGKILL": 0, "run SIGTERM": 0}
        self.plans = [self.plan() for _ in range(SESSIONS)]
        self.next_session = 0
        self.session_time = self.time_a_session()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def chip(self, part):
        return self.path("parts", "part%d.hex" % part)

    def fault(self):
        draw = self.random.random()
        if draw < 0.55:
            return ""
        if draw < 0.67:
            return "kill=%d" % self.random.randrange(CHECK - 20, CHECK + 12)
        if draw < 0.74:
            return "kill=%d:15" % self.random.randrange(CHECK - 20, CHECK + 12)
        if draw < 0.81:
            return "key=%d" % self.random.randrange(CHECK - 4, CHECK + 12)
        if draw < 0.91:
            return "fail=%d" % self.random.randrange(1, 2 * CHECK + 80)
        # A word of the program or of the number that never programs: a rejected part.
        return "hard=%s:30" % self.random.choice(["0", "1", "0x40", "0x41"])

    def plan(self):
        kill = self.random.random()
        target = (None if kill < 0.6 else "gangor SIGKILL" if kill < 0.72 else "gangor SIGTERM" if kill < 0.82
                  else "run SIGKILL" if kill < 0.92 else "run SIGTERM")
        # The delay is a share of the time a session takes here, measured once.
        return {"faults": [self.fault() for _ in range(3)], "spend": self.random.random() < 0.3,
                "kill": target, "delay": self.random.uniform(0, 1.2), "mistake": self.random.random() < 0.15,
                "pick": self.random.random()}

    def time_a_session(self):
        """Seconds a three-port session without faults takes on this machine, the least of three."""
        scratch = self.path("timing")
        os.mkdir(scratch)
        env = dict(os.environ, PIC17SIM="ports=0x378,0x278,0x3bc")
        for port in (1, 2, 3):
            env["PIC17SIM_LPT%d" % port] = "chip=" + os.path.join(scratch, "chip%d.hex" % port)
        times = []
        for _ in range(3):
            for port in (1, 2, 3):
                if os.path.exists(os.path.join(scratch, "chip%d.hex" % port)):
                    os.unlink(os.path.join(scratch, "chip%d.hex" % port))
            begun = time.monotonic()
            subprocess.run([os.path.join(BUILD, "sim", "gangor"), self.program, "1,2,3", "0"], env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            times.append(time.monotonic() - begun)
        shutil.rmtree(scratch)
        return min(times)

    def take_tray(self, session, plan, new_parts):
        """Up to three parts for the session's ports (one a finished part put back, by mistake)."""
        with self.lock:
            parts = self.waiting[:3]
            del self.waiting[:3]
            while new_parts and len(parts) < (2 if plan["mistake"] and self.done else 3):
                parts.append(self.parts)
                self.parts += 1
            tray = {port: part for port, part in enumerate(parts, 1)}
            # Not one a kill left a journal beside: its file changes once a run takes that in.
            done = sorted(part for part in self.done if not os.path.exists(self.chip(part) + ".journal"))
            if plan["mistake"] and done and len(tray) < 3:
                part = done[int(plan["pick"] * len(done))]
                self.done.discard(part)
                tray[len(tray) + 1] = part
                with open(self.chip(part), "rb") as f:
                    self.mistakes[session] = {len(tray): f.read()}
            self.trays[session] = tray
            return tray

    def session_file(self, session):
        return self.path("files", "s%03d.hex" % session)

    def run_session(self, session, plan, faults=True):
        tray = self.take_tray(session, plan, faults)
        if not tray:
            return
        program = self.session_file(session)
        if not os.path.exists(program):
            os.link(self.program, program)
        env = dict(os.environ, PIC17SIM="ports=0x378,0x278,0x3bc", STARTED=self.started,
                   ETCHOR=os.path.join(BUILD, "sim", "etchor"))
        for port, part in tray.items():
            fault = plan["faults"][port - 1] if faults else ""
            env["PIC17SIM_LPT%d" % port] = ("chip=%s,log=%s" % (self.chip(part), self.path("logs", "s%03d-%d.log" % (
                session, port)))) + ("," + fault if fault else "")
        words = ["--etchor=" + self.etchor, "--serial=" + self.numbers, "--record=" + self.records,
                 "--log=" + self.path("logs", "s%03d.log" % session)]
        if plan["spend"]:
            words.append("--serial-spend-failed")
        ports = ",".join(str(port) for port in sorted(tray))
        gangor = subprocess.Popen([os.path.join(BUILD, "sim", "gangor")] + words + [program, ports, "0"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if faults and plan["kill"]:
            time.sleep(plan["delay"] * self.session_time)
            self.kill(session, gangor, plan["kill"])
        gangor.communicate(timeout=300)
        # The runs of a gangor killed outright end on their own: wait for them.
        deadline = time.monotonic() + 120
        while any(alive(pid) for pid, _ in self.runs_of(session)) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.deal_with(session, tray)

    def kill(self, session, gangor, target):
        sig = signal.SIGKILL if target.endswith("SIGKILL") else signal.SIGTERM
        if target.startswith("gangor"):
            if gangor.poll() is None:
                gangor.send_signal(sig)
                self.kills[target] += 1
                self.gangor_signalled.add(session)
                if sig == signal.SIGKILL:
                    self.gangor_killed.add(session)
            return
        going = [(pid, port) for pid, port in self.runs_of(session) if alive(pid)]
        if going:
            pid, port = going[int(self.random.random() * len(going))]
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                return
            self.kills[target] += 1
            if sig == signal.SIGKILL:
                self.killed_runs.add((session, port))

    def runs_of(self, session):
        """(pid, port) of each run of the session that reached the wrapper."""
        runs = []
        with open(self.started) if os.path.exists(self.started) else open(os.devnull) as f:
            for line in f:
                words = line.split()
                if self.session_file(session) in words:
                    at = words.index(self.session_file(session))
                    runs.append((int(words[0]), int(words[at + 1])))
        return runs

    def deal_with(self, session, tray):
        """As the operator would: programmed out, rejected aside, the rest into a later tray."""
        outcome = {}
        for record in records_of(self.records)[0]:
            if (record.get("file") or {}).get("name") == self.session_file(session):
                outcome[record["port"]["lpt"]] = record.get("outcome")
        with self.lock:
            for port, part in tray.items():
                if session in self.mistakes and port in self.mistakes[session]:
                    self.done.add(part)
                elif outcome.get(port) == "programmed":
                    self.done.add(part)
                elif outcome.get(port) == "rejected":
                    self.rejected.add(part)
                else:
                    self.waiting.append(part)

    def worker(self):
        while True:
            with self.lock:
                session = self.next_session
                if session >= SESSIONS:
                    return
                self.next_session += 1
            self.run_session(session, self.plans[session])

    def run(self):
        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            for f in [pool.submit(self.worker) for _ in range(AT_ONCE)]:
                f.result()
        # The trays left, one after another without faults, until every part is out.
        session = SESSIONS
        while self.waiting and session < SESSIONS + self.parts:
            self.run_session(session, {"faults": ["", "", ""], "spend": False, "mistake": False}, faults=False)
            session += 1
        self.sessions = session


def number_of(words):
    return (words[0] & 0xFF) | (words[1] & 0xFF) << 8


class GangLoad(unittest.TestCase):
    def test_no_number_in_two_parts_and_every_part_accounted_for(self):
        for seed in SEEDS:
            with self.subTest(seed=seed):
                self.check(seed)

    def check(self, seed):
        load = Load(self, seed)
        load.run()
        why = "seed %d (gang_load_test.py BUILD %d runs it again)" % (seed, seed)
        records, torn = records_of(load.records)
        self.assertEqual(torn, 0, why)
        with open(load.records, "rb") as f:
            self.assertTrue(f.read().endswith(b"\n"), why)
        marks = serial_marks(load.numbers)

        # Numbers: none whole in two parts, none a part holds left unused.
        holders = {}
        for part in range(load.parts):
            words = hex_words(load.chip(part))
            number = serial_words(words)
            if number in marks:
                holders.setdefault(number, []).append(part)
                self.assertNotEqual(marks[number], ":", "%s: part %d holds an unused number" % (why, part))
        twice = {number_of(n): p for n, p in holders.items() if len(p) > 1}
        self.assertEqual(twice, {}, why)

        # Runs and their records, by session and port.
        started = {}
        with open(load.started) as f:
            lines = f.read().splitlines()
        for line in lines:
            words = line.split()
            at = next(k for k, w in enumerate(words) if w.startswith(load.path("files")))
            started[(int(os.path.basename(words[at])[1:4]), int(words[at + 1]))] = int(words[0])
        recorded = {}
        for record in records:
            key = (int(os.path.basename(record["file"]["name"])[1:4]), record["port"]["lpt"])
            recorded.setdefault(key, []).append(record)
        self.assertEqual({k: len(v) for k, v in recorded.items() if len(v) > 1}, {}, why + ": a run recorded twice")
        missing = sorted(k for k in started if k not in recorded)
        for session, port in missing:
            fault = load.plans[session]["faults"][port - 1] if session < SESSIONS else ""
            self.assertIn(session, load.gangor_killed, "%s: run %s has no record" % (why, (session, port)))
            self.assertTrue((session, port) in load.killed_runs or (fault.startswith("kill=") and ":" not in fault),
                            "%s: run %s was not killed by SIGKILL, yet has no record" % (why, (session, port)))
        tray_of = {}
        for session, tray in load.trays.items():
            for port, part in tray.items():
                tray_of[(session, port)] = part
                # A gangor signalled before it took its signals in starts nothing and ends at once.
                if (session, port) not in started and (session, port) not in recorded:
                    self.assertIn(session, load.gangor_signalled, "%s: %s neither ran nor was recorded" % (
                        why, (session, port)))
        # gangor's records of ports it did not start, or whose run it had started when a signal
        # ended it before the stand-in had said so.
        not_started = [k for k in recorded if k not in started]
        for key in not_started:
            self.assertTrue(recorded[key][0]["message"].endswith("recorded by gangor"), (why, recorded[key]))

        # Every verified part holds its record's number, marked used.
        for key, [record] in recorded.items():
            part = tray_of[key]
            if record["outcome"] == "programmed":
                words = hex_words(load.chip(part))
                number = serial_words(words)
                self.assertEqual(number_of(number), record["serial"]["number"], (why, key, record))
                self.assertEqual(marks.get(number), ";", (why, key, record))
                self.assertEqual(record["serial"]["state"], "used", (why, key, record))
            # The supply off at the end of every run that reached the device (one the test
            # killed outright may end between its record, written with the supply off, and
            # the virtual programmer's summary).
            log = load.path("logs", "s%03d-%d.log" % key)
            text = ""
            if os.path.exists(log):
                with open(log) as f:
                    text = f.read()
            if "PIC17SIM summary:" in text:
                self.assertIn("PIC17SIM summary: supply off", text, (why, key))
            elif record["device"] is not None and key not in load.killed_runs:
                self.fail("%s: run %s reached the device, its log has no summary" % (why, key))

        # A finished part put back by mistake is refused untouched.
        for session, ports in load.mistakes.items():
            for port, before in ports.items():
                with open(load.chip(load.trays[session][port]), "rb") as f:
                    self.assertEqual(f.read(), before, "%s: the part put back on %s was changed" % (why, (session, port)))

        by_gangor = sum(1 for r in records if r["message"].endswith("recorded by gangor"))
        print("seed %d: %d sessions (one %.3f s), %d runs, %d records (%d by gangor, %d of ports not started), %d without one; "
              "kills: %s, %d by kill=; %d parts programmed, %d rejected, %d numbers used, %d taken, %d resumed; "
              "0 numbers in two parts" % (
                  seed, load.sessions, load.session_time, len(started), len(records), by_gangor, len(not_started), len(missing),
                  ", ".join("%s %d" % kv for kv in load.kills.items()),
                  sum(1 for s, p in started if s < SESSIONS and load.plans[s]["faults"][p - 1].startswith("kill=")
                      and ":" not in load.plans[s]["faults"][p - 1]),
                  len(load.done), len(load.rejected), list(marks.values()).count(";"),
                  list(marks.values()).count("!"), sum(1 for r in records if (r.get("serial") or {}).get("resumed"))))


if __name__ == "__main__":
    unittest.main(verbosity=2)
