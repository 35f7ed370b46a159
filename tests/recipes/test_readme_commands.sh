#!/usr/bin/env bash
# The command blocks of recipes/README.md that say they are a script's lines ("<!-- lines of NAME -->" just
# before the block) must be a run of consecutive lines of that script, leading blanks aside: a change
# to a script shows up here until the README follows it.
#   test_readme_commands.sh <recipes folder>
set -euo pipefail
recipes=$1
python3 - "$recipes" <<'PY'
import re, sys
folder = sys.argv[1]
readme = open(folder + "/README.md", encoding="utf-8").read().split("\n")
failures = blocks = 0
i = 0
while i < len(readme):
    marker = re.fullmatch(r"\s*<!-- lines of (\S+) -->", readme[i])
    i += 1
    if not marker:
        continue
    if i >= len(readme) or not readme[i].strip().startswith("```"):
        print(f"FAIL: README line {i}: no code block after the marker")
        failures += 1
        continue
    start = i + 1
    end = start
    while end < len(readme) and not readme[end].strip().startswith("```"):
        end += 1
    block = [line.strip() for line in readme[start:end] if line.strip()]
    script = [line.strip() for line in open(f"{folder}/{marker.group(1)}", encoding="utf-8").read().split("\n")
              if line.strip()]
    blocks += 1
    if not any(script[k:k + len(block)] == block for k in range(len(script) - len(block) + 1)):
        print(f"FAIL: README lines {start + 1}-{end}: not lines of {marker.group(1)} as they stand:")
        print("\n".join(block))
        failures += 1
    i = end + 1
if blocks == 0:
    print("FAIL: no marked block in the README")
    failures += 1
print(f"{blocks} marked block(s) read, {failures} not matching")
sys.exit(1 if failures else 0)
PY
