// The Serve API tab: switching the compatibility API and its network reach on, remote access
// through the relay, the full address with its key, and the snippets for each client with their
// Copy and Test buttons (also used by the Voxen tab).

import { OUTSIDE_ADDRESSES } from './addresses.js';
import {
  $, cacheSettings, copyAndSay, errorText, getInvoke, hideBanner, showBanner, shownBannerMessage,
} from './shell.js';

const COMPAT_DEFAULT_BASE = 'http://127.0.0.1:8767';
const RELAY_RECHECK_MS = 1500;
export const RELAY_LINES = Object.freeze({
  online: 'Remote access is on.',
  signed_out: 'Sign in with your account (the same as Dovrel VPN) to turn remote access on.',
  reconnecting: 'Reconnecting to the relay…',
});

let compatBase = COMPAT_DEFAULT_BASE;
let compatKeyVal = '';
let relayPublic = '';

// Functions of (status, enabled) called with each relay status read, and functions of the relay's
// public address ('' while remote access is not online) that paint other full addresses.
const relayListeners = [];
const addressPainters = [];

const compat = {
  toggle: $('compat-toggle'),
  lan: $('compat-lan'),
  relay: $('compat-relay'),
  relayStatus: $('relay-status'),
  full: $('compat-full'),
};

export function onRelayStatus(listener) {
  relayListeners.push(listener);
}

export function onFullAddress(painter) {
  addressPainters.push(painter);
}

export function paintFullUrls() {
  if (compatKeyVal) compat.full.textContent = (relayPublic || compatBase) + '/mcp?auth_key=' + compatKeyVal;
  for (const paint of addressPainters) paint(relayPublic);
}

export async function refreshRelay() {
  const invoke = getInvoke();
  if (!invoke) return;
  let status;
  try {
    status = await invoke('relay_status_cmd', {});
  } catch (err) {
    console.warn('relay_status_cmd failed: ' + errorText(err));
    return;
  }
  const enabled = Boolean(status && status.enabled);
  compat.relay.checked = enabled;
  compat.relayStatus.hidden = !enabled;
  compat.relayStatus.textContent = RELAY_LINES[status && status.state] || 'Starting…';
  for (const listener of relayListeners) listener(status, enabled);
  const online = enabled && status.state === 'online';
  relayPublic = online ? (status.public_base || OUTSIDE_ADDRESSES.relayPublicBase) : '';
  paintFullUrls();
}

// Reads the relay's status again once a change has had time to take effect.
export function recheckRelayLater() {
  setTimeout(refreshRelay, RELAY_RECHECK_MS);
}

// The snippet boxes' texts for an address and key; each line of a command but the last ends in " \".
function fillSnippet(base, key, mcpStdio) {
  const lines = (...parts) => parts.join(' \\\n');
  const stdio = mcpStdio && typeof mcpStdio === 'object'
    ? { args: mcpStdio.args, command: mcpStdio.command }
    : { command: 'python3', args: ['compat_api.py', '--mcp-stdio'] };
  const texts = {
    'snip-deepl': lines('curl ' + base + '/v2/translate',
      '  -H "Authorization: DeepL-Auth-Key ' + key + '"',
      '  -d "text=Hello" -d "target_lang=FR"'),
    'snip-mcp-code': lines('claude mcp add --transport http orvane ' + base + '/mcp',
      '  --header "Authorization: Bearer ' + key + '"'),
    'snip-papago': lines('curl ' + base + '/v1/papago/n2mt',
      '  -H "X-NCP-APIGW-API-KEY-ID: ' + key + '"',
      '  -H "X-NCP-APIGW-API-KEY: ' + key + '"',
      '  -d "source=en" -d "target=fr" -d "text=Hello"'),
    'snip-mcp-chatgpt': OUTSIDE_ADDRESSES.relayPublicBase + '/mcp?auth_key=' + key,
    'snip-mcp-desktop': JSON.stringify({ mcpServers: { orvane: stdio } }, null, 2),
    'snip-mcp-vscode': JSON.stringify({
      servers: { orvane: { type: 'http', url: base + '/mcp', headers: { Authorization: 'Bearer ' + key } } },
    }, null, 2),
  };
  for (const [id, text] of Object.entries(texts)) $(id).textContent = text;
}

export async function refreshCompatTab() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    compat.toggle.checked = Boolean(await invoke('compat_api_status_cmd', {}));
  } catch (_) { /* the box stays as it is */ }
  refreshRelay();
  try {
    const info = await invoke('compat_api_info_cmd', {});
    compat.lan.checked = Boolean(info.lan);
    if (info.error) {
      showBanner(info.error);
      return;
    }
    // The strip's own last message decides, not its text, which may be translated.
    if (/port busy|compatibility API/i.test(shownBannerMessage())) hideBanner();
    const base = (Array.isArray(info.urls) && info.urls[0]) || COMPAT_DEFAULT_BASE;
    compatBase = base;
    compatKeyVal = info.key || '';
    paintFullUrls();
    fillSnippet(base, info.key || 'YOUR-KEY', info.mcp_stdio);
  } catch (err) {
    console.warn('Serve API tab: ' + errorText(err));
  }
}

async function setCompat() {
  const invoke = getInvoke();
  if (!invoke) return;
  compat.toggle.disabled = true;
  compat.lan.disabled = true;
  const enabled = compat.toggle.checked;
  const lan = compat.lan.checked;
  try {
    const ok = await invoke('set_compat_api_cmd', { enabled, lan });
    if (ok === false) {
      showBanner('Could not change the compatibility API');
    } else {
      cacheSettings({ compat_api: enabled, compat_lan: lan });
    }
  } catch (err) {
    showBanner(errorText(err));
  } finally {
    compat.toggle.disabled = false;
    compat.lan.disabled = false;
    refreshCompatTab();
  }
}

async function setRelay() {
  const invoke = getInvoke();
  if (!invoke) return;
  const enabled = compat.relay.checked;
  try {
    await invoke('set_compat_relay_cmd', { enabled });
    const patch = { compat_relay: enabled };
    if (enabled) patch.compat_api = true;
    cacheSettings(patch);
  } catch (err) {
    showBanner('Remote access: ' + errorText(err));
  }
  recheckRelayLater();
}

// The status line and body of a reply, as the Test buttons show it.
export async function snippetResult(response) {
  return response.status + ' ' + response.statusText + '\n' + await response.text();
}

// POSTs name=value fields without a content type (the web view sends text/plain).
async function postForm(address, headers, fields) {
  const body = fields.map(([name, value]) => encodeURIComponent(name) + '=' + encodeURIComponent(value)).join('&');
  return snippetResult(await fetch(address, { method: 'POST', headers, body }));
}

export function wireSnippet(boxId, test) {
  const box = $(boxId);
  $(boxId + '-copy').addEventListener('click', () => copyAndSay(box.textContent, 'Command'));
  const button = $(boxId + '-test');
  if (!button || !test) return;
  const out = $(boxId + '-out');
  button.addEventListener('click', async () => {
    button.disabled = true;
    out.hidden = false;
    out.classList.remove('err');
    out.textContent = 'running…';
    try {
      out.textContent = await test();
    } catch (err) {
      out.textContent = errorText(err);
      out.classList.add('err');
    } finally {
      button.disabled = false;
    }
  });
}

export function wireCompatCopy(buttonId, fieldId, label) {
  $(buttonId).addEventListener('click', () => copyAndSay($(fieldId).textContent.trim(), label));
}

async function mcpTest() {
  const response = await fetch(compatBase + '/mcp', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + compatKeyVal },
    body: JSON.stringify({
      jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: { name: 'translate-text', arguments: { text: 'Hello from this computer', target_lang: 'FR' } },
    }),
  });
  const reply = await response.json().catch(() => ({}));
  if (!response.ok || reply.error) {
    throw new Error((reply.error && reply.error.message) || 'HTTP ' + response.status);
  }
  return reply.result.content[0].text;
}

export function wireApiTab() {
  compat.toggle.addEventListener('change', setCompat);
  compat.lan.addEventListener('change', setCompat);
  compat.relay.addEventListener('change', setRelay);
  const tiles = Array.from(document.querySelectorAll('.ai-tile'));
  for (const tile of tiles) {
    tile.addEventListener('click', () => {
      const open = tile.getAttribute('aria-selected') !== 'true';
      for (const other of tiles) other.setAttribute('aria-selected', String(open && other === tile));
      for (const pane of document.querySelectorAll('.ai-pane')) pane.hidden = !(open && pane.dataset.ai === tile.dataset.ai);
    });
  }
  wireSnippet('snip-mcp-code', mcpTest);
  wireSnippet('snip-mcp-desktop');
  wireSnippet('snip-mcp-vscode');
  wireSnippet('snip-mcp-chatgpt');
  wireSnippet('snip-deepl', () => postForm(compatBase + '/v2/translate',
    { Authorization: 'DeepL-Auth-Key ' + compatKeyVal }, [['text', 'Hello'], ['target_lang', 'FR']]));
  wireSnippet('snip-papago', () => postForm(compatBase + '/v1/papago/n2mt',
    { 'X-NCP-APIGW-API-KEY-ID': compatKeyVal, 'X-NCP-APIGW-API-KEY': compatKeyVal },
    [['source', 'en'], ['target', 'fr'], ['text', 'Hello']]));
  wireCompatCopy('compat-copy-full', 'compat-full', 'Address');
  const tabButton = document.querySelector('.tab-btn[data-tab="tab-api"]');
  if (tabButton) tabButton.addEventListener('click', () => refreshCompatTab());
}
