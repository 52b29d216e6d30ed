#!/usr/bin/env bash
# The replies of two builds of korvane-invoke, byte for byte, on the benchmarks' files and on the
# test fixtures (written here by korvane-fixture): for a change that must not alter a reply.
#   bench/compare_replies.sh BASE_INVOKE NEW_INVOKE [FIXTURE_TOOL]
# FIXTURE_TOOL defaults to the korvane-fixture beside NEW_INVOKE; KORVANE_REPLY_WAVS names more
# recordings (space-separated paths, such as the ASA benchmark's, kept by KORVANE_BENCH_KEEP=1).
# Each request goes to its own `korvane-invoke --stdio` (the arguments can be megabytes), and so
# does each whole input written here (analyze_frequency_spectrum's long arguments, lines of every
# form); its reply lines, its error output and its exit code are compared, and so are the files
# that the save commands write. Prints one line per case that differs and a closing count; exits 1 when any
# differs.
set -euo pipefail
base=$(realpath "$1")
new=$(realpath "$2")
fixture=$(realpath "${3:-$(dirname "$new")/korvane-fixture}")
dir=$(mktemp -d /tmp/korvane-replies.XXXXXX)
trap 'rm -rf "$dir"' EXIT

"$fixture" page-measurements "$dir/pm" >/dev/null
"$fixture" comparison-files "$dir/cmp" >/dev/null
"$fixture" rucd-runup "$dir/rucd" >/dev/null
"$fixture" rucd-bench "$dir/rucdb" >/dev/null
for kind in avv711-wav avv711-harmonics avv711-long avv711-empty generic-wav; do
  "$fixture" "$kind" "$dir/$kind.wav" >/dev/null
done
# A spectrum of the read_fft_csv benchmark's size and values (1,000,000 lines, in Python's digits) and one of
# every line form the reader passes over or reads.
python3 - "$dir/fft.csv" "$dir/edge.csv" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    f.write("Frequency;Amplitude\n")
    for i in range(1_000_000):
        f.write(f"{i * 0.03125!r};{1.0 / (1 + i % 977)!r}\n")
with open(sys.argv[2], "wb") as f:
    f.write(b"\xef\xbb\xbf1,2\nFrequency;Amplitude\n10,0.5\r\n10;0,5\n1\t2\n10, 0.5, 7\n10;\nnan,1\n"
            b"inf;-Infinity\n.5;5.\n-0;1e308\n1e-320,4.9e-324\n  \t \n+3 , -2E-3\n123456789012345678;0.1")
EOF

cases=()
add() { cases+=("$1"$'\t'"$2"); }
add read_fft_csv "{\"filePath\":\"$dir/fft.csv\"}"
add read_fft_csv "{\"filePath\":\"$dir/edge.csv\"}"
add read_fft_csv "{\"filePath\":\"$dir/cmp/plain-spectrum.csv\"}"
add read_fft_csv "{\"filePath\":\"$dir/missing.csv\"}"
for f in "$dir"/pm/*.fft "$dir"/pm/*/*.fft; do
  add read_txv_fft "{\"filePath\":\"$f\"}"
  add read_comparison_file_metadata "{\"filePath\":\"$f\"}"
done
for f in "$dir"/cmp/*; do add read_comparison_file_metadata "{\"filePath\":\"$f\"}"; done
add read_ci_record "{\"filePath\":\"$dir/cmp/Run-CI.atfx\"}"
add read_rucd "{\"filePath\":\"$dir/rucd/Runup-01.csv\"}"
add read_rucd "{\"filePath\":\"$dir/rucdb/Bench-01.csv\"}"
# Plain spectra, which read_rucd refuses: by their width, or by what comes after their rows.
{ cat "$dir/fft.csv"; echo footer; } >"$dir/fft-footer.csv"
{ cat "$dir/fft.csv"; echo "1;2;3"; } >"$dir/fft-wide.csv"
{ cat "$dir/fft.csv"; printf '1;2\n\xff\n'; } >"$dir/fft-latin.csv"
for f in fft edge fft-footer fft-wide fft-latin cmp/plain-spectrum; do add read_rucd "{\"filePath\":\"$dir/$f.csv\"}"; done
wavs=()
for w in avv711-wav avv711-harmonics avv711-long avv711-empty generic-wav; do wavs+=("$dir/$w.wav"); done
for f in ${KORVANE_REPLY_WAVS:-}; do wavs+=("$(realpath "$f")"); done
for f in "${wavs[@]}"; do
  add recorder_probe_wav "{\"filePath\":\"$f\"}"
  add recorder_read_wav_block "{\"filePath\":\"$f\",\"startFrame\":1000,\"frameCount\":40000,\"includeTacho\":true}"
  add recorder_read_wav_block \
    "{\"filePath\":\"$f\",\"startFrame\":0,\"frameCount\":4096,\"selectedChannels\":[1],\"includeTacho\":false}"
  add recorder_read_rpm "{\"filePath\":\"$f\",\"pulsesPerRevolution\":1}"
  for asa in recorder_read_asa_spectra recorder_detect_asa_peaks recorder_track_asa_peaks \
    recorder_read_asa_significance recorder_read_asa_groups recorder_read_asa_presentation; do
    for target in A V D; do
      add "$asa" "{\"filePath\":\"$f\",\"blockFrames\":4096,\"stepFrames\":2048,\"target\":\"$target\",\
\"bandLowHz\":2,\"bandHighHz\":10000,\"integrationFloorHz\":2}"
    done
    add "$asa" "{\"filePath\":\"$f\",\"blockFrames\":1001,\"stepFrames\":333,\"target\":\"V\",\
\"bandLowHz\":0,\"bandHighHz\":0,\"integrationFloorHz\":5}"
  done
done
# A save command's reply and file: a large byte array, one with spaces, and refused ones.
python3 - "$dir/bytes.json" <<'EOF'
import random, sys
random.seed(7)
with open(sys.argv[1], "w") as f:
    f.write(",".join(str(random.randrange(256)) for _ in range(3_000_000)))
EOF
bytes=$(cat "$dir/bytes.json")
add save_chart_image "{\"filePath\":\"@OUT@\",\"bytes\":[$bytes]}"
add save_recorder_csv "{\"bytes\":[ 1 , 2,3 ,255 ],\"filePath\":\"@OUT@\",\"other\":[1,2]}"
add save_chart_image "{\"filePath\":\"@OUT@\",\"bytes\":[$bytes,256]}"
add save_chart_image "{\"filePath\":\"@OUT@\",\"bytes\":[$bytes,-0]}"
add save_chart_image "{\"filePath\":\"@OUT@\",\"bytes\":{\"0\":1}}"
add save_chart_image "{\"filePath\":\"@OUT@\",\"bytes\":[$bytes],\"bytes\":[1]}"
add save_frequency_analysis_report "{\"filePath\":\"$dir/no/such/dir/x.pdf\",\"bytes\":[$bytes]}"

# Whole --stdio inputs, written out here: analyze_frequency_spectrum with the page's arguments of a
# 2,000,000-line spectrum and with long mantissas, edge numbers and refused elements in large
# arrays; and lines of every length and form, several to one input.
python3 - "$dir/lines" <<'EOF'
import json, os, random, sys
out = sys.argv[1]
os.makedirs(out)
random.seed(11)
def request(args, cmd="analyze_frequency_spectrum", id=1):
    return '{"id":%s,"cmd":"%s","args":%s}' % (json.dumps(id), cmd, args)
def analysis(freq, amp, tail=',"referenceFrequencyHz":29.94,"rotationStatus":"entered"'):
    return '{"frequencyHz":[%s],"amplitude":[%s]%s}' % (freq, amp, tail)
def write(name, *lines, end="\n"):
    with open(os.path.join(out, name), "w") as f:
        f.write("\n".join(lines) + end)
n = 2_000_000
page_f = ["%.3f" % (i * 0.005) for i in range(n)]
page_a = ",".join("%.6f" % (2.5 if i % 40_000 == 7_000 else 0.01) for i in range(n))
write("page.jsonl", request(analysis(",".join(page_f), page_a)))
m = 300_000
long_f = ",".join(repr(i * 0.0123456789) for i in range(m))
long_a = ",".join(repr(random.random() * 10 ** random.randint(-30, 3)) for _ in range(m))
write("long.jsonl", request(analysis(long_f, long_a)))
edge = ["-0", "0", "-0.0", "0e0", "1E5", "1e+5", "7.0", "1e-320", "4.9e-324", "5e-324", "2.4703282292062327e-324",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "1.7976931348623157e308", "1.7976931348623158e308",
        "9007199254740993", "9007199254740993.0000000001", "18446744073709551616", "-9223372036854775809",
        "123456789012345678901234567890", "1e22", "1e23", "0.1", "0.30000000000000004", "1e-400", "null",
        "0.000000000000000000000000000000000000000001", "1" * 30 + "." + "7" * 30, "4.35679e-310"]
edge_a = ",".join(edge[i % len(edge)] for i in range(20_000))
edge_f = ",".join(str(i) for i in range(20_000))
write("edge.jsonl", request(analysis(edge_f, edge_a)))
spaced_a = " , ".join(["0.5", "\n1.25\t", "\r\n3 "] * 5_000)
write("spaced.jsonl", request(analysis(",".join(str(i) for i in range(15_000)), spaced_a)))
base_a = ["%.6f" % random.random() for _ in range(100_000)]
freq = ",".join(str(i) for i in range(100_000))
for k, bad in enumerate(["1e400", "-1e400", '"x"', "[1]", "true", "01", "-", "1.", ".5", "NaN", "1e", "+1",
                         "0x10", "1,,2", "1 2", "{}", '"\\u0030"']):
    for at in (0, 52_428, 99_999):
        a = list(base_a)
        a[at] = bad
        write("bad%d-%d.jsonl" % (k, at), request(analysis(freq, ",".join(a))))
write("trailing.jsonl", request(analysis(freq, ",".join(base_a) + ",")))
write("short.jsonl", request(analysis(freq, ",".join(base_a[:99_999]))))
write("twice.jsonl", request('{"frequencyHz":[%s],"amplitude":[%s],"amplitude":[%s],"rotationStatus":"x"}'
                             % (freq, ",".join(base_a), ",".join(reversed(base_a)))))
write("object.jsonl", request('{"frequencyHz":[%s],"amplitude":{"a":[%s]},"rotationStatus":"x"}' % (freq, freq)))
write("text.jsonl", request('{"frequencyHz":[%s],"amplitude":"%s","rotationStatus":"x"}' % (freq, "7" * 100_000)))
write("unclosed.jsonl", request('{"frequencyHz":[%s],"amplitude":[%s' % (freq, ",".join(base_a))))
pad = lambda id, k: request('{"pad":"%s"}' % ("x" * k), "no_such_command", id)
write("protocol.jsonl", pad(1, 0), "", pad(2, 70_000), pad("two", 5) + "\r", "   ", "not json", "[1,2]",
      '{"cmd":"no_such_command","args":{}}', '{"id":{"a":1},"cmd":"x","args":{}}', pad(3, 5_000_000),
      '{"id":4,"cmd":"analyze_frequency_spectrum","args":{}}', pad(5, 3), end="")
write("unknown40.jsonl", request('{"frequencyHz":[%s]}' % ",".join(page_f[:2_000_000] * 2)[:40_000_000].rsplit(",", 1)[0], "no_such_command"))
EOF
for f in "$dir"/lines/*.jsonl; do add @stdin "$f"; done

differ=0
n=0
for c in "${cases[@]}"; do
  cmd=${c%%$'\t'*}
  args=${c#*$'\t'}
  n=$((n + 1))
  for side in base new; do
    prog=$base
    [ "$side" = new ] && prog=$new
    out="$dir/$side.out"
    a=${args//@OUT@/$dir/$side.saved}
    rm -f "$dir/$side.saved"
    code=0
    if [ "$cmd" = @stdin ]; then
      "$prog" --stdio <"$args" >"$out" 2>"$dir/$side.err" || code=$?
    else
      printf '{"id":1,"cmd":"%s","args":%s}\n' "$cmd" "$a" | "$prog" --stdio >"$out" 2>"$dir/$side.err" || code=$?
    fi
    echo "exit $code" >>"$out"
    cat "$dir/$side.err" >>"$out"
    [ -f "$dir/$side.saved" ] && cat "$dir/$side.saved" >>"$out"
  done
  if ! cmp -s "$dir/base.out" "$dir/new.out"; then
    differ=$((differ + 1))
    echo "differs: $cmd ${args:0:160}"
  fi
done
echo "$((n - differ)) same, $differ differ"
[ "$differ" -eq 0 ]
