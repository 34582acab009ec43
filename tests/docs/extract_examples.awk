# Prints the examples of a man page's EXAMPLES section, or of README's step-by-step sections
# and its line of stations, one command a line as "SOURCE<TAB>COMMAND" (README's production
# steps as README-production, which run apart from the first chip's; the line of stations as
# README-line, an SQL statement as "SQL: STATEMENT").
#   awk -v source=NAME -f extract_examples.awk FILE
function roff_text(s) {
  gsub(/\\-/, "-", s)
  gsub(/\\&/, "", s)
  gsub(/\\e/, "\\", s)
  return s
}
function emit(command) {
  sub(/^[ \t]+/, "", command)
  if (command != "") print (steps_source != "" ? steps_source : source) "\t" command
}
# Man page: bold lines are commands; in a no-fill block either the lines after a "$ " prompt
# (the others being output) or, with no prompt in it, every line.
/^\.SH / { in_examples = ($0 ~ /^\.SH "?EXAMPLES"?$/); next }
in_examples && /^\.nf/ { nofill = 1; n = 0; prompted = 0; next }
in_examples && /^\.fi/ {
  nofill = 0
  for (i = 1; i <= n; i++)
    if (!prompted) emit(block[i]); else if (block[i] ~ /^\$ /) emit(substr(block[i], 3))
  next
}
in_examples && nofill { block[++n] = roff_text($0); if ($0 ~ /^\$ /) prompted = 1; next }
in_examples && /^\.B / { emit(roff_text(substr($0, 4))); next }
# README: the sh blocks of the step-by-step sections, continued lines joined; those of the
# line of stations, and its sql block.
/^#+ / {
  in_steps = ($0 ~ /^### (A first chip|A production job), step by step$/)
  in_line = ($0 ~ /^### A line of stations$/)
  steps_source = $0 ~ /production job/ ? source "-production" : in_line ? source "-line" : ""
  next
}
(in_steps || in_line) && /^```(sh|sql)$/ { fenced = 1; sql = ($0 == "```sql"); line = ""; next }
(in_steps || in_line) && fenced && /^```$/ { fenced = 0; next }
(in_steps || in_line) && fenced {
  if ($0 ~ /\\$/) { line = line substr($0, 1, length($0) - 1); next }
  emit((sql ? "SQL: " : "") line $0)
  line = ""
}
