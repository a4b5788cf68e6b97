# The tunnel lab, sourced by the tunnel test and the connect benchmark: ocserv in a network
# namespace of its own, joined by a veth pair to a client namespace that has no default
# route, so nothing started in the lab can reach beyond this machine. Routes to the lab's
# addresses are unreachable in the host's own namespace while the lab stands, in case
# anything ever ran outside it. lab_down stops every process in the two namespaces, which
# are the lab's own, removes everything the lab made, and checks that the host's routes
# and resolver configuration are as they were.

LAB_SERVER_NS=nuvro-vpn-srv
LAB_CLIENT_NS=nuvro-vpn-cli
LAB_VETH_NET=198.18.77.0/30
LAB_SERVER_ADDR=198.18.77.1
LAB_CLIENT_ADDR=198.18.77.2
LAB_POOL_NET=198.19.77.0/24
LAB_POOL_PEER=198.19.77.1
LAB_PORT=4443
LAB_USER=alice
LAB_PASSWORD=correct-horse
LAB_OTP=246810
LAB_DIR=
LAB_PIN=
LAB_HOST_BEFORE=

lab_log() { echo "tunnel lab: $*" >&2; }

# The lab installs nothing (scripts/deps.sh does, before any test runs): it refuses to start
# without its programs, naming the missing ones.
lab_require() {
  local missing=() c
  for c in ocserv ocpasswd openconnect sudo ip ss ping openssl flock; do
    command -v "$c" >/dev/null || missing+=("$c")
  done
  ((${#missing[@]} == 0)) && return 0
  lab_log "missing ${missing[*]}; scripts/deps.sh installs them"
  return 1
}

lab_host_state() {
  ip -4 route show table all
  ip -6 route show table all
  sha256sum /etc/resolv.conf 2>/dev/null
}

lab_in_client() { ip netns exec "$LAB_CLIENT_NS" "$@"; }
lab_in_server() { ip netns exec "$LAB_SERVER_NS" "$@"; }

# Stops the processes of one namespace: politely, then by force.
lab_stop_namespace() {
  local ns=$1 pids i
  ip netns list | grep -qw "$ns" || return 0
  pids=$(ip netns pids "$ns")
  [[ -z "$pids" ]] || kill -TERM $pids 2>/dev/null || true
  for i in $(seq 50); do
    pids=$(ip netns pids "$ns")
    [[ -z "$pids" ]] && break
    sleep 0.1
  done
  [[ -z "$pids" ]] || kill -KILL $pids 2>/dev/null || true
  for i in $(seq 50); do
    [[ -z "$(ip netns pids "$ns")" ]] && break
    sleep 0.1
  done
  ip netns delete "$ns" 2>/dev/null || true
}

# Removes what a lab left, this run's or an interrupted earlier one's.
lab_clear() {
  lab_stop_namespace "$LAB_CLIENT_NS"
  lab_stop_namespace "$LAB_SERVER_NS"
  ip route del unreachable "$LAB_VETH_NET" 2>/dev/null || true
  ip route del unreachable "$LAB_POOL_NET" 2>/dev/null || true
  rm -rf "/etc/netns/$LAB_CLIENT_NS"
  rmdir /etc/netns 2>/dev/null || true
}

lab_down() {
  lab_clear
  [[ -n "$LAB_DIR" ]] && rm -rf "$LAB_DIR"
  LAB_DIR=
  if [[ -n "$LAB_HOST_BEFORE" && "$(lab_host_state)" != "$LAB_HOST_BEFORE" ]]; then
    lab_log "the host's routes or resolver configuration changed"
    diff <(echo "$LAB_HOST_BEFORE") <(lab_host_state) >&2 || true
    return 1
  fi
}

# The lab's names and addresses are fixed, so one lab stands at a time on this machine:
# a second test or benchmark waits for the first to finish.
lab_lock() {
  exec {LAB_LOCK_FD}> /run/lock/nuvro-vpn-lab.lock
  flock -w 300 "$LAB_LOCK_FD"
}

lab_up() {
  lab_lock
  lab_clear
  LAB_HOST_BEFORE=$(lab_host_state)
  LAB_DIR=$(mktemp -d /tmp/nuvro-vpn-lab.XXXXXX)
  chmod 0755 "$LAB_DIR"  # ocserv's workers run as nobody

  # Unreachable first, before any address or process exists.
  ip route add unreachable "$LAB_VETH_NET"
  ip route add unreachable "$LAB_POOL_NET"
  ip netns add "$LAB_SERVER_NS"
  ip netns add "$LAB_CLIENT_NS"
  ip -n "$LAB_CLIENT_NS" route add unreachable "$LAB_POOL_NET" metric 4000
  # ip netns exec puts this file over /etc/resolv.conf for everything in the client namespace.
  mkdir -p "/etc/netns/$LAB_CLIENT_NS"
  : > "/etc/netns/$LAB_CLIENT_NS/resolv.conf"

  ip -n "$LAB_SERVER_NS" link set lo up
  ip -n "$LAB_CLIENT_NS" link set lo up
  ip -n "$LAB_SERVER_NS" link add nvs0 type veth peer name nvc0 netns "$LAB_CLIENT_NS"
  ip -n "$LAB_SERVER_NS" addr add "$LAB_SERVER_ADDR/30" dev nvs0
  ip -n "$LAB_CLIENT_NS" addr add "$LAB_CLIENT_ADDR/30" dev nvc0
  ip -n "$LAB_SERVER_NS" link set nvs0 up
  ip -n "$LAB_CLIENT_NS" link set nvc0 up

  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=nuvro-vpn-lab -keyout "$LAB_DIR/key.pem" -out "$LAB_DIR/cert.pem" 2>/dev/null
  LAB_PIN=pin-sha256:$(openssl x509 -in "$LAB_DIR/cert.pem" -pubkey -noout |
    openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)
  printf '%s\n%s\n' "$LAB_PASSWORD$LAB_OTP" "$LAB_PASSWORD$LAB_OTP" |
    ocpasswd -c "$LAB_DIR/ocpasswd" "$LAB_USER"
  cat > "$LAB_DIR/ocserv.conf" <<CONF
auth = "plain[passwd=$LAB_DIR/ocpasswd]"
listen-host = $LAB_SERVER_ADDR
tcp-port = $LAB_PORT
run-as-user = nobody
run-as-group = nogroup
socket-file = $LAB_DIR/ocserv.sock
isolate-workers = false
server-cert = $LAB_DIR/cert.pem
server-key = $LAB_DIR/key.pem
max-clients = 8
max-same-clients = 8
rate-limit-ms = 0
max-ban-score = 0
keepalive = 32400
dpd = 90
mobile-dpd = 1800
try-mtu-discovery = false
tls-priorities = "NORMAL:%SERVER_PRECEDENCE"
auth-timeout = 240
min-reauth-time = 0
cookie-timeout = 300
deny-roaming = false
rekey-time = 172800
rekey-method = ssl
use-occtl = false
pid-file = $LAB_DIR/ocserv.pid
log-level = 1
device = vpns
predictable-ips = true
ipv4-network = ${LAB_POOL_NET%/*}
ipv4-netmask = 255.255.255.0
route = ${LAB_POOL_NET%/*}/255.255.255.0
ping-leases = false
cisco-client-compat = true
CONF
  lab_in_server ocserv -f -c "$LAB_DIR/ocserv.conf" > "$LAB_DIR/ocserv.log" 2>&1 &
  local i
  for i in $(seq 100); do
    lab_in_server ss -Hltn "sport = :$LAB_PORT" | grep -q . && return 0
    sleep 0.05
  done
  lab_log "ocserv did not start:"
  cat "$LAB_DIR/ocserv.log" >&2
  return 1
}

# True once the client namespace has no tunnel interface.
lab_tunnel_gone() { ! lab_in_client ip link show utun77 >/dev/null 2>&1; }
