#!/usr/bin/env bash
# Pictures of what an operator sees: starts Orvx40 under a virtual X server
# (Xvfb) with the IPA fonts, on a freshly set-up database in a temporary
# folder, and saves PNGs of the main window, of the account settings window
# (which start-up opens inside the main window on a new database) and of the
# dialogs opened from the main window's menus by the keyboard (xdotool), of
# the received-mail window over a few stored mails, of the sorting format
# editor's windows on a sample format, of the merge template editor's three
# pages on a sample template, and of the merge-send window and its mail editor
# on the mails of that template.
#
# Usage: scripts/screenshots.sh [output folder]    (default: build/screenshots)
# BUILD_DIR chooses another build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"

if ! command -v Xvfb >/dev/null || ! command -v xwd >/dev/null ||
   ! command -v xdotool >/dev/null ||
   ! fc-list | grep -qi ipagothic; then
  "$here/scripts/install-deps.sh"
fi
if [ ! -x "$build/Orvx40" ] || [ ! -x "$build/orvx-setup" ]; then
  "$here/scripts/build.sh" "$build"
fi
mkdir -p "$out"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private program folder, settings and database.
export ORVX_HOME="$work/prog" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$work/run" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
"$build/orvx-setup" >/dev/null
# A few received mails, so the received-mail window has something to list.
/usr/bin/python3 - "$ORVX_HOME/Orvelle4.db" "$work" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = [
    ("2026-01-06 10:12:00", "楽天市場 <order@rakuten.example.jp>", "【楽天市場】注文内容ご確認（自動配信メール）",
     "注文番号：123456-20260106-0001\r\n氏名：山田 太郎\r\n", "<r1@example.jp>", 0, None),
    ("2026-01-05 09:30:00", "Yahoo!ショッピング <store@yahoo.example.jp>", "ご注文ありがとうございます",
     "注文番号：shop-10001\r\n", "<y1@example.jp>", 1, "a1.dat;注文書.pdf"),
    ("2026-01-04 18:45:00", "鈴木 花子 <hanako@example.jp>", "お問い合わせ", "商品について質問です。\r\n",
     "<q1@example.jp>", 0, None),
]
for d, f, s, b, m, j, a in rows:
    db.execute("INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID,"
               " JRNL_FLG, ATTACH, DL_DATE) VALUES (?, ?, 'shop@example.jp', ?, ?, ?, 'shop@example.jp', ?, ?, 20260106)",
               (d, f, s, b, m, j, a))
# A sorting format, so the format editor has one to show.
db.execute("INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, DB_PATH, TBL_NAME, OVERWRITE, CSV_PATH,"
           " CSV_TOUT, CSV_APPEND, SPLIT_CHAR, KART_ITEM, COND_FROM, COND_TO, COND_SUBJECT, OPE_FROM,"
           " OPE_TO, OPE_SUBJECT) VALUES ('受注', 1, 2, '', '', 0, '/tmp/受注.csv', 1, 1, '：',"
           " '<@商品名@> <@数量@>', '', '', '注文', '', '', '*')")
for i, (item, out, kind) in enumerate([("注文番号", "受注番号", 1), ("氏名", "氏名", 1),
                                       ("商品名", "商品名*3", 1), ("数量", "数量*3", 2),
                                       ("#SENT_DATE", "受信日時", 1)]):
    db.execute("INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, ORD)"
               " VALUES (?, ?, ?, '受注', 0, '#NOTHING#', ?)", (item, out, kind, i + 1))
# A merge template over a CSV file, so the template editor has one to show.
csv = sys.argv[2] + "/顧客.csv"
with open(csv, "wb") as f:
    f.write(("氏名,mail,地域\r\n山田 太郎,taro@example.jp,東京\r\n"
             "佐藤 花子,hanako@example.jp,東京\r\n鈴木 一郎,ichiro@example.jp,大阪\r\n"
             "田中 次郎,jiro@example.jp,東京\r\n").encode("cp932"))
db.execute("UPDATE ACCOUNT SET SMTP_SERVER = 'smtp.example.jp', SIMEI = '山田商店',"
           " SENDMAIL_ID = 'shop@example.jp' WHERE ACCOUNT_ID = '_main'")
db.execute("INSERT INTO SENDTMPL (TEMPLATE_ID, ENABLED, NOTSENT, ACCOUNT_ID, DB_OR_CSV, SEND_DATA,"
           " SEND_TABLE, CSV_TOUT, EXCEL_AUTO, START_ROW, END_ROW, TO_ITEM, TO_DISTINCT, EXTR_ITEM,"
           " EXTR_OPE, EXTR_DATA, EXTR_TYPE, SUBJECT, BODY, ATTACH_FILE, CC_ADDRESS, HTML_MAIL)"
           " VALUES ('新商品のご案内', 1, 1, '_main', 2, ?, '', 1, 0, 0, 0, '2', 1, '3', '=', '東京', 1,"
           " '<@氏名@>様 新商品のご案内', ?, '', 'sales@example.jp', 0)",
           (csv, "<@氏名@>様\r\n\r\nいつもありがとうございます。\r\n新商品のご案内です。\r\n"))
db.commit()
PY

# The first free display number.
display=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY="$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
"$build/Orvx40" >"$work/orvx40.log" 2>&1 &
app_pid=$!

# Wait for the main window, then give it a moment to paint.
shot() {  # window name, file name
  for _ in $(seq 100); do
    if xwd -silent -name "$1" -out "$work/shot.xwd" 2>/dev/null; then
      sleep 1
      xwd -silent -name "$1" -out "$work/shot.xwd"
      /usr/bin/python3 "$here/scripts/xwd_to_png.py" "$work/shot.xwd" "$out/$2"
      echo "$out/$2"
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "screenshots: window \"$1\" did not appear" >&2
  cat "$work/orvx40.log" >&2
  return 1
}
shot "Orvelle4" "frmOrvex.png"
# A new database has no addresses for "_main", so start-up has opened the
# account settings window inside the main window.
shot "Orvelle4" "frmLogin.png"

# A dialog opened from the main window's menus: give the main window the
# keyboard, type the keys, and take the window whose title appears.
dialog_shot() {  # title, file name, keys...
  local title="$1" file="$2"
  shift 2
  local main_id
  main_id="$(xdotool search --name '^Orvelle4$' | head -1)"
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 150 "$@"
  local id=""
  for _ in $(seq 50); do
    id="$(xdotool search --name "^${title}\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && break
    sleep 0.2
  done
  if [ -z "$id" ]; then
    echo "screenshots: window \"$title\" did not appear" >&2
    return 1
  fi
  sleep 1
  xwd -silent -id "$id" -out "$work/shot.xwd"
  /usr/bin/python3 "$here/scripts/xwd_to_png.py" "$work/shot.xwd" "$out/$file"
  echo "$out/$file"
  xdotool windowfocus --sync "$id" key Escape
}

# Settings menu, its last item: the options dialog.
dialog_shot "ｵﾌﾟｼｮﾝ" "frmOption.png" alt+s Up Return
# File menu: the export and import of formats and templates.
dialog_shot "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ出力" "frmExport.png" alt+f e
dialog_shot "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ取込" "frmImport.png" alt+f i

# The received-mail window, opened from the View menu ("ﾒｰﾙ受信・仕訳...");
# it lives inside the main window.
if command -v xdotool >/dev/null; then
  main_id="$(xdotool search --name '^Orvelle4$' | head -1)"
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 150 alt+v Down Down Return
  sleep 1
  shot "Orvelle4" "frmGetMail.png"

  # The sorting format editor, from the Settings menu's first item
  # ("受信・仕訳設定..."), showing the sample format.
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 150 alt+s Return
  sleep 1
  shot "Orvelle4" "frmSiwake.png"

  # Its item page: a click low on the page bar at the main window's right edge.
  eval "$(xdotool getwindowgeometry --shell "$main_id")"
  xdotool mousemove --window "$main_id" $((WIDTH - 6)) $((HEIGHT * 3 / 4)) click 1
  sleep 1
  shot "Orvelle4" "frmField.png"

  # Its two dialogs, reached by the keyboard from the page's first button
  # (back past "仕訳検証" to "自動設定"): the mail picker of "自動設定", after
  # Yes to the question about the items already entered, and then, one Tab
  # on, the check window of "仕訳検証".
  find_window() {  # title (a regular expression); prints the window id, empty when none came
    local id=""
    for _ in $(seq 50); do
      id="$(xdotool search --name "^${1}\$" 2>/dev/null | head -1 || true)"
      [ -n "$id" ] && break
      sleep 0.2
    done
    echo "$id"
  }
  window_shot() {  # window id, file name; closes the window with Escape
    sleep 1
    xwd -silent -id "$1" -out "$work/shot.xwd"
    /usr/bin/python3 "$here/scripts/xwd_to_png.py" "$work/shot.xwd" "$out/$2"
    echo "$out/$2"
    xdotool windowfocus --sync "$1" key Escape
    sleep 0.5
  }
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 200 shift+Tab shift+Tab shift+Tab space
  question="$(find_window '仕訳設定\(項目\)')"
  [ -n "$question" ] && xdotool windowfocus --sync "$question" key y
  picker="$(find_window "ﾒｰﾙから自動的に項目設定をする")"
  if [ -n "$picker" ]; then window_shot "$picker" "frmAutoSetting.png"
  else echo "screenshots: the mail picker did not appear" >&2; fi
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 200 Tab space
  check="$(find_window "仕訳設定検証")"
  if [ -n "$check" ]; then window_shot "$check" "frmValidation.png"
  else echo "screenshots: the check window did not appear" >&2; fi

  # The merge template editor, from the Settings menu's second item
  # ("差込ﾃﾝﾌﾟﾚｰﾄ作成..."), showing the sample template; its text and options
  # pages follow with each click low on the page bar.
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 150 alt+s Down Return
  sleep 1
  shot "Orvelle4" "frmPatern.png"
  xdotool mousemove --window "$main_id" $((WIDTH - 6)) $((HEIGHT * 3 / 4)) click 1
  sleep 1
  shot "Orvelle4" "frmTemplate.png"
  xdotool mousemove --window "$main_id" $((WIDTH - 6)) $((HEIGHT * 3 / 4)) click 1
  sleep 1
  shot "Orvelle4" "frmTemplate_option.png"

  # The merge-send window, from the View menu ("差込送信..."): Down in its
  # template box chooses the sample template, which lists its mails with the
  # preview of the first; Enter on the list opens the mail editor.
  xdotool windowfocus --sync "$main_id"
  xdotool key --delay 150 alt+v Down Down Down Return
  sleep 1
  xdotool key --delay 150 Down
  sleep 1
  shot "Orvelle4" "frmSendMail.png"
  dialog_shot "メール修正" "frmMailEdit.png" Return
fi
