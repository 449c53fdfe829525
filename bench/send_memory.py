#!/usr/bin/python3
"""The whole merge send of a workbook through the runner (Orvx4C /st), two
builds of the program side by side, its peak memory and the send folder's
largest size. run_send_memory_bench.sh runs it; its steps can be run alone:

    send_memory.py book FILE SHAPE        writes the order list of SHAPE
    send_memory.py sink PORT [keep]       an SMTP server on 127.0.0.1:PORT
                                          that takes every mail and keeps
                                          only their number (it answers a
                                          line "count" on stdin with it);
                                          with keep also the mails, whose
                                          recipients and subjects a line
                                          "mails" asks for
    send_memory.py install DIR BUILD PORT BOOK
                                          an installation made by BUILD's
                                          orvx-setup in DIR (program folder
                                          DIR/prog), sending to PORT, with a
                                          template "bench" over BOOK
    send_memory.py check FILE ROWS        every one of the ROWS orders of
                                          FILE carries the sent mark
    send_memory.py run OURS REF [--shapes LIST] [--rounds N] ...
                                          the comparison

SHAPE is ROWSxPER (ROWS orders, PER rows to each address: 10000x10), ROWSx1
one row per customer, or "book50k", the 50,000 orders of
bench_merge_build_book (about one customer in four with two orders). Every
book has the columns 注文番号 氏名 メール 金額 注文日 状態 商品 送信済; the
template mails every order (no extraction condition) and writes 済 into
column 8 (送信済) after the last mail, one mail per row (TO_DISTINCT 0).

A sample is one run of `Orvx4C /st bench` from a fresh unmarked book and an
empty send folder, pinned to the CPUs of ORVX_BENCH_CPUS (default 0,1) like
the SMTP server. The peak resident memory is the runner's own, reported by
/usr/bin/time that starts it (a process forked from Python would count
Python's resident set in its peak). The send folder's total bytes are
sampled every 20 ms, or as fast as the folder can be listed (about 40 ms
with 50,000 mails waiting), while the runner runs. After each sample the
server must have taken one mail per order and the book (read back with
openpyxl) must carry every mark, or the run stops: a side that fails is
never measured. One warm-up round of each side, then the rounds alternate
the sides with the order flipped each round, and for each shape the lines

    send-SHAPE-peak ours ref ratio   ours=min..max ref=min..max   (MB)
    send-SHAPE-folder ours ref ratio ours=min..max ref=min..max   (MB)
    send-SHAPE ours ref ratio        ours=min..max ref=min..max   (ms)
    send-SHAPE-cpu ours ref ratio    ours=min..max ref=min..max   (ms, user and system)

with medians over the rounds (ratio ours/ref: below 1 is smaller or faster).
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alternate import parse_cpus  # noqa: E402  the CPU list as every benchmark reads it

HERE = os.path.dirname(os.path.abspath(__file__))
TITLES = ["注文番号", "氏名", "メール", "金額", "注文日", "状態", "商品", "送信済"]
MARK_COLUMN = 8
MARK = "済"


def shape_rows(shape):
    """(rows, customer of row r) for a shape name."""
    if shape == "book50k":
        # As bench_merge_build_book: rows r and r + 1 share a customer when
        # r is a multiple of 4.
        return 50000, lambda r: r - (1 if r % 4 == 1 and r > 1 else 0)
    rows, _, per = shape.partition("x")
    rows, per = int(rows), int(per or 1)
    return rows, lambda r: (r - 1) // per + 1


def write_book(path, shape):
    import openpyxl
    rows, customer = shape_rows(shape)
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("注文")
    sheet.append(TITLES)
    for r in range(1, rows + 1):
        c = customer(r)
        sheet.append(["ORD%d" % (100000 + r), "山田 太郎%d" % c, "customer%d@example.jp" % c,
                      1000 + r % 5000, "2024/03/05", "新規", "ｶﾀｶﾅ商品, 大", None])
    book.save(path)


def book_rows(path, sheet):
    """The rows of `sheet` in the book at `path` under its title row, each a
    tuple of its values (a formula as its text), empty rows left out."""
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    try:
        return [values for values in book[sheet].iter_rows(min_row=2, values_only=True)
                if values and any(v is not None for v in values)]
    finally:
        book.close()


def mark_of(values, template):
    m = template.mark_column - 1
    return values[m] if len(values) > m else None


def check_book(path, rows, template=None):
    """Rows of `path` lacking the mark (a message), or "" when all carry it."""
    template = template or BENCH
    seen = unmarked = 0
    first = None
    for values in book_rows(path, template.sheet):
        seen += 1
        if mark_of(values, template) != template.mark:
            unmarked += 1
            first = first or seen + 1
    if seen != rows:
        return "%s: %d orders read back, %d expected" % (path, seen, rows)
    if unmarked:
        return "%s: %d of %d rows without the mark (first: row %d)" % (path, unmarked, rows, first)
    return ""


def sink(port, keep=False):
    """Takes every mail, keeps their number; prints READY, then answers each
    line "count" on stdin. With `keep` it also keeps each mail as it came
    (read only when asked, so that taking a mail costs no more) and answers
    a line "mails" with the recipient and subject of each mail taken since
    the last "mails", as one line of JSON."""
    import email
    import email.policy
    import json
    from aiosmtpd.controller import Controller

    count = [0]
    kept = []

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            if keep:
                kept.append((envelope.rcpt_tos[0], envelope.content))
            return "250 OK"

    controller = Controller(Handler(), hostname="127.0.0.1", port=port, decode_data=False)
    controller.start()
    print("READY", flush=True)
    for line in sys.stdin:
        if line.strip() == "count":
            print(count[0], flush=True)
        elif line.strip() == "mails":
            taken = kept[:]
            del kept[:len(taken)]
            print(json.dumps([[to, str(email.message_from_bytes(data, policy=email.policy.default)
                                       .get("subject", ""))] for to, data in taken],
                             ensure_ascii=False), flush=True)
    controller.stop()


class Sink:
    """The SMTP server of `sink` in a process of its own, pinned to `cpus`."""

    def __init__(self, port, cpus, keep=False):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "sink", str(port)] + (["keep"] if keep else []),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        if self.proc.stdout.readline().strip() != "READY":
            self.close()
            sys.exit("the SMTP server did not start")

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline()

    def count(self):
        return int(self.ask("count"))

    def mails(self):
        """[(recipient, subject)] of the mails taken since the last call."""
        import json
        return [tuple(m) for m in json.loads(self.ask("mails"))]

    def close(self):
        self.proc.stdin.close()
        self.proc.terminate()
        self.proc.wait()


def home_env(folder):
    env = dict(os.environ)
    env["ORVX_HOME"] = os.path.join(folder, "prog")
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    env["XDG_RUNTIME_DIR"] = os.path.join(folder, "run")
    return env


class Template:
    """A send template of the installation: its name, the sheet it reads, the
    column (from 1) of the address and of the sent mark, the mark, the
    subject and the body. It mails every row, or with `unmarked` the rows
    whose mark column is empty."""

    def __init__(self, name, sheet, to_column, mark_column, mark, subject, body, unmarked=False):
        self.unmarked = unmarked
        self.name = name
        self.sheet = sheet
        self.to_column = to_column
        self.mark_column = mark_column
        self.mark = mark
        self.subject = subject
        self.body = body


# The template of the whole send: every order of the sheet 注文 mailed to its
# メール, 済 written into 送信済.
BENCH = Template("bench", "注文", 3, MARK_COLUMN, MARK, "【ご注文確認】<@注文番号@> <@氏名@>様",
                 "<@氏名@>様\r\n\r\nこの度はご注文ありがとうございます。\r\n"
                 "ご注文番号：<@注文番号@>\r\n金額：<@金額|#,##0@>円\r\n----\r\nショップ\r\n")


def install(folder, build, port, book, template=BENCH):
    """Installation of `build` in `folder`: the set-up program, the main
    account sending to 127.0.0.1:port without AUTH, `template` over `book`
    that mails one mail per row (TO_DISTINCT 0) and writes its mark after
    the last mail."""
    env = home_env(folder)
    for sub in ("prog", "config", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    subprocess.run([os.path.join(build, "orvx-setup")], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    prog = env["ORVX_HOME"]
    with open(os.path.join(prog, "smtp_port.txt"), "w") as f:
        f.write("_main##%d\r\n" % port)
    db = sqlite3.connect(os.path.join(prog, "Orvelle4.db"))
    db.execute("UPDATE ACCOUNT SET ENABLED = 1, MODE = 0, SENDMAIL_ID = 'shop@example.jp', "
               "SIMEI = 'ショップ', SMTP_SERVER = '127.0.0.1', POP3_SERVER = '127.0.0.1', "
               "LOGIN_NAME = 'shop', SMTP_AUTH = 0, POP_BEFORE_SMTP = 0 "
               "WHERE ACCOUNT_ID = '_main'")
    db.execute(
        "INSERT INTO SENDTMPL (TEMPLATE_ID, ENABLED, NOTSENT, ACCOUNT_ID, DB_OR_CSV, SEND_DATA, "
        "SEND_TABLE, CSV_TOUT, EXCEL_AUTO, START_ROW, END_ROW, TO_ITEM, TO_DISTINCT, "
        "EXTR_TYPE, EXTR_TYPE2, EXTR_TYPE3, SENT_FLD, SENT_TYPE, SENT_VALUE, SUBJECT, BODY, "
        "HTML_MAIL, BCC_OPTION) "
        "VALUES (?, 1, 0, '_main', 3, ?, ?, 1, 1, 0, 0, ?, 0, 0, 0, 0, ?, 1, ?, "
        "?, ?, 0, 0)",
        (template.name, book, template.sheet, str(template.to_column), str(template.mark_column),
         template.mark, template.subject, template.body))
    if template.unmarked:
        db.execute("UPDATE SENDTMPL SET EXTR_TYPE = 1, EXTR_ITEM = ?, EXTR_OPE = '=', "
                   "EXTR_DATA = '' WHERE TEMPLATE_ID = ?",
                   (str(template.mark_column), template.name))
    db.commit()
    db.close()
    return os.path.join(prog, "sendbox")


class FolderSize:
    """The total bytes of the files in a folder, read again and again. A mail
    (sr_*.ovb) is written once in one piece and never rewritten, so its size,
    once not 0, is kept by name while the name is listed: with 50,000 mails
    waiting, one reading stays near 10 ms. Every other file is looked at
    each time."""

    def __init__(self, folder):
        self.folder = folder
        self.mails = {}  # name -> size
        self.mail_bytes = 0

    def read(self):
        try:
            names = set(os.listdir(self.folder))
        except FileNotFoundError:
            return 0
        for gone in self.mails.keys() - names:
            self.mail_bytes -= self.mails.pop(gone)
        total = 0
        for name in names - self.mails.keys():
            try:
                size = os.lstat(os.path.join(self.folder, name)).st_size
            except FileNotFoundError:
                continue
            if size and name.startswith("sr_") and name.endswith(".ovb"):
                self.mails[name] = size
                self.mail_bytes += size
            else:
                total += size
        return total + self.mail_bytes


def pinned(cpus):
    """The preexec_fn that pins a process started by subprocess to `cpus`."""
    return (lambda: os.sched_setaffinity(0, cpus)) if cpus else None


class Side:
    """One build's installation in work/NAME, its template over its copy of
    the book `pristine`."""

    def __init__(self, name, build, work, port, pristine, template=None):
        self.name = name
        self.build = build
        self.template = template or BENCH
        self.folder = os.path.join(work, name)
        self.book = os.path.join(self.folder, "orders.xlsx")
        os.makedirs(self.folder)
        shutil.copyfile(pristine, self.book)
        self.sendbox = install(self.folder, build, port, self.book, self.template)
        self.env = home_env(self.folder)

    def prepare(self, pristine):
        shutil.copyfile(pristine, self.book)
        shutil.rmtree(self.sendbox)
        os.makedirs(self.sendbox)
        for f in os.listdir(self.folder):
            if f.startswith(".~lock") or f.startswith("~$"):
                os.remove(os.path.join(self.folder, f))

    def sample(self, cpus, interval, codes=(0,)):
        """[wall s, cpu s, peak MB, largest send folder MB, exit status] of
        one run of the template; an exit status not in `codes` stops the
        benchmark."""
        err = open(os.path.join(self.folder, "stderr.txt"), "wb")
        peak = os.path.join(self.folder, "peak.txt")
        start = time.perf_counter()
        # A process forked from this one starts with this one's resident set
        # as its peak; /usr/bin/time starts the runner from its own small
        # image and reports the runner's peak alone.
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak,
                                 os.path.join(self.build, "Orvx4C"), "/st", self.template.name],
                                env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=pinned(cpus))
        largest = 0
        folder = FolderSize(self.sendbox)
        while True:
            largest = max(largest, folder.read())
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(interval)
        wall = time.perf_counter() - start
        err.close()
        code = os.waitstatus_to_exitcode(status)
        if code not in codes:
            with open(err.name, "rb") as f:
                sys.stderr.write(f.read().decode("utf-8", "replace")[-2000:])
            sys.exit("%s: Orvx4C /st %s failed (%d)" % (self.name, self.template.name, code))
        with open(peak) as f:
            peak_kb = int(f.read().split()[-1])
        return [wall, usage.ru_utime + usage.ru_stime, peak_kb / 1024.0, largest / 1048576.0, code]


def alternated(order, warmup, rounds, one):
    """one(side, keep) for each side of `order`: `warmup` rounds not kept,
    then `rounds` rounds kept, the order of the sides flipped each round."""
    for _ in range(warmup):
        for side in order:
            one(side, False)
    for r in range(rounds):
        for side in (order if r % 2 == 0 else order[::-1]):
            one(side, True)


def run(args):
    cpus = parse_cpus(args.cpus) & os.sched_getaffinity(0) if args.cpus else None
    work = tempfile.mkdtemp(prefix="send_memory_", dir=args.tmp)
    server = None
    try:
        port = args.port
        server = Sink(port, cpus)
        mails = server.count
        for shape in args.shapes:
            rows, _ = shape_rows(shape)
            pristine = os.path.join(work, "book-%s.xlsx" % shape)
            write_book(pristine, shape)
            sides = {"ours": Side("ours", args.ours, work, port, pristine)}
            if args.ref:
                sides["ref"] = Side("ref", args.ref, work, port, pristine)
            skip = set(s for s in args.skip.get(shape, []) if s in sides)
            order = [s for s in ("ours", "ref") if s in sides and s not in skip]
            samples = {s: [] for s in order}

            def one(side, keep):
                sides[side].prepare(pristine)
                before = mails()
                figures = sides[side].sample(cpus, args.interval)
                sent = mails() - before
                if sent != rows:
                    sys.exit("%s %s: %d mails sent, %d expected" % (shape, side, sent, rows))
                problem = check_book(sides[side].book, rows)
                if problem:
                    sys.exit("%s %s: %s" % (shape, side, problem))
                if keep:
                    samples[side].append(figures)
                print("  %s %s: peak %.1f MB, folder %.1f MB, %.1f s" %
                      (shape, side, figures[2], figures[3], figures[0]), file=sys.stderr, flush=True)

            alternated(order, args.warmup, args.rounds, one)
            for label, index, scale in (("-peak", 2, 1.0), ("-folder", 3, 1.0), ("", 0, 1000.0),
                                        ("-cpu", 1, 1000.0)):
                print_line("send-" + shape + label, samples, index, scale, skip)
            sys.stdout.flush()
            for side in sides.values():
                shutil.rmtree(side.folder)
            os.remove(pristine)
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def print_line(label, samples, index, scale, skip):
    def median(side):
        v = [s[index] * scale for s in samples[side]]
        return statistics.median(v), "%s=%.1f..%.1f" % (side, min(v), max(v))

    if "ours" not in samples:
        print("%s - - -   ours=skipped" % label)
        return
    mo, ro = median("ours")
    if "ref" not in samples:
        print("%s %.1f - -   %s%s" % (label, mo, ro, " ref=skipped" if "ref" in skip else ""))
        return
    mr, rr = median("ref")
    print("%s %.1f %.1f %.2f   %s %s" % (label, mo, mr, mo / mr, ro, rr))


def arguments(prog, refs="?"):
    """The options every comparison of two builds through the runner takes;
    with `refs` "*" any number of reference builds, a list."""
    p = argparse.ArgumentParser(prog=prog)
    p.add_argument("ours")
    p.add_argument("ref", nargs=refs, default="" if refs == "?" else [])
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--cpus", default=os.environ.get("ORVX_BENCH_CPUS", "0,1"))
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--interval", type=float, default=0.02)
    p.add_argument("--tmp", default=None, help="the folder for the books and installations")
    return p


def parse_arguments(parser, argv):
    """The options parsed, with a free port of 127.0.0.1 for the SMTP server
    unless one is given; stops where a build lacks the runner or the set-up
    program."""
    a = parser.parse_args(argv)
    for build in [a.ours] + (a.ref if isinstance(a.ref, list) else [a.ref]):
        for program in ("Orvx4C", "orvx-setup") if build else ():
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit("no %s" % os.path.join(build, program))
    if a.port == 0:
        import socket
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            a.port = s.getsockname()[1]
    return a


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "book" and len(sys.argv) == 4:
        write_book(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 2 and sys.argv[1] == "sink" and len(sys.argv) in (3, 4):
        if len(sys.argv) == 4 and sys.argv[3] != "keep":
            sys.exit(__doc__)
        sink(int(sys.argv[2]), keep=len(sys.argv) == 4)
    elif len(sys.argv) >= 2 and sys.argv[1] == "install" and len(sys.argv) == 6:
        print(install(sys.argv[2], sys.argv[3], int(sys.argv[4]), os.path.abspath(sys.argv[5])))
    elif len(sys.argv) >= 2 and sys.argv[1] == "check" and len(sys.argv) == 4:
        problem = check_book(sys.argv[2], int(sys.argv[3]))
        if problem:
            sys.exit(problem)
    elif len(sys.argv) >= 2 and sys.argv[1] == "run":
        p = arguments("send_memory.py run")
        p.add_argument("--shapes",
                       default="10000x1,10000x3,10000x10,10000x100,3000x3000,60000x60000,book50k")
        p.add_argument("--skip", action="append", default=[],
                       help="SHAPE:SIDE, a side not run on a shape (ours or ref)")
        a = parse_arguments(p, sys.argv[2:])
        a.shapes = [s for s in a.shapes.replace(",", " ").split() if s]
        skip = {}
        for item in a.skip:
            shape, _, side = item.partition(":")
            skip.setdefault(shape, []).append(side)
        a.skip = skip
        run(a)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
