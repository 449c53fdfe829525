"""openpyxl doing what bench_workbook_rw does: 50,000 rows by 20 columns
(half text, half numbers) written to an .xlsx file and every cell read back.
openpyxl runs in its fastest modes (write_only and read_only). Prints the
seconds of each step as 'write S' and 'read S'."""
import os, sys, tempfile, time
import openpyxl

ROWS, COLUMNS = 50000, 20

def write(path):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("データ")
    sheet.append(["注文番号"] + ["項目%d" % c for c in range(1, COLUMNS)])
    for r in range(1, ROWS + 1):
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
    for row in book["データ"].iter_rows(values_only=True):
        for value in row:
            total += len(str(value)) if value is not None else 0
    book.close()
    return total

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "openpyxl.xlsx")
    start = time.perf_counter()
    write(path)
    middle = time.perf_counter()
    read(path)
    end = time.perf_counter()
    print("write %.3f" % (middle - start))
    print("read %.3f" % (end - middle))
