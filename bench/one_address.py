#!/usr/bin/python3
"""A send to one address that holds many rows of the list, some of them
earlier orders already marked, through the runner (Orvx4C /st) of several
builds side by side: the runner's wall time, processor time (user and
system) and peak memory, for several sizes of her list, so that their
growth can be read against her rows, and the first build's figures against
each other build's. run_one_address_bench.sh runs it; the installation,
the SMTP server, the reading of the book, the sampling of a run and the
send with the book held are those of send_memory.py and place_marks.py.

    one_address.py book FILE SHAPE SIZE   writes the list of SHAPE and SIZE
                                          as the send finds it (--edited:
                                          as the placement finds it)
    one_address.py run OURS [REF ...] [--shape SHAPE] [--sizes LIST]
                       [--rounds N] ...   the comparison

The list (sheet 注文) has the columns No. 氏名 メール 商品 数量 金額 状態 備考
送信済, every row of one customer (佐藤 花子, hanako@example.jp), No. =ROW()-1
saved with its value as an office program saves it. Each row is an order
of another item (商品1, 商品2, ... from the top), so the item tells the
orders apart; quantities (1-3) and amounts (1,000-2,900) repeat. Her
earlier orders stand on top, marked 済 in 送信済 with the status 発送済; her
new orders follow, with the status 受付 and 送信済 empty. The template
mails every row whose 送信済 is empty, subject "<@商品@> <@氏名@>様 ご注文確認",
and writes 済 into 送信済. Shapes (SIZE is N, or her rows for edited):

    closed   N earlier orders and N new ones, sent with the book closed: the
             runner mails the N new orders and writes their marks at the
             end. The sample is that send, from the unmarked book and an
             empty send folder each time.
    deleted  the same list sent with the book held by an office lock
             (".~lock.orders.xlsx#") from the first mail on, so every mark
             waits in the journal; then 90% of her earlier orders are
             deleted (every one but the 1st, 11th, 21st, ... from the top,
             every row below renumbered) and the lock goes. The sample is
             the run that places the waiting marks, from that saved state
             each time.
    edited   her rows: 200 earlier orders and the rest new, sent with the
             book held as above; then 100 of her earlier orders are edited
             (the 2nd, 6th, 10th, ... set from 発送済 to 完了, the 4th, 8th,
             12th, ... given the memo 返品 in 備考) and the lock goes. The
             sample is the run that places the waiting marks.

Each sample runs under /usr/bin/time, pinned to the CPUs of ORVX_BENCH_CPUS
(default 0,1) like the server. After it the mails and the book are checked
and what they show is printed, not taken as a failure, so that a build
that goes wrong is measured too: how many new orders were mailed once (all
of them in the closed send, none in a placement), how many more than once,
how many earlier orders were mailed, how many new rows lack the mark and
how many earlier rows lost theirs. A mail to an order the list does not
hold, a book that does not hold the list's orders or a runner killed by a
signal stops the run. One warm-up round of each build, then the rounds go
through the builds, their order flipped each round. For each size N,
medians over the rounds:

    SHAPE-N OURS REF... ours/REF R ...   ours=min..max REF=min..max ...  (ms)
    SHAPE-N-cpu ...                                                     (ms)
    SHAPE-N-peak ...                                                    (MB)
    SHAPE-N-orders ours: right K of R, new once .., again .., earlier
                   mailed .., unmarked .., earlier unmarked .., exit ..  REF: ...

(each field the values seen over the rounds), and for each size after the
first (the base, B):

    SHAPE-growth-N rows N/B cpu ours C(N)/C(B) REF ... wall ... peak ...

Time that grows no faster than her rows has its figure at or below N/B.
"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alternate import parse_cpus  # noqa: E402
from place_marks import PLACE, keep_edited, key, book_marks, mail_keys, save_list, send_held  # noqa: E402
from send_memory import Side, Sink, Template, alternated, arguments, parse_arguments  # noqa: E402

TITLES = ["No.", "氏名", "メール", "商品", "数量", "金額", "状態", "備考", "送信済"]
HER = "hanako@example.jp"
TEMPLATE = Template("her", PLACE.sheet, TITLES.index("メール") + 1, TITLES.index("送信済") + 1,
                    PLACE.mark, PLACE.subject, PLACE.body, unmarked=True)
SHAPES = {"closed": "1000,2000,5000,10000", "deleted": "1000,2000,5000,10000",
          "edited": "5000,10000,20000"}
EDITED_EARLIER = 200


def counts(shape, size):
    """(her earlier orders, her new orders) of a shape and size."""
    if shape == "edited":
        if size <= EDITED_EARLIER:
            sys.exit("edited: her rows must be more than %d" % EDITED_EARLIER)
        return EDITED_EARLIER, size - EDITED_EARLIER
    return size, size


def order(item, earlier):
    return ["=ROW()-1", "佐藤 花子", HER, "商品%d" % item, 1 + item % 3, 1000 + 100 * (item % 20),
            "発送済" if earlier else "受付", None, PLACE.mark if earlier else None]


def her_list(shape, size, edited=False):
    """Her rows from the top, as the send finds them, or after the shape's
    edit (deleted, edited) as the placement finds them."""
    earlier, new = counts(shape, size)
    rows = [order(i, True) for i in range(1, earlier + 1)]
    if edited and shape == "deleted":
        rows = rows[::10]
    elif edited and shape == "edited":
        status, memo = TITLES.index("状態"), TITLES.index("備考")
        for i, values in enumerate(rows, 1):
            if i % 4 == 2:
                values[status] = "完了"
            elif i % 4 == 0:
                values[memo] = "返品"
    return rows + [order(i, False) for i in range(earlier + 1, earlier + new + 1)]


def item_keys(first, last):
    return {key(HER, "商品%d" % i) for i in range(first, last + 1)}


def outcome(shape, size, sent, marks):
    """(right, new mailed once, new mailed more, earlier mailed, new rows
    unmarked, earlier rows unmarked) of one sample."""
    earlier, new = counts(shape, size)
    old, fresh = item_keys(1, earlier), item_keys(earlier + 1, earlier + new)
    once = sum(1 for k in fresh if sent.get(k) == 1)
    more = sum(1 for k in fresh if sent.get(k, 0) > 1)
    earlier_mailed = sum(1 for k in sent if k in old)
    unmarked = sum(1 for k in fresh if marks[k] != PLACE.mark)
    lost = sum(1 for k in old if k in marks and marks[k] != PLACE.mark)
    wanted = new if shape == "closed" else 0
    right = once == wanted and not more and not earlier_mailed and not unmarked and not lost
    return right, once, more, earlier_mailed, unmarked, lost


def told(values, size, shape):
    """An outcome, or the values of each field seen over the rounds."""
    _, new = counts(shape, size)
    return ("new once %s of %d, again %s, earlier mailed %s, unmarked %s, earlier unmarked %s, "
            "exit %s" % (values[1], new, *values[2:]))


def build_names(builds):
    """The name of each build on the lines: ours, then each reference by its
    folder (the folder above a folder named build)."""
    names = ["ours"]
    for build in builds[1:]:
        path = os.path.abspath(build)
        name = os.path.basename(os.path.dirname(path) if os.path.basename(path) == "build" else path)
        while name in names:
            name += "'"
        names.append(name)
    return names


def figure_line(label, samples, index, scale):
    """label MEDIANS... ours/REF RATIO...   NAME=min..max ... ; the medians."""
    values = {s: [v[index] * scale for v in samples[s]] for s in samples}
    medians = {s: statistics.median(v) for s, v in values.items()}
    names = list(samples)
    print("%s %s   %s   %s" % (
        label, " ".join("%.1f" % medians[s] for s in names),
        " ".join("ours/%s %.2f" % (s, medians["ours"] / medians[s]) for s in names[1:]),
        " ".join("%s=%.1f..%.1f" % (s, min(values[s]), max(values[s])) for s in names)))
    return medians


def measure(args, server, cpus, work, size, names):
    """The samples of one size on each build, their lines printed; {figure
    index: {build: median}}."""
    shape = args.shape
    label = "%s-%d" % (shape, size)
    folder = os.path.join(work, str(size))
    os.makedirs(folder)
    pristine = os.path.join(folder, "book.xlsx")
    save_list(pristine, her_list(shape, size), TITLES)
    listed = {key(HER, v[TITLES.index("商品")]) for v in her_list(shape, size, edited=True)}
    earlier, new = counts(shape, size)
    edited = os.path.join(folder, "edited.xlsx")
    if shape != "closed":
        save_list(edited, her_list(shape, size, edited=True), TITLES)
    sides, held = {}, {}
    for name, build in zip(names, args.builds):
        side = Side(name, build, folder, args.port, pristine, TEMPLATE)
        if shape != "closed":
            code = send_held(side, server, item_keys(earlier + 1, earlier + new), cpus, label,
                             TITLES)
            held[name] = keep_edited(side, edited, shape)
            print("  %s %s: %d marks waiting (held send exit %d)" % (label, name, new, code),
                  file=sys.stderr, flush=True)
        sides[name] = side
    samples = {s: [] for s in names}
    seen = {s: [] for s in names}

    def one(name, keep):
        side = sides[name]
        if shape == "closed":
            side.prepare(pristine)
        else:
            shutil.rmtree(side.folder)
            shutil.copytree(held[name], side.folder, symlinks=True)
        server.mails()
        figures = side.sample(cpus, args.interval, codes=range(256))
        sent = mail_keys(server.mails())
        marks, rows = book_marks(side.book, TEMPLATE, TITLES)
        if rows != len(listed) or set(marks) != listed or set(sent) - listed:
            sys.exit("%s %s: %d rows read back, %d expected, %d of them missing; mails to "
                     "orders not in the list: %d" % (label, name, rows, len(listed),
                                                      len(listed - set(marks)),
                                                      len(set(sent) - listed)))
        result = outcome(shape, size, sent, marks) + (figures[4],)
        print("  %s %s: %.0f ms, cpu %.0f ms, peak %.1f MB, %s%s" % (
            label, name, figures[0] * 1000, figures[1] * 1000, figures[2],
            told(result, size, shape), "" if result[0] else "  WRONG"), file=sys.stderr, flush=True)
        if keep:
            samples[name].append(figures)
            seen[name].append(result)

    alternated(names, args.warmup, args.rounds, one)
    medians = {}
    for suffix, index, scale in (("", 0, 1000.0), ("-cpu", 1, 1000.0), ("-peak", 2, 1.0)):
        medians[index] = figure_line(label + suffix, samples, index, scale)

    def values(name):
        fields = [",".join(map(str, sorted(set(v)))) for v in zip(*seen[name])]
        return "right %d of %d, %s" % (sum(1 for r in seen[name] if r[0]), len(seen[name]),
                                       told(fields, size, shape))

    print("%s-orders %s" % (label, "   ".join("%s: %s" % (s, values(s)) for s in names)))
    sys.stdout.flush()
    shutil.rmtree(folder)
    return medians


def run(args):
    cpus = parse_cpus(args.cpus) & os.sched_getaffinity(0) if args.cpus else None
    work = tempfile.mkdtemp(prefix="one_address_", dir=args.tmp)
    names = build_names(args.builds)
    server = None
    results = {}
    try:
        server = Sink(args.port, cpus, keep=True)
        for size in args.sizes:
            results[size] = measure(args, server, cpus, work, size, names)
        base = args.sizes[0]
        for size in args.sizes[1:]:
            def growth(index):
                return " ".join("%s %.2f" % (s, results[size][index][s] / results[base][index][s])
                                for s in names)
            print("%s-growth-%d rows %.2f cpu %s wall %s peak %s"
                  % (args.shape, size, size / base, growth(1), growth(0), growth(2)))
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "book":
        import argparse
        p = argparse.ArgumentParser(prog="one_address.py book")
        p.add_argument("file")
        p.add_argument("shape", choices=sorted(SHAPES))
        p.add_argument("size", type=int)
        p.add_argument("--edited", action="store_true")
        a = p.parse_args(sys.argv[2:])
        save_list(a.file, her_list(a.shape, a.size, a.edited), TITLES)
    elif len(sys.argv) >= 2 and sys.argv[1] == "run":
        p = arguments("one_address.py run", refs="*")
        p.add_argument("--shape", default="closed", choices=sorted(SHAPES))
        p.add_argument("--sizes", default="")
        p.set_defaults(interval=0.005)
        a = parse_arguments(p, sys.argv[2:])
        a.builds = [a.ours] + a.ref
        a.sizes = [int(s) for s in (a.sizes or SHAPES[a.shape]).replace(",", " ").split() if s]
        if not a.sizes or a.rounds < 1:
            sys.exit("no sizes or no rounds")
        for size in a.sizes:
            counts(a.shape, size)
        run(a)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
