// The Voxen tab and its settings form, against a Voxen server played by the test on
// 127.0.0.1:8768 (it checks the key, method, headers and body of every request).

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';

import { withPage, usePageSuite } from './support/harness.mjs';

usePageSuite();

const KEY = '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0';
const BASE = 'http://127.0.0.1:8768';
const QR1 = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const QR2 = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const VOXEN = Object.freeze({
  voxen_info_cmd: { key: KEY, running: true, url: BASE },
  voxen_start_cmd: null,
  keep_awake_cmd: null,
  relay_status_cmd: { enabled: false },
  set_compat_relay_cmd: true,
  secret_get_cmd: null,
  secret_set_cmd: null,
});

// The server: answers from `status` (a function so a test can move it on), refuses a wrong key,
// records every request. `hold` makes /v1/status wait until released.
class FakeVoxen {
  constructor() {
    this.requests = [];
    this.status = () => ({ settings: {}, count: 0 });
    this.link = () => ({ status: 503, body: { error: 'no network: WhatsApp cannot be linked from this computer' } });
    this.reachable = true;
    this.held = null;
  }

  async attach(page) {
    await page.route(`${BASE}/**`, (route) => this.handle(route));
  }

  statusRequests() {
    return this.requests.filter((r) => r.path === '/v1/status');
  }

  hold() {
    let release;
    this.held = new Promise((resolve) => { release = resolve; });
    return () => { this.held = null; release(); };
  }

  async handle(route) {
    const request = route.request();
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (!this.reachable) return route.abort('connectionrefused');
    if (request.method() === 'OPTIONS') {
      return route.fulfill({ status: 204, headers: { ...cors, 'Access-Control-Allow-Methods': 'GET, POST',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type' } });
    }
    const url = new URL(request.url());
    const headers = await request.allHeaders();
    this.requests.push({ method: request.method(), path: url.pathname, headers, body: request.postData() });
    const reply = (status, body) => route.fulfill({ status, headers: cors, contentType: 'application/json',
      body: JSON.stringify(body) });
    if (headers.authorization !== `Bearer ${KEY}`) return reply(401, { error: 'missing or wrong key' });
    const post = request.method() === 'POST';
    if (post && headers['content-type'] !== 'application/json') return reply(415, { error: 'not JSON' });
    if (url.pathname === '/v1/status' && !post) {
      if (this.held) await this.held;
      return reply(200, this.status());
    }
    if (url.pathname.startsWith('/v1/link/') && post) {
      const { status, body } = this.link(url.pathname.slice('/v1/link/'.length));
      return reply(status, body);
    }
    if (url.pathname.startsWith('/v1/unlink/') && post) return reply(200, {});
    if (url.pathname === '/v1/settings' && post) return reply(200, {});
    if (url.pathname === '/v1/chats' && !post) return reply(200, { chats: [] });
    return reply(404, { error: 'not found' });
  }
}

// Opens the page with the server, clicks the Voxen tab and waits until the tab has been read.
async function withVoxen(options, body) {
  const server = options.server || new FakeVoxen();
  const handlers = { ...VOXEN, ...(options.handlers || {}) };
  await withPage({ handlers, beforeLoad: (page) => server.attach(page) }, async (ui) => {
    await ui.page.click('.tab-btn[data-tab="tab-voxen"]');
    if (options.wait !== false) {
      await ui.until(() => ui.page.locator('#vox-langs .lang-btn').count(), 'the grids painted');
      await ui.settle();
    }
    await body(ui, server);
  });
}

async function open(ui, ...titles) {
  for (const title of titles) await ui.page.locator('.vox-title', { hasText: title }).click();
}

const gridState = (ui, id) => ui.page.locator(`#${id} .lang-btn`).evaluateAll((buttons) => buttons
  .filter((b) => b.classList.contains('on'))
  .map((b) => `${b.querySelector('.rank').textContent}:${b.dataset.code}`)
  .sort());

describe('channels', () => {
  test('state labels', async () => {
    await withPage({ handlers: VOXEN }, async (ui) => {
      const cases = [
        [undefined, 'not linked'],
        [{ state: 'connected', phone: '+33 6 12 34 56 78' }, 'linked · +33 6 12 34 56 78'],
        [{ state: 'connected' }, 'linked'],
        [{ state: 'qr', qr: QR1 }, 'scan the code below'],
        [{ state: 'qr', qr: '' }, 'preparing code...'],
        [{ state: 'offline' }, 'offline'],
        [{ state: 'error', error: 'session expired' }, 'error: session expired'],
        [{ state: 'error', error: '' }, 'error: unknown'],
        [{ state: 'paired-elsewhere' }, 'not linked'],
      ];
      for (const [channel, label] of cases) {
        assert.equal(await ui.page.evaluate(async (c) => (await import('/voxen.js')).voxenStateLabel(c), channel), label, JSON.stringify(channel));
      }
    });
  });

  test('opening the tab reads the server with the key and fills the address, snippet, count and alias', async () => {
    const server = new FakeVoxen();
    server.status = () => ({ whatsapp: { state: 'connected', phone: '+33 6 12' }, settings: {}, count: 7 });
    await withVoxen({ server }, async (ui) => {
      assert.equal(await ui.text('#wa-state'), 'linked · +33 6 12');
      assert.equal(await ui.text('#tg-state'), 'not linked');
      assert.equal(await ui.text('#vox-count'), '7');
      assert.equal(await ui.text('#voxen-full'), `${BASE}/v1/chats?key=${KEY}`);
      assert.equal(await ui.text('#snip-voxen'), `curl ${BASE}/v1/chats \\\n  -H "Authorization: Bearer ${KEY}"`);
      const digest = createHash('sha256').update(KEY, 'utf8').digest('hex');
      await ui.until(async () => (await ui.text('#vox-vmAlias')) !== '…', 'the alias');
      assert.equal(await ui.text('#vox-vmAlias'), `voxen-ov${digest.slice(0, 12)}@voicemail.orvane.invalid`);
      const [read] = server.statusRequests();
      assert.equal(read.method, 'GET');
      assert.equal(read.headers.authorization, `Bearer ${KEY}`);
      assert.deepEqual(ui.calls('voxen_start_cmd'), [], 'a running server is not started');
    });
  });

  test('a server found not running is started before it is read', async () => {
    await withVoxen({ handlers: { voxen_info_cmd: { key: KEY, running: false, url: BASE } } }, async (ui, server) => {
      assert.deepEqual(ui.calls('voxen_start_cmd'), [{}]);
      assert.ok(server.statusRequests().length > 0);
    });
  });

  test('linking shows each current code while it polls one request at a time, until the channel is linked', async () => {
    const server = new FakeVoxen();
    let whatsapp = { state: 'qr', qr: QR1 };
    server.link = () => ({ status: 200, body: { qr: '' } });
    server.status = () => ({ whatsapp, settings: {}, count: 0 });
    await withVoxen({ server }, async (ui) => {
      whatsapp = undefined;
      await open(ui, 'Link WhatsApp');
      await ui.page.click('#wa-link');
      await ui.until(async () => (await ui.text('#wa-state')) === 'preparing code...', 'preparing');
      const link = server.requests.find((r) => r.path === '/v1/link/whatsapp');
      assert.equal(link.method, 'POST');
      assert.equal(link.body, '{}');
      assert.equal(link.headers['content-type'], 'application/json');
      assert.equal(await ui.isHidden('#wa-qr'), true);

      whatsapp = { state: 'qr', qr: QR1 };
      const before = server.statusRequests().length;
      await ui.tick(1500);
      await ui.until(async () => (await ui.page.getAttribute('#wa-qr', 'src')) === QR1, 'first code');
      assert.equal(await ui.isHidden('#wa-qr'), false);
      assert.equal(await ui.text('#wa-state'), 'scan the code below');

      // The code expires; while the server is slow to answer, the ticks send nothing more.
      whatsapp = { state: 'qr', qr: QR2 };
      const release = server.hold();
      await ui.tick(1500);
      await ui.until(() => server.statusRequests().length === before + 2, 'second poll sent');
      await ui.tick(1500);
      await ui.tick(1500);
      assert.equal(server.statusRequests().length, before + 2, 'one poll at a time');
      release();
      await ui.until(async () => (await ui.page.getAttribute('#wa-qr', 'src')) === QR2, 'the new code');

      whatsapp = { state: 'connected', phone: '+1 555' };
      await ui.tick(1500);
      await ui.until(async () => (await ui.text('#wa-state')) === 'linked · +1 555', 'linked');
      await ui.until(async () => ui.calls('voxen_info_cmd').length === 2, 'the tab read again');
      await ui.settle();
      const settled = server.statusRequests().length;
      await ui.tick(4500);
      assert.equal(server.statusRequests().length, settled, 'the poll has ended');
      assert.equal(await ui.isHidden('#wa-qr'), true);
    });
  });

  test('unlinking stops the poll and hides the code', async () => {
    const server = new FakeVoxen();
    server.link = () => ({ status: 200, body: { qr: QR1 } });
    server.status = () => ({ telegram: { state: 'qr', qr: QR1 }, settings: {}, count: 0 });
    await withVoxen({ server }, async (ui) => {
      await open(ui, 'Link Telegram');
      await ui.page.click('#tg-link');
      await ui.until(async () => !(await ui.isHidden('#tg-qr')), 'the code shown');
      server.status = () => ({ settings: {}, count: 0 });
      await ui.page.click('#tg-unlink');
      await ui.until(() => server.requests.some((r) => r.path === '/v1/unlink/telegram'), 'unlink sent');
      await ui.until(async () => (await ui.text('#tg-state')) === 'not linked', 'refreshed');
      assert.equal(await ui.isHidden('#tg-qr'), true);
      assert.equal(await ui.page.getAttribute('#tg-qr', 'src'), null);
      const settled = server.statusRequests().length;
      await ui.tick(4500);
      assert.equal(server.statusRequests().length, settled);
    });
  });

  test('a refused link, and a link without a key, are told in the channel\'s label alone', async () => {
    await withVoxen({}, async (ui) => {
      await open(ui, 'Link WhatsApp');
      await ui.page.click('#wa-link');
      await ui.until(async () => (await ui.text('#wa-state')) !== 'not linked', 'answer');
      assert.equal(await ui.text('#wa-state'), 'error: no network: WhatsApp cannot be linked from this computer');
      assert.equal(await ui.isHidden('#banner'), true);
    });
    await withVoxen({ handlers: { voxen_info_cmd: { key: '', running: true, url: BASE } } }, async (ui, server) => {
      await open(ui, 'Link Telegram');
      await ui.page.click('#tg-link');
      await ui.until(async () => (await ui.text('#tg-state')) !== 'not linked', 'answer');
      assert.equal(await ui.text('#tg-state'), 'error: no Voxen key yet');
      assert.deepEqual(server.requests, [], 'nothing is sent without a key');
    });
  });

  test('nothing from the server is rendered as markup, and only a PNG data address becomes a code', async () => {
    const server = new FakeVoxen();
    const markup = '<img src=x id=injected>';
    server.status = () => ({
      whatsapp: { state: 'connected', phone: markup },
      telegram: { state: 'qr', qr: 'https://evil.example/qr.png' },
      settings: {},
      count: 0,
    });
    await withVoxen({ server }, async (ui) => {
      assert.equal(await ui.text('#wa-state'), `linked · ${markup}`);
      assert.equal(await ui.page.locator('#injected').count(), 0);
      assert.equal(await ui.isHidden('#tg-qr'), true);
      assert.equal(await ui.page.getAttribute('#tg-qr', 'src'), null);
    });
  });

  test('an unreachable server still paints the language grids', async () => {
    const server = new FakeVoxen();
    server.reachable = false;
    await withVoxen({ server }, async (ui) => {
      await open(ui, 'Languages you read');
      // Every tile carries its language's flag before its name.
      const tiles = await ui.page.locator('#vox-langs .lang-btn').evaluateAll((buttons) => buttons.map((b) => b.textContent));
      assert.equal(tiles.length, 23);
      assert.deepEqual(tiles.filter((t) => !/^\p{RI}\p{RI} \p{L}/u.test(t)), []);
      assert.deepEqual(tiles.slice(18), ['🇺🇦 Ukrainian', '🇸🇪 Swedish', '🇩🇰 Danish', '🇳🇴 Norwegian', '🇹🇼 Traditional Chinese']);
      assert.equal(await ui.isHidden('#vox-langs-note'), false);
      assert.equal(await ui.text('#wa-state'), 'not linked');
    });
  });

  test('with remote access online the address goes through the relay\'s public base', async () => {
    const handlers = { relay_status_cmd: { enabled: true, state: 'online', public_base: 'https://r.example/u1' } };
    await withVoxen({ handlers }, async (ui) => {
      await ui.until(async () => (await ui.text('#voxen-full')).startsWith('https://'), 'relay address');
      assert.equal(await ui.text('#voxen-full'), `https://r.example/u1/voxen/v1/chats?key=${KEY}`);
      assert.equal(await ui.isHidden('#vox-vmRelay'), true);
    });
  });
});

describe('keep awake', () => {
  test('asks first; declining calls nothing, accepting switches it on', async () => {
    await withVoxen({}, async (ui) => {
      await open(ui, 'Awake');
      const messages = [];
      let accept = false;
      ui.page.on('dialog', (dialog) => {
        messages.push(dialog.message());
        return accept ? dialog.accept() : dialog.dismiss();
      });
      await ui.page.click('#keep-awake');
      await ui.settle();
      assert.equal(await ui.page.isChecked('#keep-awake'), false);
      assert.deepEqual(ui.calls('keep_awake_cmd'), []);
      assert.equal(messages[0], 'This computer will stay awake while this is on — no sleep, no screen lock for as long as '
        + 'Orvane is running.\n\nIt uses more battery on a laptop. Keep it on?');

      accept = true;
      await ui.page.click('#keep-awake');
      await ui.until(() => ui.calls('keep_awake_cmd').length === 1, 'switched on');
      assert.deepEqual(ui.calls('keep_awake_cmd'), [{ on: true }]);
      await ui.page.click('#keep-awake');
      await ui.until(() => ui.calls('keep_awake_cmd').length === 2, 'switched off');
      assert.deepEqual(ui.calls('keep_awake_cmd')[1], { on: false });
      assert.equal(messages.length, 2, 'switching off asks nothing');
    });
  });
});

describe('settings form', () => {
  test('a stored record fills the form; older and partial records read as their defaults', async () => {
    const server = new FakeVoxen();
    server.status = () => ({ settings: { sentLanguage: 'de', languages: ['fr', 'en'], mode: 'self', sentNotes: true },
      count: 0 });
    await withVoxen({ server }, async (ui) => {
      assert.deepEqual(await gridState(ui, 'vox-langs'), ['1:fr', '2:en']);
      assert.deepEqual(await gridState(ui, 'vox-sentLangs'), ['1:de']);
      assert.equal(await ui.page.inputValue('#vox-mode'), 'self');
      assert.equal(await ui.page.isChecked('#vox-vmWA'), true, 'no voicemailWA reads as yes');
      assert.equal(await ui.isHidden('#vox-sentFields'), false);
      assert.equal(await ui.isHidden('#vox-vmFields'), true);
      assert.equal(await ui.isHidden('#vox-langs-note'), true);
    });
  });

  test('"Languages I speak" holds three at most; removing rank 1 moves the others up', async () => {
    const server = new FakeVoxen();
    server.status = () => ({ settings: { sentNotes: true, sentLanguages: ['en', 'fr', 'de'] }, count: 0 });
    await withVoxen({ server }, async (ui) => {
      await open(ui, 'Transcribe the voice notes I send');
      const click = (code) => ui.page.click(`#vox-sentLangs .lang-btn[data-code="${code}"]`);
      await click('ja');
      assert.deepEqual(await gridState(ui, 'vox-sentLangs'), ['1:en', '2:fr', '3:de']);
      await click('en');
      assert.deepEqual(await gridState(ui, 'vox-sentLangs'), ['1:fr', '2:de']);
      await click('ja');
      assert.deepEqual(await gridState(ui, 'vox-sentLangs'), ['1:fr', '2:de', '3:ja']);
    });
  });

  test('the carrier\'s link in the key field is split into both credentials, in either order', async () => {
    await withVoxen({}, async (ui) => {
      await open(ui, 'Receive voicemail as text');
      await ui.page.click('#vox-voicemail');
      await ui.page.click('#vox-vmSMS');
      for (const link of ['https://smsapi.example/sendmsg?user=12345678&pass=AbC123xyz&msg=hi',
        'https://smsapi.example/sendmsg?pass=AbC123xyz&user=12345678']) {
        await ui.page.evaluate(async () => {
          const { syncSmsUserRow } = await import('/voxen.js');
          document.getElementById('vox-smsUser').value = '';
          syncSmsUserRow();
        });
        await ui.page.fill('#vox-smsKey', link);
        assert.equal(await ui.page.inputValue('#vox-smsKey'), 'AbC123xyz', link);
        assert.equal(await ui.page.inputValue('#vox-smsUser'), '12345678', link);
        assert.equal(await ui.isHidden('#vox-smsUser-row'), true, link);
      }
      await ui.page.fill('#vox-smsKey', 'https://smsapi.example/sendmsg?user=12345678');
      assert.equal(await ui.page.inputValue('#vox-smsKey'), 'https://smsapi.example/sendmsg?user=12345678');
    });
  });

  test('voicemail asks for remote access only when it is ticked', async () => {
    const server = new FakeVoxen();
    server.status = () => ({ settings: { voicemailEnabled: true }, count: 0 });
    await withVoxen({ server }, async (ui) => {
      assert.equal(await ui.page.isChecked('#vox-voicemail'), true);
      assert.deepEqual(ui.calls('set_compat_relay_cmd'), [], 'opening the tab switches nothing on');
      assert.equal(await ui.isHidden('#vox-vmRelay'), false);
      assert.equal(await ui.text('#vox-vmRelay'), 'Not live yet.');

      await open(ui, 'Receive voicemail as text');
      await ui.page.click('#vox-voicemail');
      await ui.settle();
      assert.deepEqual(ui.calls('set_compat_relay_cmd'), [], 'unticking leaves remote access alone');
      await ui.page.click('#vox-voicemail');
      await ui.until(() => ui.calls('set_compat_relay_cmd').length === 1, 'relay switched on');
      assert.deepEqual(ui.calls('set_compat_relay_cmd'), [{ enabled: true }]);
    });
  });

  test('saving sends the members in order and the SMS credentials only to the keyring', async () => {
    const cases = [
      { name: 'voicemail with both credentials', sms: true, key: ' k3y ', user: ' 123 ', smsEnabled: true },
      { name: 'a missing subscriber ID', sms: true, key: 'k3y', user: '  ', smsEnabled: false },
      { name: 'SMS unticked', sms: false, key: 'k3y', user: '123', smsEnabled: false },
    ];
    for (const c of cases) {
      await withVoxen({}, async (ui, server) => {
        await open(ui, 'Languages you read', 'Receive voicemail as text', 'Where the transcript goes');
        await ui.page.click('#vox-langs .lang-btn[data-code="ja"]');
        await ui.page.click('#vox-langs .lang-btn[data-code="en"]');
        await ui.page.selectOption('#vox-mode', 'self');
        await ui.page.click('#vox-voicemail');
        if (c.sms) await ui.page.click('#vox-vmSMS');
        await ui.page.evaluate(([key, user]) => {
          document.getElementById('vox-smsKey').value = key;
          document.getElementById('vox-smsUser').value = user;
        }, [c.key, c.user]);
        await ui.page.click('#vox-save');
        await ui.until(async () => (await ui.text('#vox-saved')) === 'Saved.', c.name);
        const save = server.requests.find((r) => r.path === '/v1/settings');
        assert.equal(save.method, 'POST');
        assert.equal(save.headers['content-type'], 'application/json');
        assert.equal(save.body, JSON.stringify({
          mode: 'self', selfNotes: false, languages: ['ja', 'en'], sentNotes: false, sentLanguages: [],
          smsEnabled: c.smsEnabled, voicemailEnabled: true, voicemailWA: true,
        }), c.name);
        const expected = [{ item: 'voxen_sms_key', value: c.key.trim() }];
        if (c.user.trim()) expected.push({ item: 'voxen_sms_user', value: c.user.trim() });
        assert.deepEqual(ui.calls('secret_set_cmd'), expected, c.name);
        assert.ok(!save.body.includes('k3y'), 'the key never goes to the server');
        await ui.page.click('#vox-langs .lang-btn[data-code="ja"]');
        assert.equal(await ui.text('#vox-saved'), '', 'an edit clears the note');
      });
    }
  });

  test('a refused save shows the server\'s error', async () => {
    const server = new FakeVoxen();
    await withVoxen({ server, handlers: { voxen_info_cmd: { key: 'wrong', running: true, url: BASE } } }, async (ui) => {
      await ui.page.click('#vox-save');
      await ui.until(async () => (await ui.text('#vox-saved')) !== '', 'answer');
      assert.equal(await ui.text('#vox-saved'), 'missing or wrong key');
      assert.deepEqual(ui.calls('secret_set_cmd'), []);
    });
  });
});
