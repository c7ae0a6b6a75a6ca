// The Serve API tab: its switches and what they keep in the cached settings, the relay line, the
// address and snippets filled from the server's record, the AI-app tiles, and the three Test
// requests as the local server receives them.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { withPage, usePageSuite } from './support/harness.mjs';

usePageSuite();

const KEY = 'c0ffee12c0ffee12c0ffee12c0ffee12c0f:fx';
const BUSY = 'port busy: another app is using 8767, so no key can work. Free the port and switch the API on again.';
const MCP_STDIO = { args: ['/opt/orvane/scripts/compat_api.py', '--mcp-stdio'], command: '/usr/bin/python3' };
const INFO = { key: KEY, lan: false, mcp_stdio: MCP_STDIO, port: 8767, urls: ['http://127.0.0.1:8767'] };

const API = Object.freeze({
  compat_api_status_cmd: false,
  compat_api_info_cmd: INFO,
  relay_status_cmd: { enabled: false },
  set_compat_api_cmd: true,
  set_compat_relay_cmd: true,
});

const withApi = (handlers, body) => withPage({ handlers: { ...API, ...handlers } }, body);

const openTab = (ui) => ui.page.click('.tab-btn[data-tab="tab-api"]');

// Opens the tab once the start-up read is done and waits for the tab's own read.
async function openedTab(ui) {
  await ui.until(() => ui.calls('compat_api_info_cmd').length === 1, 'read at start');
  await openTab(ui);
  await ui.until(() => ui.calls('compat_api_info_cmd').length === 2, 'read on opening');
  await ui.settle();
}

// The markup's snippet texts, before any fill.
const markupSnippets = (ui) => ui.page.evaluate(() => {
  const doc = new DOMParser().parseFromString(document.documentElement.outerHTML, 'text/html');
  return Object.fromEntries(Array.from(doc.querySelectorAll('#tab-api pre.snippet'), (p) => [p.id, p.textContent]));
});
const snippets = (ui) => ui.page.evaluate(() => Object.fromEntries(
  Array.from(document.querySelectorAll('#tab-api pre.snippet'), (p) => [p.id, p.textContent])));

const expectedSnippets = (base, key, stdio) => ({
  'snip-mcp-code': `claude mcp add --transport http orvane ${base}/mcp \\\n  --header "Authorization: Bearer ${key}"`,
  'snip-mcp-desktop': JSON.stringify({ mcpServers: { orvane: stdio } }, null, 2),
  'snip-mcp-vscode': JSON.stringify({
    servers: { orvane: { type: 'http', url: `${base}/mcp`, headers: { Authorization: `Bearer ${key}` } } },
  }, null, 2),
  'snip-mcp-chatgpt': `https://relay.orvane.invalid/mcp?auth_key=${key}`,
  'snip-deepl': `curl ${base}/v2/translate \\\n  -H "Authorization: DeepL-Auth-Key ${key}" \\\n`
    + '  -d "text=Hello" -d "target_lang=FR"',
  'snip-papago': `curl ${base}/v1/papago/n2mt \\\n  -H "X-NCP-APIGW-API-KEY-ID: ${key}" \\\n`
    + `  -H "X-NCP-APIGW-API-KEY: ${key}" \\\n  -d "source=en" -d "target=fr" -d "text=Hello"`,
});

const strip = (ui) => ui.page.evaluate(() => {
  const el = document.getElementById('banner');
  return el.hidden ? null : el.textContent;
});

describe('filling the tab', () => {
  test('at start the server\'s record fills the address and every snippet', async () => {
    await withApi({ compat_api_status_cmd: true, compat_api_info_cmd: { ...INFO, lan: true, urls: ['http://192.168.1.20:8767', 'http://127.0.0.1:8767'] } }, async (ui) => {
      await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
      assert.equal(await ui.text('#compat-full'), `http://192.168.1.20:8767/mcp?auth_key=${KEY}`);
      assert.deepEqual(await snippets(ui), expectedSnippets('http://192.168.1.20:8767', KEY, MCP_STDIO));
      assert.equal(await ui.page.isChecked('#compat-toggle'), true);
      assert.equal(await ui.page.isChecked('#compat-lan'), true);
    });
  });

  test('an empty key shows YOUR-KEY; no urls and no stdio record give the defaults', async () => {
    await withApi({ compat_api_info_cmd: { key: '', lan: false, port: 8767, urls: [] } }, async (ui) => {
      await ui.until(async () => (await snippets(ui))['snip-mcp-desktop'] !== '…', 'snippets filled');
      assert.deepEqual(await snippets(ui), expectedSnippets('http://127.0.0.1:8767', 'YOUR-KEY',
        { command: 'python3', args: ['compat_api.py', '--mcp-stdio'] }));
      assert.equal(await ui.text('#compat-full'), '…', 'no address without a key');
    });
  });

  test('a busy port shows its text and keeps the snippets; the next good read clears that strip only', async () => {
    await withApi({ compat_api_info_cmd: { ...INFO, error: BUSY, key: '' } }, async (ui) => {
      const before = await markupSnippets(ui);
      await ui.until(async () => (await strip(ui)) === BUSY, 'busy text shown');
      assert.deepEqual(await snippets(ui), before);
      assert.equal(await ui.text('#compat-full'), '…');

      // A switch failing with the busy text re-reads the tab: once the server answers well, the
      // strip goes; a message of another kind stays.
      ui.bridge.on('set_compat_api_cmd', () => { throw BUSY; });
      await openedTab(ui);
      ui.bridge.on('compat_api_info_cmd', INFO);
      await ui.page.click('#compat-toggle');
      await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
      await ui.until(async () => (await strip(ui)) === null, 'busy strip hidden');

      ui.bridge.on('set_compat_api_cmd', () => { throw 'settings.json is not writable'; });
      await ui.page.click('#compat-toggle');
      await ui.until(() => ui.calls('compat_api_info_cmd').length === 4, 'read again');
      await ui.settle();
      assert.equal(await strip(ui), 'settings.json is not writable', 'other messages stay');
    });
  });

  test('each click of the tab button reads the live server again', async () => {
    await withApi({}, async (ui) => {
      await ui.until(() => ui.calls('compat_api_info_cmd').length === 1, 'read at start');
      ui.bridge.on('compat_api_status_cmd', true);
      await openTab(ui);
      await ui.until(() => ui.page.isChecked('#compat-toggle'), 'switch follows the server');
      assert.equal(ui.calls('compat_api_info_cmd').length, 2);
      assert.equal(ui.calls('relay_status_cmd').length, 2);
    });
  });
});

describe('the relay line', () => {
  test('its text, visibility and the address follow relay.json', async () => {
    const cases = [
      [{ enabled: false, state: 'online', public_base: 'https://r.example/x' }, null, 'http://127.0.0.1:8767'],
      [{ enabled: true }, 'Starting…', 'http://127.0.0.1:8767'],
      [{ enabled: true, state: 'starting' }, 'Starting…', 'http://127.0.0.1:8767'],
      [{ enabled: true, state: 'stopped' }, 'Starting…', 'http://127.0.0.1:8767'],
      [{ enabled: true, state: 'signed_out' },
        'Sign in with your account (the same as Dovrel VPN) to turn remote access on.', 'http://127.0.0.1:8767'],
      [{ enabled: true, state: 'reconnecting' }, 'Reconnecting to the relay…', 'http://127.0.0.1:8767'],
      [{ enabled: true, state: 'online', public_base: 'https://r.example/x' }, 'Remote access is on.', 'https://r.example/x'],
      [{ enabled: true, state: 'online', public_base: '' }, 'Remote access is on.', 'https://relay.orvane.invalid'],
    ];
    await withApi({}, async (ui) => {
      for (const [status, line, base] of cases) {
        ui.bridge.on('relay_status_cmd', status);
        await openTab(ui);
        const want = `${base}/mcp?auth_key=${KEY}`;
        await ui.until(async () => (await ui.text('#compat-full')) === want, `address for ${JSON.stringify(status)}`);
        assert.equal(await ui.isHidden('#relay-status'), line === null, JSON.stringify(status));
        if (line !== null) assert.equal(await ui.text('#relay-status'), line);
        assert.equal(await ui.page.isChecked('#compat-relay'), status.enabled);
      }
      ui.bridge.on('relay_status_cmd', () => { throw 'relay.json unreadable'; });
      await openTab(ui);
      await ui.settle();
      assert.equal(await ui.text('#relay-status'), 'Remote access is on.', 'a failed read changes nothing');
    });
  });
});

describe('the switches', () => {
  test('the API switch sends both boxes, is held while the command runs and shows failures', async () => {
    await withApi({}, async (ui) => {
      await openedTab(ui);
      const held = ui.bridge.hold('set_compat_api_cmd');
      // The re-read after the switch is held too, so the strip can be seen before that read
      // (finding the server well) clears the compatibility API's messages.
      const reads = ui.bridge.hold('compat_api_info_cmd');
      await ui.page.click('#compat-lan');
      const call = await held.next();
      assert.deepEqual(call.args, { enabled: false, lan: true });
      assert.equal(await ui.page.isDisabled('#compat-toggle'), true);
      assert.equal(await ui.page.isDisabled('#compat-lan'), true);
      call.reply(false);
      await ui.until(async () => (await strip(ui)) === 'Could not change the compatibility API', 'false shown');
      assert.equal(await ui.page.isDisabled('#compat-toggle'), false);
      (await reads.next()).reply(INFO);
      await ui.until(async () => !(await ui.page.isChecked('#compat-lan')), 'the LAN box shows the server again');

      await ui.page.click('#compat-toggle');
      const failing = await held.next();
      assert.deepEqual(failing.args, { enabled: true, lan: false });
      failing.fail('settings.json is not writable');
      (await reads.next()).reply(INFO);
      await ui.until(async () => (await strip(ui)) === 'settings.json is not writable', 'error shown');
    });
  });

  test('after the switches succeed a later save of the settings keeps the API on', async () => {
    await withApi({ compat_api_status_cmd: () => true, relay_status_cmd: { enabled: true, state: 'starting' } }, async (ui) => {
      await openedTab(ui);
      ui.bridge.on('compat_api_info_cmd', { ...INFO, lan: true });
      await ui.page.click('#compat-lan');
      await ui.until(() => ui.calls('compat_api_info_cmd').length === 3, 'switched');
      await ui.page.selectOption('#target', 'ja');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'settings saved');
      const saved = ui.calls('set_settings_cmd')[0].settings;
      assert.equal(saved.compat_api, true);
      assert.equal(saved.compat_lan, true);
      assert.equal(saved.extra_key, 'kept');
    });
    await withApi({}, async (ui) => {
      await openedTab(ui);
      await ui.page.click('#compat-relay');
      await ui.until(() => ui.calls('set_compat_relay_cmd').length === 1, 'relay switched');
      assert.deepEqual(ui.calls('set_compat_relay_cmd')[0], { enabled: true });
      await ui.page.selectOption('#target', 'ja');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'settings saved');
      const saved = ui.calls('set_settings_cmd')[0].settings;
      assert.equal(saved.compat_relay, true);
      assert.equal(saved.compat_api, true, 'remote access needs the API');
    });
  });

  test('the relay switch shows its failure and re-reads only the relay 1.5 s later', async () => {
    await withApi({ set_compat_relay_cmd: () => { throw 'not signed in'; } }, async (ui) => {
      await openedTab(ui);
      const relayReads = ui.calls('relay_status_cmd').length;
      await ui.page.click('#compat-relay');
      await ui.until(async () => (await strip(ui)) === 'Remote access: not signed in', 'error shown');
      await ui.tick(1400);
      assert.equal(ui.calls('relay_status_cmd').length, relayReads);
      await ui.tick(100);
      await ui.until(() => ui.calls('relay_status_cmd').length === relayReads + 1, 'relay read again');
      assert.equal(await ui.page.isChecked('#compat-relay'), false, 'the switch shows what the native side says');
      assert.equal(ui.calls('compat_api_info_cmd').length, 2, 'only the relay is re-read');
    });
  });
});

describe('tiles and snippets', () => {
  test('a tile opens its pane alone; the open tile closes all', async () => {
    await withApi({}, async (ui) => {
      await openTab(ui);
      const shown = () => ui.page.evaluate(() => ({
        panes: Array.from(document.querySelectorAll('.ai-pane'), (p) => (p.hidden ? '' : p.dataset.ai)).join(''),
        selected: Array.from(document.querySelectorAll('.ai-tile'),
          (t) => (t.getAttribute('aria-selected') === 'true' ? t.dataset.ai : '')).join(''),
      }));
      assert.deepEqual(await shown(), { panes: '', selected: '' });
      await openTab(ui);
      await ui.page.click('.ai-tile[data-ai="deepl"]');
      assert.deepEqual(await shown(), { panes: 'deepl', selected: 'deepl' });
      await ui.page.click('.ai-tile[data-ai="papago"]');
      assert.deepEqual(await shown(), { panes: 'papago', selected: 'papago' });
      await ui.page.click('.ai-tile[data-ai="papago"]');
      assert.deepEqual(await shown(), { panes: '', selected: '' });
      assert.equal(await ui.page.locator('.ai-tile[data-ai="papago"] img').evaluate((img) => img.complete && img.naturalWidth > 0), true,
        'the Papago logo loads');
    });
  });

  test('copy buttons copy the box or the trimmed address and say so', async () => {
    await withApi({}, async (ui) => {
      await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
      await openTab(ui);
      await ui.page.click('.ai-tile[data-ai="copilot"]');
      await ui.page.click('#snip-mcp-vscode-copy');
      await ui.until(async () => (await strip(ui)) === '✓ Command copied to clipboard', 'toast');
      await ui.page.click('#compat-copy-full');
      await ui.until(async () => (await strip(ui)) === '✓ Address copied to clipboard', 'toast');
      assert.deepEqual(ui.calls('clipboard.writeText').map((c) => c.text),
        [expectedSnippets('http://127.0.0.1:8767', KEY, MCP_STDIO)['snip-mcp-vscode'], `http://127.0.0.1:8767/mcp?auth_key=${KEY}`]);
    });
  });
});

test('a copy that fails is an error in the strip, never the success toast', async () => {
  // Every way of copying fails: the bridge's clipboard, the browser's and the copy command.
  const noClipboard = (page) => page.addInitScript(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) } });
    document.execCommand = () => false;
  });
  const handlers = { ...API, 'clipboard.writeText': () => { throw 'no clipboard owner'; } };
  await withPage({ handlers, beforeLoad: noClipboard }, async (ui) => {
    await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
    await openTab(ui);
    await ui.page.click('.ai-tile[data-ai="deepl"]');
    for (const button of ['#snip-deepl-copy', '#compat-copy-full']) {
      await ui.page.evaluate(() => { document.getElementById('banner').hidden = true; });
      await ui.page.click(button);
      await ui.until(async () => (await strip(ui)) === 'Copy failed', button);
      assert.equal(await ui.page.locator('#banner').evaluate((b) => b.classList.contains('toast-success')), false, button);
      await ui.tick(1200);
      assert.equal(await strip(ui), 'Copy failed', `${button}: an error stays longer than the toast`);
    }
  });
});

describe('the Test buttons', () => {
  // Answers the local server's address from the test, noting each request as it arrived.
  async function serveLocally(ui, answer) {
    const seen = [];
    await ui.page.route('http://127.0.0.1:8767/**', async (route) => {
      const request = route.request();
      seen.push({ method: request.method(), url: request.url(), headers: await request.allHeaders(), body: request.postData() });
      await route.fulfill(answer(request));
    });
    return seen;
  }

  const runTest = async (ui, box) => {
    await ui.page.click(`#${box}-test`);
    await ui.until(async () => (await ui.text(`#${box}-out`)) !== 'running…', `${box} result`);
    return ui.page.locator(`#${box}-out`).evaluate((el) => ({ text: el.textContent, err: el.classList.contains('err'), hidden: el.hidden }));
  };

  test('DeepL and Papago send the snippet\'s request as plain-text form fields and show the reply', async () => {
    await withApi({}, async (ui) => {
      await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
      assert.equal(await ui.isHidden('#snip-deepl-out'), true);
      const seen = await serveLocally(ui, (request) => (request.url().endsWith('/v2/translate')
        ? { status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: '{"translations":[{"detected_source_language":"EN","text":"Bonjour"}]}' }
        : { status: 403, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: '{"errorCode":"401"}' }));
      await openTab(ui);
      await ui.page.click('.ai-tile[data-ai="deepl"]');
      assert.deepEqual(await runTest(ui, 'snip-deepl'), {
        text: '200 OK\n{"translations":[{"detected_source_language":"EN","text":"Bonjour"}]}', err: false, hidden: false,
      });
      await ui.page.click('.ai-tile[data-ai="papago"]');
      assert.deepEqual(await runTest(ui, 'snip-papago'), { text: '403 Forbidden\n{"errorCode":"401"}', err: false, hidden: false });

      const posts = seen.filter((r) => r.method === 'POST');
      assert.deepEqual(posts.map((r) => [r.url, r.body]), [
        ['http://127.0.0.1:8767/v2/translate', 'text=Hello&target_lang=FR'],
        ['http://127.0.0.1:8767/v1/papago/n2mt', 'source=en&target=fr&text=Hello'],
      ]);
      assert.equal(posts[0].headers.authorization, `DeepL-Auth-Key ${KEY}`);
      assert.equal(posts[1].headers['x-ncp-apigw-api-key-id'], KEY);
      assert.equal(posts[1].headers['x-ncp-apigw-api-key'], KEY);
      for (const post of posts) assert.match(post.headers['content-type'], /^text\/plain/);
    });
  });

  test('with an empty key the Tests send it empty, not YOUR-KEY', async () => {
    await withApi({ compat_api_info_cmd: { ...INFO, key: '' } }, async (ui) => {
      await ui.until(() => ui.calls('compat_api_info_cmd').length === 1, 'read at start');
      const seen = await serveLocally(ui, () => ({ status: 403, headers: { 'Access-Control-Allow-Origin': '*' }, body: '{}' }));
      await openTab(ui);
      await ui.page.click('.ai-tile[data-ai="deepl"]');
      await runTest(ui, 'snip-deepl');
      const post = seen.find((r) => r.method === 'POST');
      assert.equal(post.headers.authorization.trim(), 'DeepL-Auth-Key');
    });
  });

  test('the MCP Test calls the tool without initialize and shows its text or its error', async () => {
    const replies = [
      [{ status: 200, body: '{"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Bonjour de votre Mac"}]}}' },
        { text: 'Bonjour de votre Mac', err: false }],
      [{ status: 401, body: '{"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Unauthorized: wrong key"}}' },
        { text: 'Unauthorized: wrong key', err: true }],
      [{ status: 200, body: '{"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown tool"}}' },
        { text: 'Unknown tool', err: true }],
      [{ status: 500, body: 'not json' }, { text: 'HTTP 500', err: true }],
    ];
    await withApi({}, async (ui) => {
      await ui.until(async () => (await ui.text('#compat-full')) !== '…', 'address filled');
      let reply = null;
      const seen = await serveLocally(ui, () => ({ ...reply, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' } }));
      await openTab(ui);
      await ui.page.click('.ai-tile[data-ai="claude-code"]');
      for (const [answer, shown] of replies) {
        reply = answer;
        const { text, err } = await runTest(ui, 'snip-mcp-code');
        assert.deepEqual({ text, err }, shown, answer.body);
      }
      const posts = seen.filter((r) => r.method === 'POST');
      assert.equal(posts[0].url, 'http://127.0.0.1:8767/mcp');
      assert.deepEqual(JSON.parse(posts[0].body), {
        jsonrpc: '2.0', id: 1, method: 'tools/call',
        params: { name: 'translate-text', arguments: { text: 'Hello from this computer', target_lang: 'FR' } },
      });
      assert.equal(posts[0].headers.authorization, `Bearer ${KEY}`);
      assert.equal(posts[0].headers['content-type'], 'application/json');
      assert.equal(posts.length, replies.length, 'one request per Test, no initialize');
    });
  });
});
