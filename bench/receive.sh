#!/usr/bin/env bash
# Receive benchmark: our receive into a fresh database against mpop into a
# fresh Maildir, fetching the same mailbox from a local Dovecot (the shared
# test mails, repeated with distinct Message-IDs). For each storage and each
# mailbox size: one warm-up session of each, then several rounds with the two
# alternated; the server's mailbox and both clients' output lie on the same
# storage, and every process runs on the same CPUs. Prints
#   receive-<mails>-<storage> <ours ms> <mpop ms> <ratio>      (medians)
#   per-mail-<mails>-<storage> <ours µs/mail> <ours µs/mail at the first size> <ratio>
#
#   bench/receive.sh [build-folder]
#
# Environment: ORVX_BENCH_COUNTS (mailbox sizes, default "2000"; the first is
# the base of the per-mail lines), ORVX_BENCH_ROUNDS (default 5),
# ORVX_BENCH_STORAGE ("tmpfs disk"), ORVX_BENCH_CPUS (default "0,1"),
# ORVX_BENCH_WRAP (a program to run our side under, e.g. a profiler).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
counts=${ORVX_BENCH_COUNTS:-2000}
rounds=${ORVX_BENCH_ROUNDS:-5}
storages=${ORVX_BENCH_STORAGE:-tmpfs disk}
cpus=${ORVX_BENCH_CPUS:-0,1}
testdata=${ORVX_TESTDATA_DIR:-$here/../tests/data}
[ -d "$testdata/mails" ] || { echo "no test mails in $testdata" >&2; exit 1; }
[ -x "$build/bench_receive" ] || { echo "build bench_receive first" >&2; exit 1; }
command -v mpop >/dev/null || { echo "mpop is missing (scripts/install-deps.sh)" >&2; exit 1; }
pin="taskset -c $cpus"
command -v taskset >/dev/null || pin=""

# Dovecot does not serve mail as root: run it as an unprivileged user then.
if [ "$(id -u)" -eq 0 ]; then
  runas=orvxpop
  id "$runas" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$runas"
else
  runas=$(id -un)
fi
uid=$(id -u "$runas"); gid=$(id -g "$runas"); group=$(id -gn "$runas")

work=""
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  pid=""
  if [ -n "$work" ]; then rm -rf "$work"; fi
  work=""
}
trap cleanup EXIT

# Starts Dovecot on a mailbox of $1 mails under the folder $2.
serve() {
  local count=$1 base=$2
  work=$(mktemp -d "$base/orvx-bench-XXXXXX")
  local maildir=$work/home/bench/Maildir
  mkdir -p "$maildir"/{new,cur,tmp} "$work/run" "$work/state" "$work/out"
  /usr/bin/python3 - "$testdata/mails" "$maildir/new" "$count" <<'PY'
import os, re, sys
src, dst, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
mails = []
for name in sorted(os.listdir(src)):
    if not name.endswith(".eml"):
        continue
    data = open(os.path.join(src, name), "rb").read()
    if data.startswith(b"From "):
        data = data[data.index(b"\n") + 1:]
    head, sep, body = data.partition(b"\n\n") if b"\r\n\r\n" not in data else data.partition(b"\r\n\r\n")
    head = re.sub(rb"(?im)^message-id:.*(\r?\n[ \t].*)*\r?\n", b"", head + b"\n")
    mails.append((head, sep, body))
for i in range(count):
    head, sep, body = mails[i % len(mails)]
    msg = b"Message-ID: <bench-%d@orvx.invalid>\n" % i + head.rstrip(b"\r\n") + b"\n" + sep + body
    open(os.path.join(dst, "%d.M%dP1.bench" % (1700000000 + i, i)), "wb").write(msg)
PY
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  echo "bench:{PLAIN}secret:$uid:$gid::$work/home/bench" > "$work/passwd"
  cat > "$work/dovecot.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $work/run
state_dir = $work/state
log_path = $work/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = $runas
default_internal_group = $group
default_login_user = $runas
first_valid_uid = $uid
last_valid_uid = 0
first_valid_gid = 0
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = passwd-file
  args = scheme=PLAIN $work/passwd
}
userdb {
  driver = passwd-file
  args = $work/passwd
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    port = 0
  }
  chroot =
}
service anvil {
  chroot =
}
CONF
  if [ "$(id -u)" -eq 0 ]; then chown -R "$uid:$gid" "$work"; chown "$(id -u):$(id -g)" "$work/out"; fi
  $pin /usr/sbin/dovecot -F -c "$work/dovecot.conf" 2>"$work/stderr.log" &
  pid=$!
  for _ in $(seq 1 150); do
    if /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then break; fi
    sleep 0.1
  done
}

# One session of one side ("Receive" or "Mpop"); prints its time in ms.
one() {
  local side=$1 count=$2 wrap=""
  [ "$side" = Receive ] && wrap=${ORVX_BENCH_WRAP:-}
  TMPDIR=$work/out ORVX_BENCH_POP_PORT=$port ORVX_BENCH_POP_USER=bench ORVX_BENCH_POP_PASS=secret \
  ORVX_BENCH_MAILS=$count $pin $wrap "$build/bench_receive" --benchmark_filter="BM_$side" \
    --benchmark_out="$work/one.json" --benchmark_out_format=json >/dev/null 2>&1
  /usr/bin/python3 - "$work/one.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("benchmark failed: " + b.get("error_message", ""))
print("%.1f" % b["real_time"])
PY
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

for storage in $storages; do
  case $storage in
    tmpfs) base=/dev/shm ;;
    disk) base=/var/tmp ;;
    *) echo "unknown storage $storage" >&2; exit 1 ;;
  esac
  first=""
  for count in $counts; do
    serve "$count" "$base"
    one Mpop "$count" >/dev/null      # warm-up of both sides
    one Receive "$count" >/dev/null
    ours=(); ref=()
    for r in $(seq 1 "$rounds"); do
      if [ $((r % 2)) -eq 1 ]; then
        ref+=("$(one Mpop "$count")"); ours+=("$(one Receive "$count")")
      else
        ours+=("$(one Receive "$count")"); ref+=("$(one Mpop "$count")")
      fi
    done
    cleanup
    o=$(median "${ours[@]}"); m=$(median "${ref[@]}")
    awk -v n="receive-$count-$storage" -v o="$o" -v m="$m" 'BEGIN {printf "%s %.0f %.0f %.2f\n", n, o, m, o / m}'
    per=$(awk -v o="$o" -v c="$count" 'BEGIN {printf "%.1f", o * 1000 / c}')
    [ -n "$first" ] || first=$per
    awk -v n="per-mail-$count-$storage" -v p="$per" -v f="$first" 'BEGIN {printf "%s %.1f %.1f %.2f\n", n, p, f, p / f}'
  done
done
