"""openpyxl doing what bench_workbook_rw does, one step per process:

    openpyxl_rw.py write FILE ROWS LEVEL   ROWS rows by 20 columns (half text,
                                           half numbers), deflate level LEVEL
    openpyxl_rw.py read FILE               every cell of the first sheet

openpyxl runs in its fastest modes (write_only and read_only). Prints the
seconds of the step, the processor seconds and the peak memory (kilobytes)
of the whole process, start-up included."""
import resource, sys, time, zipfile
import openpyxl

COLUMNS = 20


def same_level(level):
    # openpyxl leaves the level to zipfile's default; the comparison needs ours.
    init = zipfile.ZipFile.__init__

    def patched(self, *args, **kwargs):
        kwargs.setdefault("compresslevel", level)
        init(self, *args, **kwargs)

    zipfile.ZipFile.__init__ = patched


def write(path, rows):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("データ")
    sheet.append(["注文番号"] + ["項目%d" % c for c in range(1, COLUMNS)])
    for r in range(1, rows + 1):
        row = []
        for c in range(COLUMNS):
            if c % 2 == 0:
                row.append("注文-%d" % r if c == 0 else "商品%d" % ((r * 7 + c) % 1000))
            else:
                row.append(r * c + 0.5)
        sheet.append(row)
    book.save(path)


def read(path):
    book = openpyxl.load_workbook(path, read_only=True)
    total = 0
    for row in book.worksheets[0].iter_rows(values_only=True):
        for value in row:
            total += len(str(value)) if value is not None else 0
    book.close()
    return total


step, path = sys.argv[1], sys.argv[2]
start = time.perf_counter()
if step == "write":
    same_level(int(sys.argv[4]))
    write(path, int(sys.argv[3]))
else:
    read(path)
took = time.perf_counter() - start
usage = resource.getrusage(resource.RUSAGE_SELF)
print("%.4f %.4f %d" % (took, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
