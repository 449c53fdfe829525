#!/usr/bin/env bash
# Receive benchmark: starts Dovecot on 127.0.0.1 with a mailbox of mixed
# Japanese messages (the real test mails in tests/data, repeated with distinct
# Message-IDs), runs bench_receive (our receive into a fresh database next to
# mpop into a Maildir) and prints the ratio of the two times.
#
#   bench/receive.sh [build-folder] [number-of-mails] [benchmark options...]
#
# ORVX_BENCH_WRAP names a program to run the benchmark under (a profiler).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
count=${2:-2000}
shift $(( $# < 2 ? $# : 2 ))
testdata=${ORVX_TESTDATA_DIR:-$here/../tests/data}
[ -d "$testdata/mails" ] || { echo "no test mails in $testdata" >&2; exit 1; }
[ -x "$build/bench_receive" ] || { echo "build bench_receive first" >&2; exit 1; }
command -v mpop >/dev/null || { echo "mpop is missing (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/orvx-bench-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Dovecot does not serve mail as root: run it as an unprivileged user then.
if [ "$(id -u)" -eq 0 ]; then
  runas=orvxpop
  id "$runas" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$runas"
else
  runas=$(id -un)
fi
uid=$(id -u "$runas"); gid=$(id -g "$runas"); group=$(id -gn "$runas")

maildir=$work/home/bench/Maildir
mkdir -p "$maildir"/{new,cur,tmp} "$work/run" "$work/state"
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
if [ "$(id -u)" -eq 0 ]; then chown -R "$uid:$gid" "$work"; fi
/usr/sbin/dovecot -F -c "$work/dovecot.conf" 2>"$work/stderr.log" &
pid=$!
for _ in $(seq 1 150); do
  if /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then break; fi
  sleep 0.1
done

ORVX_BENCH_POP_PORT=$port ORVX_BENCH_POP_USER=bench ORVX_BENCH_POP_PASS=secret \
ORVX_BENCH_MAILS=$count ${ORVX_BENCH_WRAP:-} "$build/bench_receive" \
  --benchmark_out="$work/result.json" --benchmark_out_format=json "$@"

/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, mpop = runs.get("BM_ReceiveIntoDatabase"), runs.get("BM_MpopIntoMaildir")
if ours and mpop and not ours.get("error_occurred") and not mpop.get("error_occurred"):
    print("receive %.0f ms, mpop %.0f ms, ratio %.2f" % (ours["real_time"], mpop["real_time"],
                                                          ours["real_time"] / mpop["real_time"]))
PY
