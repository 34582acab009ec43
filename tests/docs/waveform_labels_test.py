#!/usr/bin/python3
"""tools/vcd-to-png's command row: each command and word boxed over the clock edges that carry
it, and a label that fits its box.   waveform_labels_test.py SOURCE_DIR"""

import importlib.machinery
import importlib.util
import os
import sys
import tempfile

path = os.path.join(sys.argv[1], "tools", "vcd-to-png")
loader = importlib.machinery.SourceFileLoader("vcd_to_png", path)
module_spec = importlib.util.spec_from_loader("vcd_to_png", loader)
tool = importlib.util.module_from_spec(module_spec)
loader.exec_module(tool)
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s: got %r, expected %r" % (what, got, wanted))


# A clock edge every 10 ns from 10 to 240; a command decoded at its 8th edge, its word at the
# 16th after a gap, the next command at the 8th after that.
lines = ["$timescale 1ns $end", "$var wire 1 c clock $end", "$var string 1 m command $end",
         "$enddefinitions $end", "#0", "0c", "snone m"]
edges = list(range(10, 250, 10))
decodes = {edges[7]: "load_data", edges[23]: "load_data=0x2911"}
for t in edges:
    lines += ["#%d" % t, "1c"] + (["s%s m" % decodes[t]] if t in decodes else []) + ["#%d" % (t + 5), "0c"]
with tempfile.NamedTemporaryFile("w", suffix=".vcd", delete=False) as f:
    f.write("\n".join(lines) + "\n")
try:
    signals, _ = tool.read_vcd(f.name)
finally:
    os.unlink(f.name)
boxes = tool.command_boxes(tool.named(signals, "command"), tool.rising_edges(tool.named(signals, "clock")))
expect("boxes", boxes, [(10.0, 80.0, "load_data"), (90.0, 240.0, "load_data=0x2911")])

share = tool.LABEL_CHAR_SHARE
for value, chars, wanted in [
    ("load_data=0x2911", 16, ("load_data=0x2911", 8, True)),
    ("load_data=0x2911", 8, ("0x2911", 8, True)),
    ("increment_address", 6, ("incre\u2026", 8, True)),
    ("begin_programming", 3, ("bp", 6, True)),
    ("begin_programming", 0, ("begin_programming", 7, False)),
]:
    expect("%s in %d characters" % (value, chars), tool.fitted_label(value, (chars + 0.5) * share), wanted)

print("\n".join(failures) or "command boxes and labels as expected")
sys.exit(1 if failures else 0)
