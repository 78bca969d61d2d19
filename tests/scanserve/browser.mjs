// The handheld's page in a real browser (Debian's chromium, headless, at a phone's size) against
// a scanserve it starts and stops itself. The calling test prepared the book and checks the
// holding area and the archive afterwards.
//
//   node browser.mjs            environment: SCANSERVE_BIN, SCANSERVE_SHOTS, CHROMIUM, and the
//                               book's STOCKDESK_HOME / XDG_CONFIG_HOME
// Prints one line "RESULT <json>" at the end; exits non-zero at the first step that failed.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const bin = process.env.SCANSERVE_BIN;
const shots = process.env.SCANSERVE_SHOTS || '/tmp/scanserve-shots';
mkdirSync(shots, { recursive: true });

let server = null;
let port = 0;
let serverLog = '';

function startServer(extraEnv = {}) {
  return new Promise((resolve, reject) => {
    const p = spawn(bin, ['--book', 'b1', '--port', String(port), '--host', '127.0.0.1'], {
      env: { ...process.env, ...extraEnv },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    const timer = setTimeout(() => reject(new Error('scanserve did not start: ' + serverLog)), 30000);
    p.stderr.on('data', (d) => { serverLog += d; });
    p.stdout.on('data', (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) { clearTimeout(timer); port = Number(m[1]); server = p; resolve(); }
    });
    p.on('exit', (code) => { if (!server) { clearTimeout(timer); reject(new Error('scanserve ended ' + code + ': ' + serverLog)); } });
  });
}

function stopServer(signal) {
  return new Promise((resolve) => {
    if (!server) return resolve();
    const p = server;
    server = null;
    p.on('exit', () => resolve());
    p.kill(signal);
  });
}

function check(cond, what) {
  if (!cond) throw new Error('failed: ' + what);
}

async function waitText(page, selector, pred, what, timeout = 30000) {
  const end = Date.now() + timeout;
  let last = '';
  while (Date.now() < end) {
    last = (await page.textContent(selector)) ?? '';
    if (pred(last)) return last;
    await page.waitForTimeout(100);
  }
  throw new Error('timed out waiting for ' + what + ' (last: ' + last + ')');
}

// Every scan of the list has had its answer from the server.
async function waitChecked(page) {
  const end = Date.now() + 30000;
  while ((await page.locator('#list li.unknown').count()) > 0) {
    if (Date.now() > end) throw new Error('timed out waiting for the checks');
    await page.waitForTimeout(100);
  }
}

async function signIn(page, account, password) {
  await page.waitForSelector('#signin:not([hidden])');
  await page.fill('#account', account);
  await page.fill('#password', password);
  await page.fill('#device', 'PDA-E2E');
  await page.click('#signinButton');
  await page.waitForSelector('#scan:not([hidden])');
}

async function scanByKeyboard(page, codes) {
  await page.focus('#code');
  for (const c of codes) {
    await page.keyboard.type(c);
    await page.keyboard.press('Enter');
  }
}

const result = {};
const profile = mkdtempSync(join(tmpdir(), 'scanserve-profile-'));
let context = null;
try {
  await startServer();
  const url = `http://127.0.0.1:${port}/`;
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 412, height: 915 },
    deviceScaleFactor: 1,
    isMobile: true,
    hasTouch: true,
    locale: 'zh-CN',
    args: ['--no-sandbox', '--disable-gpu'],
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on('pageerror', (e) => { result.pageErrors = (result.pageErrors || []).concat(String(e)); });

  // Sign in; the wrong password first.
  await page.goto(url);
  await page.waitForSelector('#signin:not([hidden])');
  check(await page.isVisible('#plain'), 'the page says it is plain HTTP');
  await page.screenshot({ path: join(shots, '1-signin.png') });
  await page.fill('#account', 'clerk');
  await page.fill('#password', 'wrong');
  await page.click('#signinButton');
  await waitText(page, '#signinError', (t) => t.includes('错误'), 'the refusal');
  await page.waitForTimeout(1100); // the pause after a failed sign-in
  await signIn(page, 'clerk', 'secret');

  // 100 scans typed into the field as a PDA's scanner types them.
  const first = Array.from({ length: 100 }, (_, i) => 'E2E-' + String(i + 1).padStart(4, '0'));
  await scanByKeyboard(page, first);
  await waitText(page, '#count', (t) => t === '100', '100 scans counted');
  await waitChecked(page);
  await page.screenshot({ path: join(shots, '2-scanned.png') });
  // The same barcode again is refused at once, and undo takes the last one back.
  await scanByKeyboard(page, ['E2E-0001']);
  await waitText(page, '#last', (t) => t.includes('已扫描'), 'the repeat refused');
  check((await page.textContent('#count')) === '100', 'a repeat adds nothing');
  await scanByKeyboard(page, ['UNDO-ME']);
  await waitText(page, '#count', (t) => t === '101', 'one more');
  await page.click('#undo');
  await waitText(page, '#count', (t) => t === '100', 'undone');
  check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'code'), 'the scan field keeps the focus');

  // A reload before sending keeps them.
  await page.reload();
  await page.waitForSelector('#scan:not([hidden])');
  await waitText(page, '#count', (t) => t === '100', 'the scans kept over a reload');
  await page.click('#send');
  await waitText(page, '#last', (t) => t.includes('已发送 100 条'), 'the batch confirmed');
  check((await page.textContent('#count')) === '0', 'the batch is cleared once confirmed');
  await page.screenshot({ path: join(shots, '3-sent.png') });
  result.first = first.length;

  // The network cut mid-send: the server holds the batch, is stopped before it answers, and is
  // started again; the page resends the same batch after signing in again.
  await stopServer('SIGTERM');
  await startServer({ SCANSERVE_TEST_ANSWER_DELAY_MS: '4000' });
  await page.reload();
  await signIn(page, 'clerk', 'secret');
  const second = Array.from({ length: 30 }, (_, i) => 'CUT-' + String(i + 1).padStart(3, '0'));
  await scanByKeyboard(page, second);
  await waitText(page, '#count', (t) => t === '30', '30 scans counted');
  await waitChecked(page);
  await page.click('#send');
  // Held and kept, the answer not yet out: cut.
  const deadline = Date.now() + 15000;
  while (!serverLog.includes('30 个条码') && Date.now() < deadline) await page.waitForTimeout(50);
  check(serverLog.includes('30 个条码'), 'the server held the batch before the cut');
  await stopServer('SIGKILL');
  await waitText(page, '#net', (t) => t.includes('网络中断'), 'the page tells of the cut');
  check((await page.textContent('#outbox')).includes('30'), 'the batch waits for its confirmation');
  await page.screenshot({ path: join(shots, '4-cut.png') });
  await startServer();
  await page.waitForSelector('#signin:not([hidden])', { timeout: 30000 });
  await signIn(page, 'clerk', 'secret');
  await waitText(page, '#last', (t) => t.includes('已发送 30 条'), 'the resend confirmed');
  check(serverLog.includes('重发'), 'the resend was known by its key');
  check((await page.textContent('#outbox')) === '', 'nothing left to send');
  result.second = second.length;

  // 盘点 in the warehouse: an item in stock here is green, one elsewhere red with the reason.
  await page.check('input[value="盘点"]');
  await page.selectOption('#place', { label: 'W9 九号仓' });
  await scanByKeyboard(page, ['STK-HERE', 'STK-AWAY']);
  await waitText(page, '#last', (t) => t.includes('STK-AWAY') && t.includes('其他仓库'), 'the item elsewhere');
  check((await page.getAttribute('#list li:nth-child(2)', 'class')) === 'ok', 'the item here is green');
  check((await page.getAttribute('#list li:nth-child(1)', 'class')) === 'bad', 'the item elsewhere is red');
  await page.screenshot({ path: join(shots, '5-stocktake.png') });
  await page.click('#undo');
  await page.click('#undo');

  // The item lookup.
  await page.click('#tabLookup');
  await page.fill('#lookupCode', 'STK-HERE');
  await page.press('#lookupCode', 'Enter');
  await waitText(page, '#lookupResult', (t) => t.includes('九号仓'), 'the item where it is');
  await page.screenshot({ path: join(shots, '6-lookup.png') });

  // Nothing on the page is wider than the phone.
  for (const view of ['#tabScan', '#tabLookup']) {
    await page.click(view);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= 412, 'the page fits 412 px (' + wide + ')');
  }
  check(!result.pageErrors, 'no script errors: ' + JSON.stringify(result.pageErrors));
  console.log('RESULT ' + JSON.stringify(result));
} catch (e) {
  console.error(String(e && e.stack || e));
  console.error('server log:\n' + serverLog);
  process.exitCode = 1;
} finally {
  if (context) await context.close().catch(() => {});
  await stopServer('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
