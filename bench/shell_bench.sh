#!/usr/bin/env bash
# Whole-process benchmarks of the desktop shell under Xvfb (run on demand, after scripts/build.sh):
#   start-up to first paint of the page (process start → the frame that shows its content), and
#   round trips through the bridge: a sync command with a null reply, and replies of 1,000,000
#   numbers (median of 7, the first run reported apart) and of smaller sizes, against JSON.parse
#   of the same text in the same page and against the same reply carried as a script value, the
#   three timed in turn.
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
    const f = (ms) => ms.toFixed(ms < 10 ? 2 : 1);
    console.log(`sync command, null reply: ${r.syncNullRoundTripUs.toFixed(1)} µs a round trip`);
    const m = r.million;
    console.log(`reply of 1,000,000 numbers (${(m.bytes / 1e6).toFixed(1)} MB): ${f(m.asideMs)} ms (first ${f(m.firstMs)} ms);` +
      ` JSON.parse of the same text: ${f(m.parseMs)} ms; ratio ${(m.asideMs / m.parseMs).toFixed(2)}` +
      ` (as a script value: ${f(m.valueMs)} ms, ratio ${(m.valueMs / m.parseMs).toFixed(2)})`);
    console.log("by size (ms, medians): numbers, bytes, reply, as a script value, JSON.parse, ratios");
    for (const z of r.sizes)
      console.log(`  ${z.count} ${z.bytes} ${f(z.asideMs)} ${f(z.valueMs)} ${f(z.parseMs)}` +
        ` ${(z.asideMs / z.parseMs).toFixed(2)} ${(z.valueMs / z.parseMs).toFixed(2)}`);
  });'
