#!/usr/bin/python3
"""Placing the marks that wait in the journal of a whole send, in a list
numbered by =ROW()-1, after an order was inserted at its top: two builds of
the program side by side, the time and the peak memory of the run that
places them, for several sizes of the list, so that their growth can be
read against the number of marks. run_place_marks_bench.sh runs it; the
installation, the SMTP server, the reading of the book and the sampling of
a run are those of send_memory.py.

    place_marks.py book FILE ROWS [--per N] [--inserted]
                                          writes the list of ROWS orders
                                          (with the new order on top)
    place_marks.py run OURS REF [--sizes LIST] [--per N] [--rounds N] ...
                                          the comparison

The list (sheet 注文) has the columns No. 氏名 メール 商品 数量 金額 状態 送信済.
No. is =ROW()-1 in every row, saved with its value as an office program
saves it (openpyxl writes the formula alone; each <f>ROW()-1</f> is then
given its <v>). There is no order number: PER orders (default 10) go to
each address, the customers taking turns down the list, each with the
items 商品1 ... 商品PER, so every item, amount and quantity repeats across
customers and the status 受付 is every row's; No. is the one column whose
values no two rows share. The template mails every
row whose 送信済 is empty, subject "<@商品@> <@氏名@>様 ご注文確認", and
writes 済 into 送信済.

For each size and build, once: the whole list is sent with the book held
by an office lock (".~lock.orders.xlsx#" beside it) from the first mail on
(the runner stopped at the fault point mail-marked@1 while the lock is
written), so every mark waits in the journal; the server must have taken
one mail per order and the book must carry no mark. Then the book is saved
with a new order of the first customer (商品PER+1) inserted at the top,
every row below renumbered, and the lock goes. The folder of the
installation, the book and the journal is kept as it stands then.

A sample puts that folder back and runs `Orvx4C /st place` under
/usr/bin/time, pinned to the CPUs of ORVX_BENCH_CPUS (default 0,1) like the
server: its wall time, CPU time and the peak resident memory of the
runner. After it the mails and the book are checked and what they show is
printed, not taken as a failure, so that a build whose placement goes
wrong is measured too: how many of the earlier orders were mailed again
(0 where every waiting mark found its row), how often the new order was
mailed (once, unless a mark went to it) and how many rows lack the mark.
A mail to an order the book does not hold, a book of another number of
rows or a runner killed by a signal stops the run. One warm-up round of each side, then the
rounds alternate the sides with the order flipped each round. For each size
N, medians over the rounds:

    place-N ours ref ratio        ours=min..max ref=min..max   (ms)
    place-N-cpu ...                                            (ms)
    place-N-peak ...                                           (MB)
    place-N-orders ours: again K, new M, unmarked U, exit E   ref: ...
                                  (each the values seen over the rounds)

and for each size after the first (the base, B):

    place-growth-N marks N/B time ours T(N)/T(B) ref ... peak ours P(N)/P(B) ref ...

Time that grows no faster than the marks has its time figure at or below
N/B.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alternate import parse_cpus  # noqa: E402
from send_memory import (Side, Sink, Template, alternated, arguments, book_rows,  # noqa: E402
                         mark_of, parse_arguments, pinned, print_line)

TITLES = ["No.", "氏名", "メール", "商品", "数量", "金額", "状態", "送信済"]
PLACE = Template("place", "注文", TITLES.index("メール") + 1, TITLES.index("送信済") + 1, "済",
                 "<@商品@> <@氏名@>様 ご注文確認",
                 "<@氏名@>様\r\n\r\nこの度はご注文ありがとうございます。\r\n"
                 "商品：<@商品@> ×<@数量@>\r\n金額：<@金額|#,##0@>円\r\n----\r\nショップ\r\n",
                 unmarked=True)
LOCK = ".~lock.orders.xlsx#"


def order_row(customer, item):
    return ["=ROW()-1", "山田 太郎%d" % customer, "customer%d@example.jp" % customer,
            "商品%d" % item, 1 + item % 3, 1000 + 100 * item, "受付", None]


def orders(rows, per, inserted):
    """The list's rows from the top, in the order they came: the customers
    (rows / per of them) take turns, each ordering another item each turn,
    items shifted by one from one customer to the next so that rows side
    by side share no item; with `inserted`, first a new order of customer 1
    with item per + 1."""
    customers = -(-rows // per)
    if inserted:
        yield order_row(1, per + 1)
    for r in range(rows):
        c, turn = r % customers, r // customers
        yield order_row(c + 1, (c + turn) % per + 1)


def key(mail, item):
    return "%s %s" % (mail, item)


def new_order_key(per):
    return key("customer1@example.jp", "商品%d" % (per + 1))


# A cell of =ROW()-1 as openpyxl writes it: without a value, or an empty one.
ROW_NUMBER = re.compile(r'<c r="([A-Z]+)([0-9]+)"([^>]*)>'
                        r'<f>ROW\(\)-1</f>(?:<v>[^<]*</v>|<v/>|<v></v>)?</c>')


def cache_row_numbers(path):
    """Each =ROW()-1 of the book at `path` given the value an office program
    keeps with it: its row's number less one."""
    def value(m):
        return '<c r="%s%s"%s><f>ROW()-1</f><v>%d</v></c>' % (
            m.group(1), m.group(2), m.group(3), int(m.group(2)) - 1)

    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i)) for i in z.infolist()]
    done = {}
    for info, data in parts:
        if info.filename.startswith("xl/worksheets/"):
            text, n = ROW_NUMBER.subn(value, data.decode("utf-8"))
            if n:
                done[info.filename] = text.encode("utf-8")
    if not done:
        sys.exit("%s: no =ROW()-1 cell written" % path)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            z.writestr(info, done.get(info.filename, data))


def write_book(path, rows, per, inserted=False):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet(PLACE.sheet)
    sheet.append(TITLES)
    for values in orders(rows, per, inserted):
        sheet.append(values)
    book.save(path)
    cache_row_numbers(path)


def book_marks(path):
    """{order key: mark} of the book, and the number of rows read."""
    mail, item = TITLES.index("メール"), TITLES.index("商品")
    rows = book_rows(path, PLACE.sheet)
    return {key(v[mail], v[item]): mark_of(v, PLACE) for v in rows}, len(rows)


def mail_keys(mails):
    """{order key: mails} of [(recipient, subject)]."""
    out = {}
    for to, subject in mails:
        k = key(to, subject.split(" ", 1)[0])
        out[k] = out.get(k, 0) + 1
    return out


def told(outcome, rows):
    again, new, unmarked, code = outcome
    return "again %s of %d, new %s, unmarked %s, exit %s" % (again, rows, new, unmarked, code)


def send_held(side, server, rows, per, inserted_book, cpus):
    """The whole list sent with the book held from the first mail on, every
    mark left waiting; then the book saved with the new order on top and
    the lock gone. Stops the run where a mail or a mark is not as expected."""
    env = dict(side.env)
    env["ORVX_FAULT_STOP"] = "mail-marked@1"
    server.mails()
    with open(os.path.join(side.folder, "held.txt"), "wb") as err:
        proc = subprocess.Popen([os.path.join(side.build, "Orvx4C"), "/st", PLACE.name], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                preexec_fn=pinned(cpus))
        _, status = os.waitpid(proc.pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            sys.exit("%s: the runner did not stop at its first mail" % side.name)
        lock = os.path.join(side.folder, LOCK)
        with open(lock, "w") as f:
            f.write("office")
        os.kill(proc.pid, signal.SIGCONT)
        code = proc.wait()
    sent = mail_keys(server.mails())
    expected = {key(v[2], v[3]) for v in orders(rows, per, False)}
    if set(sent) != expected or any(n != 1 for n in sent.values()):
        sys.exit("%s %d: the held send mailed %d orders (%d mails), %d expected one each"
                 % (side.name, rows, len(sent), sum(sent.values()), rows))
    marks, _ = book_marks(side.book)
    if any(m is not None for m in marks.values()):
        sys.exit("%s %d: the held send wrote marks into the held book" % (side.name, rows))
    shutil.copyfile(inserted_book, side.book)
    os.remove(lock)
    return code


def place(args):
    cpus = parse_cpus(args.cpus) & os.sched_getaffinity(0) if args.cpus else None
    work = tempfile.mkdtemp(prefix="place_marks_", dir=args.tmp)
    server = None
    results = {}
    try:
        server = Sink(args.port, cpus, keep=True)
        for rows in args.sizes:
            folder = os.path.join(work, str(rows))
            os.makedirs(folder)
            pristine = os.path.join(folder, "book.xlsx")
            inserted = os.path.join(folder, "inserted.xlsx")
            write_book(pristine, rows, args.per)
            write_book(inserted, rows, args.per, inserted=True)
            builds = {"ours": args.ours}
            if args.ref:
                builds["ref"] = args.ref
            sides = {}
            for name, build in builds.items():
                side = Side(name, build, folder, args.port, pristine, PLACE)
                held = send_held(side, server, rows, args.per, inserted, cpus)
                print("  place-%d %s: %d marks waiting (held send exit %d)" % (rows, name, rows, held),
                      file=sys.stderr, flush=True)
                shutil.copytree(side.folder, side.folder + ".held", symlinks=True)
                sides[name] = side
            order = list(sides)
            samples = {s: [] for s in order}
            outcomes = {s: [set(), set(), set(), set()] for s in order}

            def one(name, keep):
                side = sides[name]
                shutil.rmtree(side.folder)
                shutil.copytree(side.folder + ".held", side.folder, symlinks=True)
                server.mails()
                figures = side.sample(cpus, args.interval, codes=range(256))
                sent = mail_keys(server.mails())
                marks, seen = book_marks(side.book)
                new = new_order_key(args.per)
                unknown = set(sent) - set(marks)
                unmarked = [k for k, m in marks.items() if m != PLACE.mark]
                if seen != rows + 1 or new not in marks or unknown:
                    sys.exit("place-%d %s: %d rows read back, %d expected; mails to orders not in "
                             "the list: %d" % (rows, name, seen, rows + 1, len(unknown)))
                outcome = (sum(1 for k in sent if k != new), sent.get(new, 0), len(unmarked),
                           figures[4])
                print("  place-%d %s: %.0f ms, peak %.1f MB, %s" % (
                    rows, name, figures[0] * 1000, figures[2], told(outcome, rows)),
                    file=sys.stderr, flush=True)
                if keep:
                    samples[name].append(figures)
                    for seen_values, value in zip(outcomes[name], outcome):
                        seen_values.add(value)

            alternated(order, args.warmup, args.rounds, one)
            label = "place-%d" % rows
            for suffix, index, scale in (("", 0, 1000.0), ("-cpu", 1, 1000.0), ("-peak", 2, 1.0)):
                print_line(label + suffix, samples, index, scale, set())
            print("%s-orders %s" % (label, "   ".join(
                "%s: %s" % (s, told([",".join(map(str, sorted(v))) for v in outcomes[s]], rows))
                for s in order)))
            sys.stdout.flush()
            results[rows] = {s: (statistics.median(v[0] for v in samples[s]),
                                 statistics.median(v[2] for v in samples[s])) for s in order}
            shutil.rmtree(folder)
        base = args.sizes[0]
        for rows in args.sizes[1:]:
            def growth(index):
                return " ".join("%s %.2f" % (s, results[rows][s][index] / results[base][s][index])
                                for s in results[rows])
            print("place-growth-%d marks %.2f time %s peak %s"
                  % (rows, rows / base, growth(0), growth(1)))
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "book":
        import argparse
        p = argparse.ArgumentParser(prog="place_marks.py book")
        p.add_argument("file")
        p.add_argument("rows", type=int)
        p.add_argument("--per", type=int, default=10)
        p.add_argument("--inserted", action="store_true")
        a = p.parse_args(sys.argv[2:])
        write_book(a.file, a.rows, a.per, a.inserted)
    elif len(sys.argv) >= 2 and sys.argv[1] == "run":
        p = arguments("place_marks.py run")
        p.add_argument("--sizes", default="2500,5000,10000")
        p.add_argument("--per", type=int, default=10)
        a = parse_arguments(p, sys.argv[2:])
        a.sizes = [int(s) for s in a.sizes.replace(",", " ").split() if s]
        if not a.sizes or a.rounds < 1:
            sys.exit("no sizes or no rounds")
        place(a)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
