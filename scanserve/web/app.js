// The handheld's page: sign in, scan into a batch kept in the browser's storage, send it with an
// idempotency key, and look items up. Nothing leaves the storage before the server confirmed it.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const STORE = 'scanserve.v1';
  let me = null; // the session: account, csrf, mayScan, mayLookUp, book, device
  let places = [];
  let retryTimer = null;
  let sending = false;

  // ---- storage: the open batch and the batch waiting for the server's answer ----
  function load() {
    try {
      const s = JSON.parse(localStorage.getItem(STORE) || '{}');
      return { items: s.items || [], outbox: s.outbox || null, place: s.place || '', purpose: s.purpose || '导入条码', device: s.device || '' };
    } catch (e) {
      return { items: [], outbox: null, place: '', purpose: '导入条码', device: '' };
    }
  }
  let state = load();
  function save() { localStorage.setItem(STORE, JSON.stringify(state)); }

  function newKey() {
    const b = new Uint8Array(16);
    crypto.getRandomValues(b);
    return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  }

  // ---- the server ----
  async function api(method, path, body) {
    const headers = {};
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (method !== 'GET' && me) headers['X-CSRF-Token'] = me.csrf;
    const res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body), credentials: 'same-origin', cache: 'no-store' });
    let data = {};
    try { data = await res.json(); } catch (e) { /* not JSON */ }
    return { status: res.status, data };
  }

  function showNet(text) {
    $('net').textContent = text || '';
    $('net').hidden = !text;
  }

  // ---- feedback ----
  let audio = null;
  function beep(ok) {
    try {
      audio = audio || new (window.AudioContext || window.webkitAudioContext)();
      const o = audio.createOscillator();
      const g = audio.createGain();
      o.frequency.value = ok ? 1200 : 300;
      g.gain.value = 0.15;
      o.connect(g); g.connect(audio.destination);
      o.start(); o.stop(audio.currentTime + (ok ? 0.08 : 0.35));
    } catch (e) { /* no sound */ }
    if (navigator.vibrate) navigator.vibrate(ok ? 40 : [120, 60, 120]);
  }

  function setLast(cls, text) {
    const last = $('last');
    last.className = 'last ' + cls;
    last.textContent = text;
  }

  // ---- views ----
  function showSignIn(message) {
    me = null;
    $('signin').hidden = false;
    $('scan').hidden = true;
    $('who').textContent = '';
    $('signinError').textContent = message || '';
    $('device').value = state.device;
    $('account').focus();
  }

  async function showMain() {
    $('signin').hidden = true;
    $('scan').hidden = false;
    $('who').textContent = me.account + ' · ' + me.device;
    $('plain').hidden = !!me.tls;
    $('tabScan').hidden = !me.mayScan;
    $('tabLookup').hidden = !me.mayLookUp;
    const r = await api('GET', '/api/places');
    if (r.status === 200) {
      places = r.data.places || [];
      const sel = $('place');
      sel.innerHTML = '';
      for (const p of places) {
        const o = document.createElement('option');
        o.value = String(p.id);
        o.textContent = p.number + ' ' + p.name;
        sel.appendChild(o);
      }
      if (state.place && places.some((p) => String(p.id) === state.place)) sel.value = state.place;
      state.place = sel.value;
    }
    for (const r of document.querySelectorAll('input[name=purpose]')) r.checked = r.value === state.purpose;
    tab(me.mayScan ? 'scan' : 'lookup');
    render();
    if (state.outbox) sendOutbox();
  }

  function tab(which) {
    $('scanView').hidden = which !== 'scan';
    $('lookupView').hidden = which !== 'lookup';
    $('tabScan').classList.toggle('active', which === 'scan');
    $('tabLookup').classList.toggle('active', which === 'lookup');
    (which === 'scan' ? $('code') : $('lookupCode')).focus();
  }

  function render() {
    $('count').textContent = String(state.items.length);
    $('outbox').textContent = state.outbox ? '待确认 ' + state.outbox.codes.length + ' 条' : '';
    $('undo').disabled = state.items.length === 0;
    $('send').disabled = sending || (state.items.length === 0 && !state.outbox);
    const list = $('list');
    list.innerHTML = '';
    for (let i = state.items.length - 1; i >= 0 && list.childElementCount < 200; --i) {
      const it = state.items[i];
      const li = document.createElement('li');
      li.className = it.cls;
      const c = document.createElement('span');
      c.textContent = it.code;
      const r = document.createElement('span');
      r.className = 'reason';
      r.textContent = it.reason;
      li.appendChild(c); li.appendChild(r);
      list.appendChild(li);
    }
  }

  // ---- one scan ----
  async function scan(raw) {
    const code = raw.replace(/[\x00-\x20\x7f]+/g, ' ').trim();
    if (!code) return;
    if (code.length > 50 || code.includes(',')) {
      setLast('bad', code + '：条码无效（超过 50 个字符或含逗号），未加入');
      beep(false);
      return;
    }
    const key = code.toUpperCase();
    const inBatch = state.items.some((i) => i.code.toUpperCase() === key) ||
      (state.outbox && state.outbox.codes.some((c) => c.toUpperCase() === key));
    if (inBatch) {
      setLast('bad', code + '：已扫描，未重复加入');
      beep(false);
      return;
    }
    const item = { code, cls: 'unknown', reason: '检查中' };
    state.items.push(item);
    save();
    render();
    setLast('unknown', code + '：检查中…');
    let verdict;
    try {
      const r = await api('GET', '/api/check?code=' + encodeURIComponent(code) + '&place=' + encodeURIComponent(state.place));
      if (r.status === 401) { verdict = { cls: 'unknown', reason: '未检查（请重新登录）' }; showSignIn('登录已失效，请重新登录'); }
      else if (r.status !== 200) verdict = { cls: 'unknown', reason: '未检查：' + (r.data.error || r.status) };
      else verdict = judge(r.data);
    } catch (e) {
      verdict = { cls: 'unknown', reason: '未检查（网络不通）' };
    }
    item.cls = verdict.cls;
    item.reason = verdict.reason;
    save();
    render();
    setLast(verdict.cls, code + '：' + verdict.reason);
    beep(verdict.cls === 'ok');
  }

  function judge(d) {
    if (!d.registered) return { cls: 'bad', reason: '未登记的条码' };
    if (d.held) return { cls: 'bad', reason: '已在暂存区' };
    if (state.purpose === '盘点') {
      if (!d.inStock) return { cls: 'bad', reason: '不在库存中' };
      if (!d.here) return { cls: 'bad', reason: '在其他仓库：' + d.placeName };
      return { cls: 'ok', reason: '在库' };
    }
    if (d.inStock) return { cls: 'ok', reason: '已登记，在库（' + d.placeName + '）' };
    return { cls: 'ok', reason: '已登记' };
  }

  // ---- sending ----
  function send() {
    if (!state.outbox) {
      if (state.items.length === 0) return;
      if (!state.place) { setLast('bad', '请先选择仓库'); return; }
      state.outbox = { key: newKey(), place: state.place, purpose: state.purpose, codes: state.items.map((i) => i.code), items: state.items };
      state.items = [];
      save();
    }
    sendOutbox();
  }

  async function sendOutbox() {
    if (sending || !state.outbox || !me) return;
    sending = true;
    clearTimeout(retryTimer);
    render();
    const box = state.outbox;
    try {
      const r = await api('POST', '/api/scans', { key: box.key, place: Number(box.place), purpose: box.purpose, device: me.device, codes: box.codes });
      if (r.status === 200) {
        state.outbox = null;
        save();
        showNet('');
        setLast('ok', '已发送 ' + r.data.count + ' 条，新增 ' + r.data.added + ' 条' + (r.data.alreadyHeld ? '，' + r.data.alreadyHeld + ' 条已在暂存区' : ''));
        beep(true);
      } else if (r.status === 401) {
        showSignIn('登录已失效，请重新登录；待发送的条码已保存');
      } else if (r.status >= 500 || r.status === 429) {
        showNet('发送失败：' + (r.data.error || r.status) + '。条码已保存，稍后自动重发');
        retryTimer = setTimeout(sendOutbox, 5000);
      } else {
        // Refused as it is: back into the open batch so that it can be corrected.
        state.items = (box.items || box.codes.map((c) => ({ code: c, cls: 'unknown', reason: '' }))).concat(state.items);
        state.outbox = null;
        save();
        setLast('bad', '发送被拒绝：' + (r.data.error || r.status));
        beep(false);
      }
    } catch (e) {
      showNet('网络中断，条码已保存在本机，恢复后自动重发');
      retryTimer = setTimeout(sendOutbox, 3000);
    }
    sending = false;
    render();
  }

  // ---- item lookup ----
  async function lookUp(raw) {
    const code = raw.trim();
    const out = $('lookupResult');
    out.innerHTML = '';
    if (!code) return;
    let r;
    try { r = await api('GET', '/api/item?code=' + encodeURIComponent(code)); } catch (e) { out.textContent = '网络不通'; return; }
    if (r.status !== 200) { out.textContent = r.data.error || ('查询失败 ' + r.status); return; }
    const d = r.data;
    const card = (title) => { const c = document.createElement('div'); c.className = 'card'; const h = document.createElement('h2'); h.textContent = title; c.appendChild(h); out.appendChild(c); return c; };
    const s = card(d.code);
    const p = document.createElement('p');
    p.textContent = d.state;
    s.appendChild(p);
    if (!d.registered) return;
    const dl = document.createElement('dl');
    const add = (k, v) => { if (!v) return; const dt = document.createElement('dt'); dt.textContent = k; const dd = document.createElement('dd'); dd.textContent = v; dl.appendChild(dt); dl.appendChild(dd); };
    add('品名', d.product.name); add('规格', d.product.specs); add('颜色', d.product.color); add('单位', d.product.unit);
    add('所在', d.inStock ? d.place + (d.since ? '（' + d.since + ' 入库）' : '') : '不在库');
    add('预订', (d.reservedBy || []).join('，'));
    s.appendChild(dl);
    const e = card('最近记录');
    const ol = document.createElement('ol');
    ol.className = 'events';
    for (const ev of d.events) {
      const li = document.createElement('li');
      li.textContent = [ev.date, ev.kind, ev.number, ev.place, ev.party, ev.quantity].filter(Boolean).join('  ');
      ol.appendChild(li);
    }
    e.appendChild(ol);
    $('lookupCode').select();
  }

  // ---- camera: the browser's own barcode detector where it has one ----
  let stream = null;
  async function camera() {
    if (!('BarcodeDetector' in window) || !navigator.mediaDevices) return;
    let detector;
    try {
      detector = new window.BarcodeDetector();
      stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: 'environment' } });
    } catch (e) { setLast('bad', '无法打开摄像头：' + e.message); return; }
    const video = $('preview');
    video.srcObject = stream;
    $('video').hidden = false;
    await video.play();
    let lastCode = '';
    const tick = async () => {
      if (!stream) return;
      try {
        const found = await detector.detect(video);
        if (found.length && found[0].rawValue !== lastCode) { lastCode = found[0].rawValue; (($('lookupView').hidden) ? scan : lookUp)(lastCode); }
      } catch (e) { /* next frame */ }
      setTimeout(tick, 250);
    };
    tick();
  }
  function cameraStop() {
    if (stream) for (const t of stream.getTracks()) t.stop();
    stream = null;
    $('video').hidden = true;
  }

  // ---- wiring ----
  $('signinForm').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    $('signinButton').disabled = true;
    state.device = $('device').value.trim();
    save();
    try {
      const r = await api('POST', '/api/signin', { account: $('account').value, password: $('password').value, device: state.device });
      if (r.status === 200) { me = r.data; $('password').value = ''; await showMain(); }
      else $('signinError').textContent = r.data.error || ('登录失败 ' + r.status);
    } catch (e) {
      $('signinError').textContent = '连接不到服务器';
    }
    $('signinButton').disabled = false;
  });
  $('scanForm').addEventListener('submit', (ev) => { ev.preventDefault(); const v = $('code').value; $('code').value = ''; scan(v); });
  $('code').addEventListener('keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); const v = $('code').value; $('code').value = ''; scan(v); } });
  $('lookupForm').addEventListener('submit', (ev) => { ev.preventDefault(); lookUp($('lookupCode').value); });
  $('undo').addEventListener('click', () => { const it = state.items.pop(); save(); render(); setLast('unknown', it ? '已撤销 ' + it.code : '没有可撤销的'); $('code').focus(); });
  $('send').addEventListener('click', () => { send(); $('code').focus(); });
  $('place').addEventListener('change', () => { state.place = $('place').value; save(); $('code').focus(); });
  for (const r of document.querySelectorAll('input[name=purpose]'))
    r.addEventListener('change', () => { state.purpose = r.value; save(); $('code').focus(); });
  $('tabScan').addEventListener('click', () => tab('scan'));
  $('tabLookup').addEventListener('click', () => tab('lookup'));
  $('signout').addEventListener('click', async () => { try { await api('POST', '/api/signout', {}); } catch (e) { /* gone */ } showSignIn(''); });
  $('camera').addEventListener('click', camera);
  $('cameraStop').addEventListener('click', cameraStop);
  // A PDA's scanner types into whatever has the focus: give it back to the scan field.
  document.addEventListener('focusout', () => {
    setTimeout(() => {
      const a = document.activeElement;
      if (!$('scanView').hidden && !$('scan').hidden && (!a || a === document.body)) $('code').focus();
    }, 150);
  });
  window.addEventListener('online', sendOutbox);

  $('camera').hidden = !('BarcodeDetector' in window) || !window.isSecureContext;
  $('plain').hidden = location.protocol === 'https:';
  (async () => {
    try {
      const r = await api('GET', '/api/session');
      if (r.status === 200) { me = r.data; await showMain(); return; }
    } catch (e) { showNet('连接不到服务器'); }
    showSignIn('');
  })();
})();
