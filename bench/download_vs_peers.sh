#!/usr/bin/env bash
# Times ranquil-get against lftp, aria2c and curl on the same local family
# FTP server (testservers/familyftpd.py), each client going first in turn,
# and prints the median times and the ratios (ours / peer; at most the goal
# means the goal is met).
#
#   bench/download_vs_peers.sh [--case capped|loopback|small|memory|all]
#                              [--rounds N] [--build DIR]
#                              [--capped-mib N] [--loopback-mib N] [--memory-gib N]
#
# capped:   64 MiB, 2 MB/s per data connection, digests on; ranquil-get
#           (8 parts) against lftp "pget -n 8" and aria2c -x8 -s8 -k1M;
#           goal: at most 1.05 x the better peer.
# loopback: 512 MiB unthrottled, the whole operation (8 parts, merge, MD5)
#           against curl followed by md5sum of its file; goal: at most 1.0.
# small:    2,000 files of 4 KiB in 50 folders against lftp "mirror";
#           goal: at most 1.0.
# memory:   the peak resident memory of an 8-part download of a 4 GiB file;
#           goal: under 100 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case_name=all
rounds=5
build=$root/build
capped_mib=64
loopback_mib=512
memory_gib=4
while [ $# -gt 0 ]; do
  case $1 in
    --case) case_name=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --capped-mib) capped_mib=$2; shift 2 ;;
    --loopback-mib) loopback_mib=$2; shift 2 ;;
    --memory-gib) memory_gib=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
ours=$build/src/app/ranquil-get
[ -x "$ours" ] || { echo "missing $ours: build the target ranquil-get" >&2; exit 1; }
for tool in lftp aria2c curl md5sum; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install.sh" >&2; exit 1; }
done

# shellcheck source=bench/peer_race.sh
source "$root/bench/peer_race.sh"

url() { echo "ftp://bench:bench@127.0.0.1:$port/$1"; }

capped() {
  echo "== capped: $capped_mib MiB, 2 MB/s per connection, digests on"
  mkdir -p "$work/capped"
  head -c $((capped_mib * 1024 * 1024)) /dev/urandom > "$work/capped/big.bin"
  start_server "$work/capped" --rate 2000000
  run_ours() { "$ours" --passive --timeout 20 "$(url big.bin)" "$out"; }
  run_lftp() { lftp -e "set net:timeout 20; pget -n 8 -O $out /big.bin; quit" "$(url '')"; }
  run_aria2c() { aria2c -q -x8 -s8 -k1M --ftp-pasv=true -d "$out" "$(url big.bin)"; }
  race ours lftp aria2c
  local best; best=$(best_of lftp aria2c)
  echo "ratio ours / $best: $(ratio ours "$best") (goal <= 1.05)"
}

loopback() {
  echo "== loopback: $loopback_mib MiB unthrottled, whole operation with MD5"
  mkdir -p "$work/loop"
  head -c $((loopback_mib * 1024 * 1024)) /dev/urandom > "$work/loop/big.bin"
  start_server "$work/loop"
  run_ours() { "$ours" --passive --timeout 20 "$(url big.bin)" "$out"; }
  run_curl() { curl -s -o "$out/big.bin" "$(url big.bin)" && md5sum "$out/big.bin" > /dev/null; }
  race ours curl
  echo "ratio ours / curl+md5sum: $(ratio ours curl) (goal <= 1.0)"
}

small() {
  echo "== small files: 2,000 of 4 KiB in 50 folders"
  mkdir -p "$work/small/tree"
  for d in $(seq 1 50); do
    mkdir -p "$work/small/tree/d$d"
    for f in $(seq 1 40); do head -c 4096 /dev/urandom > "$work/small/tree/d$d/f$f.bin"; done
  done
  start_server "$work/small" --passive-ports 40000-40999
  # Creating thousands of files on an ext4 disk that just had them deleted
  # costs either client between 0.4 and 1.8 s of system time, at random; in
  # memory the clients' own work is what differs.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    out_parent=$(mktemp -d /dev/shm/ranquil-bench.XXXXXX)
  fi
  run_ours() { "$ours" --passive --timeout 20 "$(url tree/)" "$out"; }
  run_lftp() { lftp -e "set net:timeout 20; mirror /tree $out/tree; quit" "$(url '')"; }
  race ours lftp
  echo "ratio ours / lftp mirror: $(ratio ours lftp) (goal <= 1.0)"
  [ -z "$out_parent" ] || rm -rf "$out_parent"
  out_parent=
}

memory() {
  echo "== memory: $memory_gib GiB in 8 parts"
  mkdir -p "$work/mem"
  truncate -s $((memory_gib * 1024 * 1024 * 1024)) "$work/mem/huge.bin"
  start_server "$work/mem"
  rm -rf "$work/out"; mkdir -p "$work/out"
  local status=0 start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$ours" --timeout 300 "$(url huge.bin)" "$work/out" > /dev/null 2>&1 || status=$?
  end=$(date +%s.%N)
  echo "peak resident memory: $(( $(tail -1 "$work/rss") / 1024 )) MB (goal < 100 MB); exit status $status;" \
    "$(printf '%.1f' "$(echo "$end - $start" | bc -l)") s; size $(stat -c %s "$work/out/huge.bin" 2>/dev/null || echo none)"
  rm -rf "$work/out"
}

case $case_name in
  capped) capped ;;
  loopback) loopback ;;
  small) small ;;
  memory) memory ;;
  all) capped; loopback; small; memory ;;
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac
