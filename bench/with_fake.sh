# Sourced by the benchmarks that need the fake Ostrel server and a signed-in client:
#   bench_enter "$0" "$@"   re-runs the calling script inside a keyring of its own (building
#                           the release client unless CLIENT names one); inside, it returns
#                           with the client's path in $client and the script's own arguments
#                           in BENCH_ARGS;
#   bench_start             starts the fake and the client in -serve mode and sets work, fake
#                           (the fake's base address), addr, token and client_pid; both stop
#                           when the script ends. The client is configured for user alice.
bench_enter() {
  local script=$1
  shift
  if [ "${1:-}" != --inside ]; then
    if [ -z "${CLIENT:-}" ]; then
      scripts/deps.sh bench
      cmake --preset release >/dev/null
      cmake --build --preset release --target nuvro-client >/dev/null
      CLIENT=build/release/src/app/nuvro-client
    fi
    exec sh tests/support/with_keyring.sh bash "$script" --inside "$(readlink -f "$CLIENT")" "$@"
  fi
  client=$2
  shift 2
  BENCH_ARGS=("$@")
}

bench_start() {
  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

  # The fake ends when its input closes: a FIFO held open by this script.
  mkfifo "$work/fake-in"
  node tests/fakes/ostrel/main.js <"$work/fake-in" >"$work/fake.out" 2>"$work/fake.err" &
  pids+=($!)
  exec 3>"$work/fake-in"
  until [ -s "$work/fake.out" ]; do sleep 0.05; done
  local port
  port=$(grep -o '"ostrel":[0-9]*' "$work/fake.out" | cut -d: -f2)
  fake="https://127.0.0.1:$port/nuvro"

  mkdir -p "$work/config/nuvro"
  printf '{"ostrel":"127.0.0.1:%s","username":"alice"}\n' "$port" >"$work/config/nuvro/client.json"
  printf 'secret' | secret-tool store --label=bench service nuvro-client account alice

  XDG_CONFIG_HOME="$work/config" "$client" -serve 2>"$work/serve.log" &
  client_pid=$!
  pids+=("$client_pid")
  until grep -q 'serving at' "$work/serve.log"; do sleep 0.05; done
  addr=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.log")
  token=$(grep -o 'token=[0-9a-f]*' "$work/serve.log" | cut -d= -f2)
}
