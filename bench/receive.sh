#!/usr/bin/env bash
# Receive benchmark: our runner receiving into a fresh database against mpop
# fetching into a fresh Maildir, the same mailbox from a local Dovecot (the
# shared test mails, repeated with distinct Message-IDs). Both sides are timed
# as whole programs (our start-up and database open count, as mpop's process
# start does), through bench/alternate.py: the same CPUs for both sides and
# the server, one warm-up round, then alternated rounds with the order flipped
# each round; medians with their ranges, CPU time beside wall time. The
# server's mailbox and both clients' output lie on the same storage, and both
# leave the mails on the server, so every session fetches the whole mailbox.
# Prints, per storage and mailbox size,
#   receive-<mails>-<storage>[-cpu] <ours ms> <mpop ms> <ours/mpop>  ranges
# and, from the first and last size, the cost of one more mail with the
# session's fixed cost set apart (the difference of the two sizes):
#   per-mail-<storage>[-cpu] <ours us> <mpop us> <ours/mpop>
#   fixed-<storage>[-cpu] <ours ms> <mpop ms> <ours/mpop>
# Storages: tmpfs (/dev/shm); disk (/var/tmp), where the two compare flush
# policies as much as work (mpop syncs every mail file, we sync once per
# batch); and disk-nosync, the same disk with syncing disabled on both sides
# by libeatmydata, which shows the work alone.
#
#   bench/receive.sh [build-folder]
#
# Environment: ORVX_BENCH_COUNTS (mailbox sizes, default "2000 20000"),
# ORVX_BENCH_ROUNDS (default 5), ORVX_BENCH_STORAGE (default
# "tmpfs disk disk-nosync"), ORVX_BENCH_CPUS (default "0,1"),
# ORVX_BENCH_WRAP (a program to run our side under, e.g. a profiler).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
counts=${ORVX_BENCH_COUNTS:-2000 20000}
rounds=${ORVX_BENCH_ROUNDS:-5}
storages=${ORVX_BENCH_STORAGE:-tmpfs disk disk-nosync}
cpus=${ORVX_BENCH_CPUS:-0,1}
testdata=${ORVX_TESTDATA_DIR:-$here/../tests/data}
[ -d "$testdata/mails" ] || { echo "no test mails in $testdata" >&2; exit 1; }
for b in bench_receive orvx-setup; do
  [ -x "$build/$b" ] || { echo "build $b first (scripts/build.sh)" >&2; exit 1; }
done
command -v mpop >/dev/null || { echo "mpop is missing (scripts/install-deps.sh)" >&2; exit 1; }
if ! command -v eatmydata >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get install -y -qq eatmydata >/dev/null || { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq eatmydata >/dev/null; }
fi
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

# Our installation in $work/ours (program folder, per-user config with the
# password key, runtime folder) and mpop's Maildir in $work/ref; the database
# as set up is kept aside and put back before every session.
install() {
  local o=$work/ours
  mkdir -p "$o/config" "$o/runtime" "$work/ref"
  chmod 700 "$o/runtime"
  ORVX_HOME=$o/home XDG_CONFIG_HOME=$o/config "$build/orvx-setup" >/dev/null
  ORVX_HOME=$o/home XDG_CONFIG_HOME=$o/config "$build/bench_receive" account "$o/home/Orvelle4.db" bench secret
  cp "$o/home/Orvelle4.db" "$work/pristine.db"
  cat >"$work/prepare.sh" <<PREP
cp "$work/pristine.db" "$o/home/Orvelle4.db"
rm -rf "$o/home/attach" "$work/ref"
mkdir -p "$o/home/attach" "$work/ref/md/new" "$work/ref/md/cur" "$work/ref/md/tmp"
PREP
  ours_cmd="env ORVX_HOME=$o/home XDG_CONFIG_HOME=$o/config XDG_RUNTIME_DIR=$o/runtime ${ORVX_BENCH_WRAP:-} $build/bench_receive runner $port /r"
  ref_cmd="mpop --host=127.0.0.1 --port=$port --auth=user --tls=off --user=bench --passwordeval='echo secret' --keep=on --only-new=off --received-header=off --uidls-file=$work/ref/uidls --delivery=maildir,$work/ref/md -q"
}

# Both sides once, checking that each fetched the whole mailbox of $1 mails.
check() {
  local count=$1 n
  sh "$work/prepare.sh"; sh -c "$ours_cmd" || { echo "our receive failed" >&2; exit 1; }
  n=$(sqlite3 "$work/ours/home/Orvelle4.db" 'SELECT COUNT(*) FROM MAILDATA')
  [ "$n" -eq "$count" ] || { echo "ours stored $n of $count mails" >&2; exit 1; }
  sh "$work/prepare.sh"; sh -c "$ref_cmd" || { echo "mpop failed" >&2; exit 1; }
  n=$(ls "$work/ref/md/new" | wc -l)
  [ "$n" -eq "$count" ] || { echo "mpop stored $n of $count mails" >&2; exit 1; }
}

for storage in $storages; do
  nosync=""
  case $storage in
    tmpfs) base=/dev/shm ;;
    disk) base=/var/tmp ;;
    disk-nosync) base=/var/tmp; nosync="eatmydata " ;;
    *) echo "unknown storage $storage" >&2; exit 1 ;;
  esac
  results=$(mktemp -d)
  for count in $counts; do
    serve "$count" "$base"
    install
    check "$count"
    /usr/bin/python3 "$here/alternate.py" "receive-$count-$storage" --cpus "$cpus" --rounds "$rounds" \
      --prepare "sh $work/prepare.sh" --ours "$nosync$ours_cmd" --ref "$nosync$ref_cmd" \
      --json "$results/$count.json"
    cleanup
  done
  # The cost of one more mail, and the fixed cost of a session, from the
  # first and the last size.
  /usr/bin/python3 - "$results" "$storage" $counts <<'PY'
import json, statistics, sys
folder, storage, counts = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3:]]
if len(counts) < 2:
    sys.exit(0)
first, last = counts[0], counts[-1]
runs = {c: json.load(open("%s/%d.json" % (folder, c))) for c in (first, last)}
for what, index in (("", 0), ("-cpu", 1)):
    per, fixed = {}, {}
    for side in ("ours", "ref"):
        a = statistics.median(s[index] for s in runs[first][side])
        b = statistics.median(s[index] for s in runs[last][side])
        per[side] = (b - a) / (last - first)
        fixed[side] = a - first * per[side]
    print("per-mail-%s%s %.1f %.1f %.2f" % (storage, what, per["ours"] * 1e6, per["ref"] * 1e6,
                                            per["ours"] / per["ref"]))
    print("fixed-%s%s %.1f %.1f %.2f" % (storage, what, fixed["ours"] * 1e3, fixed["ref"] * 1e3,
                                         fixed["ours"] / fixed["ref"] if fixed["ref"] else float("nan")))
PY
  rm -rf "$results"
done
