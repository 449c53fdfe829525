#!/usr/bin/python3
# Writes the settings exchange files the exchange tests compare against, by
# hand from the file format (not by the program): code page 932, CR LF after
# every line, "," in a value written "<!--OVL_COMMA-->" and then CR LF
# "<!--OVL_CRLF-->", numbers in general format, Null text as an empty field.
# Run it from this folder after changing the rows; the tests hold the same
# rows.
HEADER = "Orvelle4,4.0.6,2026/01/06 10:12:00"

SIWAKE = [("FMT_NAME", 10), ("ENABLED", 2), ("DB_OR_CSV", 2), ("DB_PATH", 10),
          ("TBL_NAME", 10), ("OVERWRITE", 2), ("CSV_PATH", 10), ("CSV_TOUT", 2),
          ("CSV_APPEND", 2), ("SPLIT_CHAR", 10), ("KART_ITEM", 12), ("COND_FROM", 10),
          ("COND_TO", 10), ("COND_SUBJECT", 10), ("OPE_FROM", 10), ("OPE_TO", 10),
          ("OPE_SUBJECT", 10), ("ACCOUNT_ID", 10)]
FIELD = [("ITEM_NAME", 10), ("DB_ITEM_NAME", 10), ("ITEM_TYPE", 2), ("FMT_NAME", 10),
         ("MULTILINE", 2), ("SECTION", 10), ("ORD", 4)]
SENDTMPL = [("TEMPLATE_ID", 10), ("ENABLED", 2), ("NOTSENT", 2), ("ACCOUNT_ID", 10),
            ("DB_OR_CSV", 2), ("SEND_DATA", 10), ("SEND_TABLE", 10), ("CSV_TOUT", 2),
            ("EXCEL_AUTO", 2), ("START_ROW", 4), ("END_ROW", 4), ("TO_ITEM", 10),
            ("TO_DISTINCT", 2), ("EXTR_ITEM", 10), ("EXTR_ITEM2", 10), ("EXTR_ITEM3", 10),
            ("EXTR_OPE", 10), ("EXTR_OPE2", 10), ("EXTR_OPE3", 10), ("EXTR_DATA", 10),
            ("EXTR_DATA2", 10), ("EXTR_DATA3", 10), ("EXTR_TYPE", 2), ("EXTR_TYPE2", 2),
            ("EXTR_TYPE3", 2), ("SENT_FLD", 10), ("SENT_TYPE", 2), ("SENT_VALUE", 10),
            ("SUBJECT", 10), ("BODY", 12), ("ATTACH_FILE", 12), ("CC_ADDRESS", 10),
            ("BCC_ADDRESS", 10), ("HTML_MAIL", 2), ("REPLY_ADDRESS", 10), ("BCC_OPTION", 2)]

# Formats in name order (as the data store orders them), each with its items by ORD.
FORMATS = [
    (["Yahoo's", 1, 1, "/data/orders.db", "受注", 1, "", 0, 0, ":", "", "",
      "", "ご注文,ありがとう", "", "", "*", "shop"], []),
    (["楽天注文", 1, 2, "", "", 0, "/home/shop/注文,楽天.csv", 1, 0, "：",
      '商品名：<@商品名@>\r\n数量："<@数量@>"\t個,単価 \'<@単価@>\'', "order@rakuten.example.jp", "",
      "【楽天市場】注文内容ご確認", "=", "", "*", "_main"],
     [["注文番号", "ORDER_NO", 1, "楽天注文", 0, "[受注番号]", 1],
      ["お届け先", "SHIP_TO", 1, "楽天注文", 1, "[送付先]\r\n住所,氏名", 2],
      ["合計", "TOTAL", 2, "楽天注文", 0, "", 3]]),
]

TEMPLATES = [
    ["tmpl'02", 0, 1, "shop", 3, "/data/顧客.xlsx", "Sheet1", 0, 1, 2, 70000, "4", 0,
     "2", "7", "", "=", "]", "", "A", "100", "", 1, 2, 0, "9", 2, "1",
     "Re: 'テスト', 確認", "<?IF 区分 == 'A'?>Aです<?ENDIF?>", "/data/案内.pdf", "cc@shop.example.jp",
     "", 1, "", 1],
    ["お礼メール", 1, 0, "_main", 2, "/data/顧客,一覧.csv", "", 1, 0, 0, 0, "3", 1,
     "5", "", "", "=", "", "", "済", "", "", 1, 0, 0, "6", 1, "送信済",
     "【ショップ】ご注文ありがとうございます①",
     '<@氏名@> 様\r\n\r\nこの度は"ご注文"ありがとうございます。\r\n合計：<@合計|#,##0@>円\tです。\n'
     "LFだけの行\rCRだけ", "", "", "", 0, "info@shop.example.jp", 0],
]


def enc(v):
    return str(v).replace(",", "<!--OVL_COMMA-->").replace("\r\n", "<!--OVL_CRLF-->")


def tdef(name, cols):
    return ",".join(["TDEF", name, "D"] + [f"{c},{t}" for c, t in cols])


def data(kind, values, cols):
    assert len(values) == len(cols), (kind, values[0])
    return ",".join([kind] + [enc(v) for v in values])


def write(name, lines):
    with open(name, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp932"))


lines = [HEADER, tdef("SIWAKE", SIWAKE), tdef("FIELD", FIELD)]
for fmt, items in FORMATS:
    lines.append(data("FH", fmt, SIWAKE))
    lines += [data("FD", item, FIELD) for item in items]
write("formats.ov4", lines)

write("templates.ov4", [HEADER, tdef("SENDTMPL", SENDTMPL)] +
      [data("TD", t, SENDTMPL) for t in TEMPLATES])
