#!/usr/bin/env bash
# The clerk's tour at 1366 × 768 under a window manager: seeds the shipped demo book with a few
# products, held barcodes and a person, starts stockdesk on it and leaves a picture of the main
# window, the registry, the import window, a stock-in with its print preview, the tiled windows and
# the question asked when quitting. Usage: screenshot-tour.sh <stockdesk> <Config.ini> <out-dir>
set -euo pipefail
exe=$1 config=$2 out=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$config" "$home/Config.ini"
# The shipped print templates, as beside the program.
cp -r "$(dirname "$exe")/DB" "$home/" 2>/dev/null || true
mkdir -p "$home/config" "$out"
rm -f "$out"/tour*.png
export STOCKDESK_HOME=$home XDG_CONFIG_HOME=$home/config
# First start creates the demo book.
STOCKDESK_SNAPSHOT=$out/tour.png STOCKDESK_SNAPSHOT_USER=admin \
    timeout 60 xvfb-run -a -s "-screen 0 1366x768x24" "$exe" >/dev/null 2>&1
python3 - "$home/Books/demo.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO tabMan (ManID, ManName) VALUES ('001', '张三')")
for i in range(1, 13):
    code = "69010000%04d" % i
    db.execute("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, typeNO, "
               "chishu, sellPrice, isOut, indate) VALUES (?, ?, '个', '150D/48F', '本白', '0.3', '12', 'YH-%d', 1200, 12.5, 0, "
               "date('now'))" % i, (code, "涤纶低弹丝线轴 %d 号" % i))
    db.execute("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, date('now'))", (code,))
db.execute("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('X-UNREGISTERED', date('now'))")
# Client categories with their clients, and the ground colours.
root = db.execute("SELECT MIN(id) FROM tabCltType").fetchone()[0]
for name in ("批发客户", "零售客户"):
    db.execute("INSERT INTO tabCltType (pCltType, CltName) VALUES (?, ?)", (root, name))
north = db.execute("INSERT INTO tabCltType (pCltType, CltName) VALUES "
                   "((SELECT id FROM tabCltType WHERE CltName = '批发客户'), '华北区')").lastrowid
for i, (name, man) in enumerate([("长江纺织贸易有限公司", "王五"), ("黄河线业商行", "赵六"), ("珠江服装厂", "钱七")]):
    db.execute("INSERT INTO tabClient (ClientNO, ClientName, ClGrdID, CreditDegree, AccountRec, ManName, Phone, "
               "Address, CSFlag, classID) VALUES (?, ?, ?, ?, 0, ?, '0571-8888000%d', '杭州市西湖路%d号', 0, ?)" % (i, i + 1),
               ("K%03d" % (i + 1), name, "880%d" % i, 5000 * (i + 1), man, north if i == 0 else root + 1))
for i, code in enumerate(["本白", "米黄", "藏青", "大红"]):
    db.execute("INSERT INTO tabGramCode (TypeID, RecordID, MyCode, Remark) VALUES (0, ?, ?, ?)", (i, code, code + "色线"))
db.commit()
PY
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    STOCKDESK_SNAPSHOT="$0/tour.png" STOCKDESK_SNAPSHOT_USER=admin STOCKDESK_SNAPSHOT_TOUR=1 timeout 90 "$1"
' "$out" "$exe"
ls "$out"/tour-*.png
