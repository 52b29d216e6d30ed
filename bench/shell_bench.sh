#!/usr/bin/env bash
# Whole-process benchmarks of the desktop shell under Xvfb (run on demand, after scripts/build.sh):
#   start-up to first paint of the page (process start → the frame that shows its content), and
#   round trips through the bridge: a sync command with a null reply, and a reply of 1,000,000
#   numbers against JSON.parse of the same text in the same page, timed in turn (median of 7,
#   the first run reported apart).
#   bench/shell_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
probe=build/korvane-probe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
unset DBUS_SESSION_BUS_ADDRESS

paints=()
for i in $(seq "$runs"); do
  # The first run also creates the profile; every run after it starts as a user's start would.
  paints+=("$(xvfb-run -a -s '-screen 0 1280x1024x24' "$probe" 2>/dev/null | node -e \
    'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).paintMs))')")
done
echo "start-up to first paint (ms, $runs runs): ${paints[*]}"
printf '%s\n' "${paints[@]:1}" | sort -n | awk '{a[NR]=$1} END {print "  median of the warm runs: " a[int((NR+1)/2)] " ms"}'

xvfb-run -a -s '-screen 0 1280x1024x24' "$probe" --script bench/shell_bridge.js 2>/dev/null | node -e '
  let s = ""; process.stdin.on("data", d => s += d).on("end", () => {
    const r = JSON.parse(s).result;
    if (typeof r !== "object") { console.error(r); process.exit(1); }
    console.log(`sync command, null reply: ${r.syncNullRoundTripUs.toFixed(1)} µs a round trip`);
    console.log(`reply of 1,000,000 numbers (${(r.replyBytes / 1e6).toFixed(1)} MB): ${r.millionNumbersReplyMs.toFixed(1)} ms` +
      ` (first ${r.millionNumbersFirstMs.toFixed(1)} ms);` +
      ` JSON.parse of the same text: ${r.jsonParseSameTextMs.toFixed(1)} ms;` +
      ` ratio ${(r.millionNumbersReplyMs / r.jsonParseSameTextMs).toFixed(2)}`);
  });'
