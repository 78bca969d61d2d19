-- Creation script of a book on SQLite. Statements are separated by lines "GO" and run one by
-- one. Text columns compare without letter case (NOCASE); money columns are NUMERIC, dates are
-- "yyyy-mm-dd" text. The engine has no stored procedures: ClearData and InitData are the named
-- statement groups at the end, which the creation run skips and which run on request.
DROP TABLE IF EXISTS TabOperRecord
GO
DROP TABLE IF EXISTS TabRule
GO
DROP TABLE IF EXISTS TabStoreDuct
GO
DROP TABLE IF EXISTS tabAuthor
GO
DROP TABLE IF EXISTS tabCheck
GO
DROP TABLE IF EXISTS tabClient
GO
DROP TABLE IF EXISTS tabCltType
GO
DROP TABLE IF EXISTS tabCrtCode
GO
DROP TABLE IF EXISTS tabDuctIn
GO
DROP TABLE IF EXISTS tabGetTxt
GO
DROP TABLE IF EXISTS tabGramCode
GO
DROP TABLE IF EXISTS tabMan
GO
DROP TABLE IF EXISTS tabOrder
GO
DROP TABLE IF EXISTS tabOrderSub
GO
DROP TABLE IF EXISTS tabOrg
GO
DROP TABLE IF EXISTS tabPlace
GO
DROP TABLE IF EXISTS tabPower
GO
DROP TABLE IF EXISTS tabPrdtType
GO
DROP TABLE IF EXISTS tabProduct
GO
DROP TABLE IF EXISTS tabStorage
GO
DROP TABLE IF EXISTS tabDuctOut
GO
DROP TABLE IF EXISTS tabDuctOutSub
GO
DROP TABLE IF EXISTS TabIntro
GO
DROP TABLE IF EXISTS tabBookMeta
GO
CREATE TABLE TabOperRecord (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ManID VARCHAR(50) COLLATE NOCASE,
    OperDate VARCHAR(50) COLLATE NOCASE,
    IpAddress VARCHAR(50) COLLATE NOCASE,
    OperType VARCHAR(50) COLLATE NOCASE,
    WinFlag VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE
)
GO
CREATE TABLE TabRule (
    TypeID INTEGER NOT NULL,
    MyCode VARCHAR(50) COLLATE NOCASE,
    RuleFlg INTEGER,
    Remark VARCHAR(255) COLLATE NOCASE
)
GO
CREATE TABLE TabStoreDuct (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PID INTEGER,
    PlaceID INTEGER,
    DuctID INTEGER,
    RecDate TEXT,
    Remark VARCHAR(255) COLLATE NOCASE,
    pNumber NUMERIC,
    CostPrice NUMERIC,
    CostMoney NUMERIC,
    WinFlag INTEGER,
    WholeNo INTEGER,
    StrikeFlag INTEGER,
    BillNo VARCHAR(50) COLLATE NOCASE,
    hasOutNo NUMERIC,
    BarCode VARCHAR(50) COLLATE NOCASE,
    StoreFlag SMALLINT
)
GO
CREATE TABLE tabAuthor (
    ID INTEGER NOT NULL,
    AuthorNum INTEGER,
    YearNo VARCHAR(50) COLLATE NOCASE
)
GO
CREATE TABLE tabCheck (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChkNo VARCHAR(255) COLLATE NOCASE,
    ChkDate TEXT,
    PlaceID INTEGER,
    ProductID INTEGER,
    CNumber NUMERIC,
    CostPrice NUMERIC,
    TolMoney NUMERIC,
    Remark VARCHAR(255) COLLATE NOCASE,
    WholeNo INTEGER,
    StrikeFlag INTEGER,
    PUnit VARCHAR(50) COLLATE NOCASE,
    MasterNumber NUMERIC,
    TolStoreNum NUMERIC,
    TolNowNum NUMERIC,
    TolWinOrNot NUMERIC,
    AuditFlag INTEGER
)
GO
CREATE TABLE tabClient (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ClientNO VARCHAR(50) COLLATE NOCASE,
    ClientName VARCHAR(255) COLLATE NOCASE,
    ClGrdID VARCHAR(50) COLLATE NOCASE,
    TypeID INTEGER,
    ManName VARCHAR(255) COLLATE NOCASE,
    Phone VARCHAR(255) COLLATE NOCASE,
    Fax VARCHAR(50) COLLATE NOCASE,
    Mobile VARCHAR(50) COLLATE NOCASE,
    ImpInfo VARCHAR(255) COLLATE NOCASE,
    AccountNo VARCHAR(50) COLLATE NOCASE,
    DutiesNo VARCHAR(50) COLLATE NOCASE,
    Address VARCHAR(255) COLLATE NOCASE,
    Commerce VARCHAR(50) COLLATE NOCASE,
    AccountRec NUMERIC,
    Remark VARCHAR(255) COLLATE NOCASE,
    CSFlag INTEGER,
    Rebate REAL,
    CreditDegree NUMERIC,
    classID INTEGER
)
GO
CREATE TABLE tabCltType (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pCltType INTEGER,
    CltName VARCHAR(100) COLLATE NOCASE,
    remark VARCHAR(100) COLLATE NOCASE
)
GO
CREATE TABLE tabCrtCode (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    tmpCode VARCHAR(12) COLLATE NOCASE NOT NULL
)
GO
CREATE TABLE tabDuctIn (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Flag INTEGER,
    SupplyID INTEGER,
    PlaceID INTEGER,
    InComeNo VARCHAR(50) COLLATE NOCASE,
    CurDate TEXT,
    ContractNo VARCHAR(50) COLLATE NOCASE,
    TestNo VARCHAR(50) COLLATE NOCASE,
    GiveMan VARCHAR(50) COLLATE NOCASE,
    GetMan VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    WholeNo INTEGER NOT NULL
)
GO
CREATE TABLE tabGetTxt (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName VARCHAR(50) COLLATE NOCASE,
    BarRecNo VARCHAR(50) COLLATE NOCASE,
    DuctID INTEGER,
    SupplyID INTEGER,
    pNumber NUMERIC,
    ContractNo VARCHAR(50) COLLATE NOCASE,
    BillNo VARCHAR(50) COLLATE NOCASE,
    isSel SMALLINT,
    CrtDate TEXT
)
GO
CREATE TABLE tabGramCode (
    TypeID INTEGER NOT NULL,
    RecordID INTEGER NOT NULL,
    MyCode VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE
)
GO
CREATE TABLE tabMan (
    ManID VARCHAR(50) COLLATE NOCASE PRIMARY KEY,
    OrgID VARCHAR(50) COLLATE NOCASE,
    ManName VARCHAR(50) COLLATE NOCASE,
    Age INTEGER,
    Sex INTEGER,
    Learn INTEGER,
    CardNo VARCHAR(50) COLLATE NOCASE,
    Address VARCHAR(200) COLLATE NOCASE,
    ZIP VARCHAR(50) COLLATE NOCASE,
    Tel VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    TypeID INTEGER,
    Barcode VARCHAR(50) COLLATE NOCASE,
    basePay NUMERIC,
    PrizePay NUMERIC,
    otherPay NUMERIC,
    Tolpay NUMERIC,
    pPath VARCHAR(50) COLLATE NOCASE,
    jobs VARCHAR(50) COLLATE NOCASE,
    pImage BLOB
)
GO
CREATE TABLE tabOrder (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    OrderNo VARCHAR(50) COLLATE NOCASE,
    OrderDate TEXT,
    Man VARCHAR(10) COLLATE NOCASE,
    ClientName VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(100) COLLATE NOCASE
)
GO
CREATE TABLE tabOrderSub (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Pid INTEGER NOT NULL,
    BarCode VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(100) COLLATE NOCASE
)
GO
CREATE TABLE tabOrg (
    OrgID VARCHAR(50) COLLATE NOCASE PRIMARY KEY,
    POrgID VARCHAR(50) COLLATE NOCASE,
    GradeNo INTEGER NOT NULL,
    OrgName VARCHAR(255) COLLATE NOCASE,
    MangerID VARCHAR(50) COLLATE NOCASE,
    State VARCHAR(255) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    ChdNum INTEGER
)
GO
CREATE TABLE tabPlace (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PlaceNo VARCHAR(50) COLLATE NOCASE,
    PlaceName VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    ManName VARCHAR(50) COLLATE NOCASE,
    Tel VARCHAR(50) COLLATE NOCASE,
    Fax VARCHAR(50) COLLATE NOCASE,
    PosUseFlag INTEGER,
    StoreCost NUMERIC,
    PlaceType VARCHAR(50) COLLATE NOCASE,
    PlaceFlag INTEGER,
    IsMaster INTEGER
)
GO
CREATE TABLE tabPower (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Acct VARCHAR(50) COLLATE NOCASE,
    Pwd VARCHAR(50) COLLATE NOCASE,
    Qx VARCHAR(2000) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    ComType INTEGER,
    Style SMALLINT,
    PlaceID VARCHAR(50) COLLATE NOCASE
)
GO
CREATE TABLE tabPrdtType (
    PrdtTypeId INTEGER PRIMARY KEY AUTOINCREMENT,
    pPrdtType INTEGER,
    prdtName VARCHAR(50) COLLATE NOCASE,
    remark VARCHAR(50) COLLATE NOCASE
)
GO
CREATE TABLE tabProduct (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ProductNO VARCHAR(50) COLLATE NOCASE,
    ProductName VARCHAR(50) COLLATE NOCASE,
    CUnit VARCHAR(50) COLLATE NOCASE,
    specs VARCHAR(50) COLLATE NOCASE,
    ColorText VARCHAR(50) COLLATE NOCASE,
    ply VARCHAR(10) COLLATE NOCASE,
    dNumber VARCHAR(10) COLLATE NOCASE,
    typeNO VARCHAR(50) COLLATE NOCASE,
    ComeFrom VARCHAR(50) COLLATE NOCASE,
    PImageExt VARCHAR(100) COLLATE NOCASE,
    PImage BLOB,
    PImageExt2 VARCHAR(100) COLLATE NOCASE,
    PImage2 BLOB,
    isOut SMALLINT DEFAULT 0,
    chishu INTEGER,
    sellPrice NUMERIC,
    indate TEXT,
    TypeID INTEGER,
    CostPrice NUMERIC,
    BarCode VARCHAR(50) COLLATE NOCASE
)
GO
CREATE TABLE tabStorage (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    BarRecNo VARCHAR(50) COLLATE NOCASE,
    PlaceID INTEGER,
    ProductID INTEGER,
    SNumber NUMERIC,
    SupplyID INTEGER,
    CurDate TEXT,
    ContractNo VARCHAR(50) COLLATE NOCASE,
    isState SMALLINT DEFAULT 0
)
GO
CREATE TABLE tabDuctOut (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Flag INTEGER,
    GetDuctDept VARCHAR(50) COLLATE NOCASE,
    PlaceID INTEGER,
    OutComeNo VARCHAR(50) COLLATE NOCASE,
    CurDate TEXT,
    ContractNo VARCHAR(50) COLLATE NOCASE,
    WrkNo VARCHAR(50) COLLATE NOCASE,
    WrkGrp VARCHAR(50) COLLATE NOCASE,
    GetMan VARCHAR(50) COLLATE NOCASE,
    GiveMan VARCHAR(50) COLLATE NOCASE,
    Remark VARCHAR(255) COLLATE NOCASE,
    WholeNo INTEGER NOT NULL
)
GO
CREATE TABLE tabDuctOutSub (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PID INTEGER,
    BarCode VARCHAR(50) COLLATE NOCASE,
    ContractNo VARCHAR(50) COLLATE NOCASE,
    DuctID INTEGER,
    SupplyName VARCHAR(50) COLLATE NOCASE,
    pNumber NUMERIC,
    InDate TEXT
)
GO
CREATE TABLE TabIntro (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IntroID VARCHAR(50) COLLATE NOCASE,
    IntroedID VARCHAR(50) COLLATE NOCASE,
    IntrTime TEXT,
    Remark VARCHAR(255) COLLATE NOCASE
)
GO
-- The book's identity: a random id written once at creation, which a restore compares with the
-- backup's so that one book's backup never lands in another. Not one of the book's tables
-- (Schema::tableNames): books made before it existed are complete without it.
CREATE TABLE tabBookMeta (
    MetaKey VARCHAR(50) NOT NULL PRIMARY KEY,
    MetaValue VARCHAR(255)
)
GO
INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookId', lower(hex(randomblob(16))))
GO
-- No barcode is ever in stock or held twice, whichever workstation saves.
CREATE UNIQUE INDEX ux_tabStorage_BarRecNo ON tabStorage (BarRecNo)
GO
CREATE UNIQUE INDEX ux_tabGetTxt_BarRecNo ON tabGetTxt (BarRecNo)
GO
-- One counter row per counter and year, even when two workstations create it at once.
CREATE UNIQUE INDEX ux_tabAuthor_ID_YearNo ON tabAuthor (ID, YearNo)
GO
CREATE INDEX ix_tabProduct_ProductNO ON tabProduct (ProductNO)
GO
CREATE INDEX ix_tabProduct_TypeID ON tabProduct (TypeID)
GO
CREATE INDEX ix_tabStorage_ProductID ON tabStorage (ProductID)
GO
CREATE INDEX ix_tabStorage_PlaceID ON tabStorage (PlaceID)
GO
-- One document a number across both kinds, whichever workstation saves.
CREATE UNIQUE INDEX ux_tabDuctIn_InComeNo ON tabDuctIn (InComeNo)
GO
CREATE INDEX ix_TabStoreDuct_PID ON TabStoreDuct (PID)
GO
CREATE INDEX ix_TabStoreDuct_DuctID ON TabStoreDuct (DuctID)
GO
CREATE INDEX ix_TabStoreDuct_BarCode ON TabStoreDuct (BarCode)
GO
CREATE INDEX ix_tabDuctOut_OutComeNo ON tabDuctOut (OutComeNo)
GO
CREATE INDEX ix_tabDuctOutSub_PID ON tabDuctOutSub (PID)
GO
CREATE INDEX ix_tabDuctOutSub_BarCode ON tabDuctOutSub (BarCode)
GO
CREATE INDEX ix_tabDuctOutSub_DuctID ON tabDuctOutSub (DuctID)
GO
CREATE INDEX ix_tabOrderSub_Pid ON tabOrderSub (Pid)
GO
CREATE INDEX ix_tabOrderSub_BarCode ON tabOrderSub (BarCode)
GO
CREATE INDEX ix_tabClient_ClientNO ON tabClient (ClientNO)
GO
CREATE INDEX ix_tabPower_Acct ON tabPower (Acct)
GO
CREATE INDEX ix_tabMan_OrgID ON tabMan (OrgID)
GO
CREATE INDEX ix_tabMan_Barcode ON tabMan (Barcode)
GO
CREATE INDEX ix_tabGramCode_TypeID ON tabGramCode (TypeID, RecordID)
GO
CREATE INDEX ix_tabCrtCode_tmpCode ON tabCrtCode (tmpCode)
GO
-- The inventory reports: the stock book sums movement lines per product up to a day from this
-- index alone; the movements and the order lines pick their documents by date. "IF NOT EXISTS":
-- Schema::upgrade() runs these statements again on books made before them.
CREATE INDEX IF NOT EXISTS ix_TabStoreDuct_DuctID_RecDate ON TabStoreDuct (DuctID, RecDate, pNumber)
GO
CREATE INDEX IF NOT EXISTS ix_tabDuctIn_CurDate ON tabDuctIn (CurDate)
GO
CREATE INDEX IF NOT EXISTS ix_tabOrder_OrderDate ON tabOrder (OrderDate)
GO
-- Production requisition lines keep the stock row they took the item from (its ID, warehouse
-- and reservation beside the supplier, date, contract and quantity the table has), so that
-- deleting the requisition puts the row back as it was. Books made without these columns get
-- them from the requisition's first save (DuctOutStore::ensureStockColumns).
ALTER TABLE tabDuctOutSub ADD COLUMN StoreID INTEGER
GO
ALTER TABLE tabDuctOutSub ADD COLUMN StorePlaceID INTEGER
GO
ALTER TABLE tabDuctOutSub ADD COLUMN StoreState INTEGER
GO
-- Every movement line (stock documents, production documents, order lines) takes its place in
-- the book's one movement sequence (counter 8 of tabAuthor) when it is written: an item's latest
-- movement is the line with the highest MoveSeq, whichever table holds it. Lines written before
-- the sequence existed have none and count as older than every line that has one. Return lines
-- keep in StorePlaceID the warehouse they put the item into. Schema::upgrade() adds the columns
-- to books made before them.
ALTER TABLE TabStoreDuct ADD COLUMN MoveSeq INTEGER
GO
ALTER TABLE tabDuctOutSub ADD COLUMN MoveSeq INTEGER
GO
ALTER TABLE tabOrderSub ADD COLUMN MoveSeq INTEGER
GO
-- One number a kind: orders, and production documents per kind, as stock documents already are.
-- Schema::upgrade() adds them to older books that hold no repeated number.
CREATE UNIQUE INDEX IF NOT EXISTS ux_tabOrder_OrderNo ON tabOrder (OrderNo)
GO
CREATE UNIQUE INDEX IF NOT EXISTS ux_tabDuctOut_Flag_OutComeNo ON tabDuctOut (Flag, OutComeNo)
GO
-- BEGIN GROUP ClearData
DELETE FROM tabAuthor
GO
DELETE FROM tabCheck
GO
DELETE FROM tabClient
GO
DELETE FROM tabCltType
GO
DELETE FROM tabCrtCode
GO
DELETE FROM tabMan
GO
DELETE FROM tabGramCode
GO
DELETE FROM tabGetTxt
GO
DELETE FROM tabDuctIn
GO
DELETE FROM tabOrder
GO
DELETE FROM tabOrderSub
GO
DELETE FROM tabOrg
GO
DELETE FROM tabPlace
GO
DELETE FROM tabPower
GO
DELETE FROM tabProduct
GO
DELETE FROM TabRule
GO
DELETE FROM tabStorage
GO
DELETE FROM TabStoreDuct
GO
-- END GROUP
-- BEGIN GROUP InitData
INSERT INTO tabPlace (PlaceNo, PlaceName, Remark, PosUseFlag) VALUES ('00000', '主仓库', '主仓库', 0)
GO
INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('00000', '1普通供应商', 1)
GO
INSERT INTO tabClient (ClientNO, ClientName, CSFlag) VALUES ('00001', '1普通客户', 0)
GO
INSERT INTO tabOrg (OrgID, POrgID, GradeNo, OrgName, ChdNum) VALUES ('0', '-1', 0, '总公司', 0)
GO
INSERT INTO tabPrdtType (pPrdtType, prdtName, remark) VALUES (0, '总分类', '')
GO
INSERT INTO tabCltType (pCltType, CltName, remark) VALUES (0, '总分类', '')
GO
INSERT INTO tabPower (Acct, Pwd, Qx, ComType) VALUES ('admin', '', '110,101,102,103,104,309,310,311,410,411', 1)
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (0, 0, '2005')
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (1, 0, '2005')
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (2, 0, '2005')
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (3, 0, '2005')
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (4, 0, '2005')
GO
INSERT INTO tabAuthor (ID, AuthorNum, YearNo) VALUES (5, 0, '2005')
GO
-- END GROUP
