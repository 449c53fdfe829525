#!/usr/bin/python3
"""Placing the marks that wait in the journal of a whole send, in a list
numbered by =ROW()-1, after the list was edited (an order inserted at its
top, or the list sorted): two builds of the program side by side, the time
and the peak memory of the run that places them, for several sizes of the
list, so that their growth can be read against the number of marks.
run_place_marks_bench.sh runs it; the installation, the SMTP server, the
reading of the book and the sampling of a run are those of send_memory.py.

    place_marks.py book FILE ROWS [--per N] [--inserted | --sorted]
                                          writes the list of ROWS orders
                                          (with the new order on top, or
                                          sorted)
    place_marks.py run OURS REF [--sizes LIST] [--per N] [--edit EDIT]
                       [--rounds N] ...   the comparison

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
edited, as an office program saves it (each =ROW()-1 with its new value),
and the lock goes; the folder of the installation, the book and the
journal is kept as it stands then, once for each edit of --edit (insert,
sort, or both, the default):

    insert   a new order of the first customer (商品PER+1) inserted at the
             top, every row below renumbered;
    sort     the list sorted by 氏名, then by 商品 (as text), so that all but
             two rows move and are renumbered; no row is added or changed
             otherwise.

A sample puts that folder back and runs `Orvx4C /st place` under
/usr/bin/time, pinned to the CPUs of ORVX_BENCH_CPUS (default 0,1) like
the server: its wall time (read by a poll every 2 ms, --interval), CPU
time and the peak resident memory of the runner. After it the mails and
the book are checked and what they show is printed, not taken as a
failure, so that a build whose placement goes wrong is measured too: how
many of the earlier orders were mailed again (0 where every waiting mark
found its row), how often the new order was mailed after the insert (once,
unless a mark went to it) and how many rows lack the mark. A mail to an
order the book does not hold, a book that does not hold the orders of the
edited list or a runner killed by a signal stops the run. One warm-up
round of each side, then the rounds alternate the sides with the order
flipped each round. For each size N, medians over the rounds, after the
insert:

    place-N ours ref ratio        ours=min..max ref=min..max   (ms)
    place-N-cpu ...                                            (ms)
    place-N-peak ...                                           (MB)
    place-N-orders ours: again K of N, new M, unmarked U, exit E   ref: ...
                                  (each the values seen over the rounds)

and after the sort the same lines named place-sort-N, place-sort-N-cpu,
place-sort-N-peak and place-sort-N-orders (without "new": no order is
added). For each size after the first (the base, B), per edit:

    place-growth-N marks N/B time ours T(N)/T(B) ref ... peak ours P(N)/P(B) ref ...
    place-sort-growth-N ...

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
EDITS = ("insert", "sort")


def order_row(customer, item):
    return ["=ROW()-1", "山田 太郎%d" % customer, "customer%d@example.jp" % customer,
            "商品%d" % item, 1 + item % 3, 1000 + 100 * item, "受付", None]


def orders(rows, per, edit=None):
    """The list's rows from the top, in the order they came: the customers
    (rows / per of them) take turns, each ordering another item each turn,
    items shifted by one from one customer to the next so that rows side
    by side share no item. After the edit "insert", first a new order of
    customer 1 with item per + 1; after "sort", the same rows sorted by
    name, then by item, as text (no two rows share both)."""
    customers = -(-rows // per)
    came = []
    if edit == "insert":
        came.append(order_row(1, per + 1))
    for r in range(rows):
        c, turn = r % customers, r // customers
        came.append(order_row(c + 1, (c + turn) % per + 1))
    if edit == "sort":
        name, item = TITLES.index("氏名"), TITLES.index("商品")
        came.sort(key=lambda v: (v[name], v[item]))
    return came


def key(mail, item):
    return "%s %s" % (mail, item)


def new_order_key(per):
    return key("customer1@example.jp", "商品%d" % (per + 1))


def order_keys(rows, per, edit=None):
    mail, item = TITLES.index("メール"), TITLES.index("商品")
    return {key(v[mail], v[item]) for v in orders(rows, per, edit)}


def label_of(edit, what):
    """The name of a line after `edit`: place-WHAT after the insert (the
    names it had before the sort was measured), place-sort-WHAT after the
    sort."""
    return "place-%s" % what if edit == "insert" else "place-%s-%s" % (edit, what)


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


def save_list(path, rows, titles=TITLES, sheet=PLACE.sheet):
    """The book at `path`: `rows` under `titles` in `sheet`, each =ROW()-1
    saved with its value."""
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    written = book.create_sheet(sheet)
    written.append(titles)
    for values in rows:
        written.append(values)
    book.save(path)
    cache_row_numbers(path)


def write_book(path, rows, per, edit=None):
    save_list(path, orders(rows, per, edit))


def book_marks(path, template=PLACE, titles=TITLES):
    """{order key: mark} of the book, and the number of rows read."""
    mail, item = titles.index("メール"), titles.index("商品")
    rows = book_rows(path, template.sheet)
    return {key(v[mail], v[item]): mark_of(v, template) for v in rows}, len(rows)


def mail_keys(mails):
    """{order key: mails} of [(recipient, subject)]."""
    out = {}
    for to, subject in mails:
        k = key(to, subject.split(" ", 1)[0])
        out[k] = out.get(k, 0) + 1
    return out


def told(outcome, rows):
    again, new, unmarked, code = outcome
    if new is None:
        return "again %s of %d, unmarked %s, exit %s" % (again, rows, unmarked, code)
    return "again %s of %d, new %s, unmarked %s, exit %s" % (again, rows, new, unmarked, code)


def send_held(side, server, expected, cpus, label, titles=TITLES):
    """The list sent with the book held from the first mail on, every mark
    left waiting; the lock stays. `expected` holds the keys of the orders
    the send mails (the unmarked ones). Stops the run where a mail or a mark
    is not as expected."""
    env = dict(side.env)
    env["ORVX_FAULT_STOP"] = "mail-marked@1"
    server.mails()
    with open(os.path.join(side.folder, "held.txt"), "wb") as err:
        proc = subprocess.Popen([os.path.join(side.build, "Orvx4C"), "/st", side.template.name],
                                env=env,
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
    if set(sent) != expected or any(n != 1 for n in sent.values()):
        sys.exit("%s %s: the held send mailed %d orders (%d mails), %d expected one each"
                 % (label, side.name, len(sent), sum(sent.values()), len(expected)))
    marks, _ = book_marks(side.book, side.template, titles)
    if any(marks.get(k) is not None for k in expected):
        sys.exit("%s %s: the held send wrote marks into the held book" % (label, side.name))
    return code


def keep_edited(side, edited, edit):
    """The state the placement starts from after `edit`: the held folder
    with the book saved as `edited` and the lock gone, kept beside the
    side's folder."""
    kept = "%s.held-%s" % (side.folder, edit)
    shutil.copytree(side.folder, kept, symlinks=True)
    shutil.copyfile(edited, os.path.join(kept, os.path.basename(side.book)))
    os.remove(os.path.join(kept, LOCK))
    return kept


def place(args):
    cpus = parse_cpus(args.cpus) & os.sched_getaffinity(0) if args.cpus else None
    work = tempfile.mkdtemp(prefix="place_marks_", dir=args.tmp)
    server = None
    results = {edit: {} for edit in args.edits}
    try:
        server = Sink(args.port, cpus, keep=True)
        for rows in args.sizes:
            folder = os.path.join(work, str(rows))
            os.makedirs(folder)
            pristine = os.path.join(folder, "book.xlsx")
            write_book(pristine, rows, args.per)
            edited = {}
            for edit in args.edits:
                edited[edit] = os.path.join(folder, "%s.xlsx" % edit)
                write_book(edited[edit], rows, args.per, edit)
            builds = {"ours": args.ours}
            if args.ref:
                builds["ref"] = args.ref
            sides = {}
            held = {}  # (side, edit) -> the folder the samples start from
            for name, build in builds.items():
                side = Side(name, build, folder, args.port, pristine, PLACE)
                code = send_held(side, server, order_keys(rows, args.per), cpus, "place-%d" % rows)
                print("  place-%d %s: %d marks waiting (held send exit %d)" % (rows, name, rows, code),
                      file=sys.stderr, flush=True)
                for edit in args.edits:
                    held[name, edit] = keep_edited(side, edited[edit], edit)
                sides[name] = side
            order = list(sides)
            for edit in args.edits:
                results[edit][rows] = measure(args, server, cpus, sides, held, order, rows, edit)
            shutil.rmtree(folder)
        base = args.sizes[0]
        for edit in args.edits:
            for rows in args.sizes[1:]:
                def growth(index):
                    return " ".join("%s %.2f" % (s, results[edit][rows][s][index]
                                                 / results[edit][base][s][index])
                                    for s in results[edit][rows])
                print("%s marks %.2f time %s peak %s" % (label_of(edit, "growth-%d" % rows),
                                                         rows / base, growth(0), growth(1)))
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def measure(args, server, cpus, sides, held, order, rows, edit):
    """The samples of the placement after `edit` on each side, its lines
    printed; {side: (median wall s, median peak MB)}."""
    label = label_of(edit, str(rows))
    expected = order_keys(rows, args.per, edit)
    new = new_order_key(args.per) if edit == "insert" else None
    samples = {s: [] for s in order}
    outcomes = {s: [set(), set(), set(), set()] for s in order}

    def one(name, keep):
        side = sides[name]
        shutil.rmtree(side.folder)
        shutil.copytree(held[name, edit], side.folder, symlinks=True)
        server.mails()
        figures = side.sample(cpus, args.interval, codes=range(256))
        sent = mail_keys(server.mails())
        marks, seen = book_marks(side.book)
        unknown = set(sent) - set(marks)
        unmarked = [k for k, m in marks.items() if m != PLACE.mark]
        if seen != len(expected) or set(marks) != expected or unknown:
            sys.exit("%s %s: %d rows read back, %d expected, %d of them missing; mails to "
                     "orders not in the list: %d" % (label, name, seen, len(expected),
                                                      len(expected - set(marks)), len(unknown)))
        outcome = (sum(1 for k in sent if k != new), None if new is None else sent.get(new, 0),
                   len(unmarked), figures[4])
        print("  %s %s: %.0f ms, peak %.1f MB, %s" % (
            label, name, figures[0] * 1000, figures[2], told(outcome, rows)),
            file=sys.stderr, flush=True)
        if keep:
            samples[name].append(figures)
            for seen_values, value in zip(outcomes[name], outcome):
                seen_values.add(value)

    alternated(order, args.warmup, args.rounds, one)
    for suffix, index, scale in (("", 0, 1000.0), ("-cpu", 1, 1000.0), ("-peak", 2, 1.0)):
        print_line(label + suffix, samples, index, scale, set())

    def values(seen):
        return None if seen == {None} else ",".join(map(str, sorted(seen)))

    print("%s-orders %s" % (label, "   ".join(
        "%s: %s" % (s, told([values(v) for v in outcomes[s]], rows)) for s in order)))
    sys.stdout.flush()
    return {s: (statistics.median(v[0] for v in samples[s]),
                statistics.median(v[2] for v in samples[s])) for s in order}


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "book":
        import argparse
        p = argparse.ArgumentParser(prog="place_marks.py book")
        p.add_argument("file")
        p.add_argument("rows", type=int)
        p.add_argument("--per", type=int, default=10)
        edit = p.add_mutually_exclusive_group()
        edit.add_argument("--inserted", dest="edit", action="store_const", const="insert")
        edit.add_argument("--sorted", dest="edit", action="store_const", const="sort")
        a = p.parse_args(sys.argv[2:])
        write_book(a.file, a.rows, a.per, a.edit)
    elif len(sys.argv) >= 2 and sys.argv[1] == "run":
        p = arguments("place_marks.py run")
        p.add_argument("--sizes", default="2500,5000,10000")
        p.add_argument("--per", type=int, default=10)
        p.add_argument("--edit", default="both",
                       help="the edit before the placement: insert, sort or both")
        # The wall time of a sample is read when the poll finds the runner
        # ended: at 20 ms a run of 100 ms lands on one of two steps.
        p.set_defaults(interval=0.002)
        a = parse_arguments(p, sys.argv[2:])
        a.sizes = [int(s) for s in a.sizes.replace(",", " ").split() if s]
        if not a.sizes or a.rounds < 1:
            sys.exit("no sizes or no rounds")
        edits = a.edit.replace(",", " ").split()
        edits = list(EDITS) if edits == ["both"] else edits
        if not edits or any(e not in EDITS for e in edits) or len(set(edits)) != len(edits):
            sys.exit("--edit: insert, sort or both")
        a.edits = [e for e in EDITS if e in edits]
        place(a)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
