#!/usr/bin/env bash
# The files relay's throughput and memory, in one run on this machine: a download and an
# upload of each size through the client in -serve mode (/api/files/download and
# /api/files/upload), beside the same transfer straight to the fake Ostrel server with curl
# (HTTP/2, as the client speaks it). The download is a file the fake makes as it sends it;
# the upload is zeros from a pipe, sent chunked, which the fake counts and hashes. Prints each
# side's speed, their ratio, and the client's peak resident memory during the transfer (its
# peak is reset before each one), which should not grow with the file's size. The password
# sits in a keyring of the run's own (tests/support/with_keyring.sh).
# Usage: [CLIENT=path/to/nuvro-client] bench/files.sh [sizes in MiB...]   (default: 256 1024)
#   Without CLIENT it builds the release client.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/with_fake.sh
bench_enter "$0" "${@:-256 1024}"
read -r -a sizes <<<"${BENCH_ARGS[*]}"
bench_start

# Signs the direct side in, and the client pins the fake and signs in, before anything counts.
curl -sk -c "$work/jar" -o /dev/null --data 'username=alice&password=secret&redirectTo=/' "$fake/login"
curl -s -o /dev/null -H "Authorization: Bearer $token" "$addr/api/files/read"

direct=(-sk --http2 -b "$work/jar")
local_api=(-s -H "Authorization: Bearer $token")

# Runs curl with the given arguments while watching the client's memory; prints the speed
# that curl reports (%{speed_download} or %{speed_upload}) in MB/s and the client's peak
# resident memory in MiB. A transfer that does not end in 200 stops the run.
measure() {
  local speed=$1
  shift
  echo 5 >"/proc/$client_pid/clear_refs"  # resets the peak resident size
  local status bytes
  read -r status bytes < <(curl -o /dev/null -w "%{http_code} %{$speed}\n" "$@")
  if [ "$status" != 200 ]; then
    echo "transfer failed (HTTP $status): curl $*" >&2
    exit 1
  fi
  local peak
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$client_pid/status")
  awk -v b="$bytes" -v p="$peak" 'BEGIN {printf "%.0f %.1f\n", b / 1e6, p / 1024}'
}

row() {
  awk -v w="$1" -v d="$2" -v c="$3" -v p="$4" 'BEGIN {
    printf "  %-18s straight %6d MB/s   through the client %6d MB/s   ratio %.2f   client peak RSS %6.1f MiB\n",
      w, d, c, c / d, p}'
}

echo "files relay (MB/s; ratio = through the client / straight to the fake)"
for mib in "${sizes[@]}"; do
  n=$((mib * 1024 * 1024))
  download="api/files/download?share=generated&path=%2F$n"
  d_direct=$(measure speed_download "${direct[@]}" "$fake/$download")
  d_client=$(measure speed_download "${local_api[@]}" "$addr/$download")
  row "download ${mib} MiB" "${d_direct% *}" "${d_client% *}" "${d_client#* }"

  upload="api/files/upload?path=%2Fdocs&name=bench-$mib.bin"
  send=(-T - -X POST -H 'Content-Type: application/octet-stream')
  u_direct=$(head -c "$n" /dev/zero | measure speed_upload "${direct[@]}" "${send[@]}" "$fake/$upload")
  u_client=$(head -c "$n" /dev/zero | measure speed_upload "${local_api[@]}" "${send[@]}" "$addr/$upload")
  row "upload ${mib} MiB" "${u_direct% *}" "${u_client% *}" "${u_client#* }"
done
