#!/usr/bin/env bash
# The clerk's tour at 1366 × 768 under a window manager: seeds the shipped demo book with a few
# products, held barcodes and a person, starts stockdesk on it and leaves a picture of the main
# window, the registry, the import window, a stock-in with its print preview, the tiled windows, the
# question asked when quitting, and a production requisition and return with their print previews.
# Usage: screenshot-tour.sh <stockdesk> <Config.ini> <out-dir>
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
# A small organisation for the personnel window.
db.executescript("""
UPDATE tabOrg SET ChdNum = 2 WHERE OrgID = '0';
INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, MangerID, State, Remark, ChdNum) VALUES
    ('001', '0', 1, '生产部', '001001', '一楼', '', 3), ('00101', '001', 2, '一车间', '', '', '', 0),
    ('002', '0', 1, '销售部', '', '二楼', '', 1);
INSERT INTO TabRule (TypeID, MyCode) VALUES (1, '经理'), (2, '职员');
INSERT INTO tabMan (ManID, OrgID, ManName, Age, Sex, Learn, TypeID, Barcode, basePay, PrizePay, otherPay, Tolpay,
    jobs, CardNo, Tel, Address) VALUES
    ('001001', '001', '王建国', 38, 0, 0, 1, 'Y0001', 3000, 500, 200, 3700, '车间主任', '110101198801011234',
     '13800000001', '杭州'),
    ('001002', '001', '李秀英', 26, 1, 6, 2, 'Y0002', 2200, 0, 0, 2200, '', '', '', ''),
    ('002001', '002', '赵敏', 30, 1, 1, 2, 'Y0003', 2500, 300, 0, 2800, '', '', '', '');
INSERT INTO TabIntro (IntroID, IntroedID, IntrTime, Remark) VALUES ('001001', '002001', date('now'), '老同学');
""")
for i in range(1, 13):
    code = "69010000%04d" % i
    db.execute("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, typeNO, "
               "chishu, sellPrice, isOut, indate) VALUES (?, ?, '个', '150D/48F', '本白', '0.3', '12', 'YH-%d', 1200, 12.5, 0, "
               "date('now'))" % i, (code, "涤纶低弹丝线轴 %d 号" % i))
    db.execute("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES (?, date('now'))", (code,))
db.execute("INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('X-UNREGISTERED', date('now'))")
# In stock in 主仓库 for the production requisition; product codes and a supplier's account code
# for the return's composite barcodes.
db.execute("INSERT INTO tabClient (ClientNO, ClientName, CSFlag, AccountNo) VALUES ('00012', '华东纺织', 1, '12')")
for i in range(1, 5):
    code = "6902000000%d" % i
    db.execute("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, typeNO, chishu, isOut, "
               "BarCode) VALUES (?, ?, '轴', '300D/96F', '本白', '0.3', 'YH-9', 800, 0, ?)",
               (code, "涤纶长丝线轴 %d 号" % i, "P%d" % i))
    db.execute("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
               "SELECT ProductNO, 1, ID, 800 + ?, 1, date('now'), 'HT-2026-07' FROM tabProduct WHERE ProductNO = ?",
               (i * 25, code))
db.commit()
PY
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    STOCKDESK_SNAPSHOT="$0/tour.png" STOCKDESK_SNAPSHOT_USER=admin STOCKDESK_SNAPSHOT_TOUR=1 timeout 90 "$1"
' "$out" "$exe"
ls "$out"/tour-*.png
