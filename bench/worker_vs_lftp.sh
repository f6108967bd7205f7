#!/usr/bin/env bash
# Times the transfer worker (bench/worker_bench, no window) against lftp and
# curl on the same local family FTP server, each client going first in turn,
# and prints the median times and the ratios (ours / peer).
#
#   bench/worker_vs_lftp.sh [--case walk|upload|delete|memory|all]
#                           [--rounds N] [--build DIR] [--upload-mib N]
#
# walk:   a remote tree of 10,000 files in 500 folders, digests off, against
#         lftp "find".
# upload: one file of 512 MiB against curl -T.
# delete: a remote tree of 2,000 files in 100 folders against lftp "rm -r".
# memory: the peak resident memory of walking 100,000 files in 1,000
#         folders; goal: under 100 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case_name=all
rounds=5
build=$root/build
upload_mib=512
while [ $# -gt 0 ]; do
  case $1 in
    --case) case_name=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --upload-mib) upload_mib=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
ours=$build/bench/worker_bench
[ -x "$ours" ] || { echo "missing $ours: build the target worker_bench" >&2; exit 1; }
for tool in lftp curl; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install.sh" >&2; exit 1; }
done

# shellcheck source=bench/peer_race.sh
source "$root/bench/peer_race.sh"

# make_tree FOLDER FOLDERS FILES-PER-FOLDER: files of one byte
make_tree() {
  /usr/bin/python3 - "$@" <<'PY'
import os, sys
top, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for d in range(folders):
    folder = os.path.join(top, "d%04d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(files):
        with open(os.path.join(folder, "f%03d.bin" % f), "wb") as out:
            out.write(b"x")
PY
}

lftp_at() { lftp -e "set net:timeout 20; $1; quit" "ftp://bench:bench@127.0.0.1:$port/"; }

walk() {
  echo "== walk: 10,000 files in 500 folders, digests off"
  make_tree "$work/walk/tree" 500 20
  start_server "$work/walk" --refuse MD5 --passive-ports 40000-40999
  run_ours() { "$ours" walk "$port" bench bench /tree; }
  run_lftp() { lftp_at "find /tree"; }
  race ours lftp
  echo "ratio ours / lftp find: $(ratio ours lftp)"
}

upload() {
  echo "== upload: $upload_mib MiB"
  mkdir -p "$work/up/in" "$work/src"
  head -c $((upload_mib * 1024 * 1024)) /dev/urandom > "$work/src/big.bin"
  start_server "$work/up"
  prepare_run() { rm -f "$work/up/in/big.bin"; }
  run_ours() { "$ours" upload "$port" bench bench "$work/src/big.bin" /in; }
  run_curl() { curl -s -T "$work/src/big.bin" "ftp://bench:bench@127.0.0.1:$port/in/"; }
  race ours curl
  unset -f prepare_run
  cmp -s "$work/src/big.bin" "$work/up/in/big.bin" || echo "the last upload differs from its source" >&2
  echo "ratio ours / curl -T: $(ratio ours curl)"
}

delete() {
  echo "== delete: 2,000 files in 100 folders"
  make_tree "$work/template" 100 20
  mkdir -p "$work/del"
  start_server "$work/del" --passive-ports 41000-41999
  prepare_run() { rm -rf "$work/del/tree"; cp -r "$work/template" "$work/del/tree"; }
  run_ours() { "$ours" delete "$port" bench bench /tree && [ ! -e "$work/del/tree" ]; }
  run_lftp() { lftp_at "rm -r /tree" && [ ! -e "$work/del/tree" ]; }
  race ours lftp
  unset -f prepare_run
  echo "ratio ours / lftp rm -r: $(ratio ours lftp)"
}

memory() {
  echo "== memory: walking 100,000 files in 1,000 folders"
  make_tree "$work/many/tree" 1000 100
  start_server "$work/many" --refuse MD5 --passive-ports 42000-42999
  /usr/bin/time -f '%e %M' -o "$work/rss" "$ours" walk "$port" bench bench /tree > /dev/null 2>&1 \
    || echo "the walk failed" >&2
  read -r took kib < <(tail -1 "$work/rss")
  echo "walk $took s, peak resident memory: $((kib / 1024)) MB (goal < 100 MB)"
}

case $case_name in
  walk) walk ;;
  upload) upload ;;
  delete) delete ;;
  memory) memory ;;
  all) walk; upload; delete; memory ;;
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac
