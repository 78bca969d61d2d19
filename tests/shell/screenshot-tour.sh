#!/usr/bin/env bash
# The clerk's tour at 1366 × 768 under a window manager: seeds the shipped demo book with a few
# products, held barcodes and a person, starts stockdesk on it and leaves a picture of the main
# window, the registry, the import window, a stock-in with its print preview, the tiled windows, the
# question asked when quitting, the browsing, order and personnel windows, the movement report with
# its print preview, the clients, a code list, the stock-in journal, the suppliers, and a production
# requisition and return with their print previews, the upload archive, the book check and a delete
# the movement rule refuses.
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
# A month of movements for the report: items received on the 1st, two of them issued today (other
# products than the held ones, registered long ago, so the earlier steps show what they did).
db.execute("INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('00002', '华丰纺织有限公司', 1)")
sup = db.execute("SELECT ID FROM tabClient WHERE ClientNO = '00002'").fetchone()[0]
cli = db.execute("SELECT ID FROM tabClient WHERE ClientNO = '00001'").fetchone()[0]
db.execute("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
           "VALUES (0, ?, 1, 'RK-TOUR-01', date('now', 'start of month'), 9001)", (sup,))
rk = db.execute("SELECT ID FROM tabDuctIn WHERE InComeNo = 'RK-TOUR-01'").fetchone()[0]
db.execute("INSERT INTO tabDuctIn (Flag, SupplyID, PlaceID, InComeNo, CurDate, WholeNo) "
           "VALUES (1, ?, 1, 'CK-TOUR-01', date('now'), 9002)", (cli,))
ck = db.execute("SELECT ID FROM tabDuctIn WHERE InComeNo = 'CK-TOUR-01'").fetchone()[0]
for i in range(1, 7):
    code = "69020000%04d" % i
    db.execute("INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, ColorText, ply, dNumber, typeNO, "
               "chishu, sellPrice, isOut, indate) VALUES (?, ?, '浙江', '75D/36F', '浅灰', '0.2', '8', 'YH-2%d', "
               "1500, 9.8, ?, date('now', '-400 days'))" % i, (code, "锦纶长丝线轴 %d 号" % i, 1 if i <= 2 else 0))
    pid = db.execute("SELECT ID FROM tabProduct WHERE ProductNO = ?", (code,)).fetchone()[0]
    db.execute("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
               "VALUES (?, ?, ?, 1, 1500, date('now', 'start of month'), 0)", (rk, code, pid))
    if i <= 2:
        db.execute("INSERT INTO TabStoreDuct (PID, BarCode, DuctID, PlaceID, pNumber, RecDate, StoreFlag) "
                   "VALUES (?, ?, ?, 1, -1500, date('now'), 1)", (ck, code, pid))
    else:
        db.execute("INSERT INTO tabStorage (BarRecNo, PlaceID, ProductID, SNumber, SupplyID, CurDate, ContractNo) "
                   "VALUES (?, 1, ?, 1500, ?, date('now', 'start of month'), '')", (code, pid, sup))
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
# Three scan files in the upload archive of this month, with their GBK index.
python3 - "$home/Uploads" <<'PY'
import datetime, os, sys
now = datetime.datetime.now()
month = os.path.join(sys.argv[1], now.strftime("%Y-%m"))
os.makedirs(month, exist_ok=True)
files = [
    ("file", "/home/仓库/扫描/十二月盘点.txt", "条码甲\r\n690100000001\r\n690100000002\r\n"),
    ("terminal", "DT900 COM1 (/dev/ttyS0)",
     "客户代码,序列号,条码\r\n" + "".join("C01,%03d,69010000%04d\r\n" % (i, i) for i in range(1, 13))),
    ("loader", "DT900 load.exe", "1,2026-12-01,690200000003\r\n2,2026-12-01,690200000004\r\n"),
]
with open(os.path.join(month, "index.txt"), "wb") as index:
    for n, (kind, source, text) in enumerate(files):
        t = now - datetime.timedelta(minutes=40 * (len(files) - n))
        name = t.strftime("%Y%m%d-%H%M%S-000-") + kind + ".txt"
        with open(os.path.join(month, name), "wb") as f:
            f.write(text.encode("gbk"))
        lines = sum(1 for l in text.split("\r\n") if l.strip())
        index.write(("%s\tadmin\t%s\t%s\t%d\t%s\r\n" % (t.strftime("%Y-%m-%d %H:%M:%S"), kind, source, lines, name))
                    .encode("gbk"))
PY
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    STOCKDESK_SNAPSHOT="$0/tour.png" STOCKDESK_SNAPSHOT_USER=admin STOCKDESK_SNAPSHOT_TOUR=1 timeout 90 "$1"
' "$out" "$exe"
ls "$out"/tour-*.png
