// The Voxen tab and its settings form: linking WhatsApp and Telegram to the local Voxen server,
// the keep-awake switch, the address an AI client uses, the chat commands and the count; then
// where transcripts go, the languages read and spoken, and voicemail as text. The page's start-up
// calls wireVoxen.
//
// Unlike the rest of the page, this tab talks to a server itself (the loopback Voxen server).
// Everything that comes from it is inserted as text; a pairing code is shown only as a PNG data
// address. The SMS credentials go to the keyring alone, never to the server or the page's storage.

import { OUTSIDE_ADDRESSES } from './addresses.js';
import { $, cacheSettings, errorText, getInvoke, showBanner } from './shell.js';
import { FLAGS } from './header.js';
import {
  onFullAddress, onRelayStatus, paintFullUrls, RELAY_LINES, recheckRelayLater, refreshRelay, snippetResult,
  wireCompatCopy, wireSnippet,
} from './serve-api.js';

const VOXEN_DEFAULT_BASE = 'http://127.0.0.1:8768';
const VOXEN_POLL_MS = 1500;
const VOXEN_SENT_CAP = 3;
// A pairing code is shown only in this form: an image address that cannot load anything.
const VOXEN_QR_SOURCE = /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/;
const VOXEN_SMS_USER = /[?&]user=(\d+)/;
const VOXEN_SMS_PASS = /[?&]pass=([A-Za-z0-9]+)/;

const VOXEN_LANGS = [
  ['en', 'English'], ['fr', 'French'], ['es', 'Spanish'], ['de', 'German'], ['it', 'Italian'],
  ['pt', 'Portuguese'], ['nl', 'Dutch'], ['zh', 'Chinese'], ['ja', 'Japanese'], ['ko', 'Korean'],
  ['ar', 'Arabic'], ['ru', 'Russian'], ['hi', 'Hindi'], ['id', 'Indonesian'], ['tr', 'Turkish'],
  ['pl', 'Polish'], ['vi', 'Vietnamese'], ['th', 'Thai'], ['uk', 'Ukrainian'], ['sv', 'Swedish'],
  ['da', 'Danish'], ['nb', 'Norwegian'], ['zh-hant', 'Traditional Chinese'],
];

// Flags of the grid's languages that the detected-language chip never shows (its table stays as
// it is, so that those codes read there as the bare code).
const VOXEN_FLAGS = Object.freeze({ uk: '🇺🇦', sv: '🇸🇪', da: '🇩🇰', nb: '🇳🇴', 'zh-hant': '🇹🇼' });

const VOXEN_CHANNELS = {
  whatsapp: { state: 'wa-state', qr: 'wa-qr' },
  telegram: { state: 'tg-state', qr: 'tg-qr' },
};

// The keep-awake confirmation, one sentence an entry: the dialog lies outside the document, so
// each goes through the interface translator by itself.
const KEEP_AWAKE_SENTENCES = [
  'This computer will stay awake while this is on — no sleep, no screen lock for as long as Orvane is running.',
  'It uses more battery on a laptop. Keep it on?',
];

let voxenBase = VOXEN_DEFAULT_BASE;
let voxenKey = '';
let voxenPoll = null;
// Ranked language lists of the form; replaced in place, since the grids' buttons hold them.
const voxenOrder = [];
const voxenSentOrder = [];

// ---------------------------------------------------------------------------------------------
// Requests to the Voxen server

async function voxenCall(path, body) {
  if (!voxenKey) throw new Error('no Voxen key yet');
  const init = { method: body === undefined ? 'GET' : 'POST', headers: { Authorization: 'Bearer ' + voxenKey } };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(voxenBase + path, init);
  let reply = {};
  try {
    reply = await response.json();
  } catch (_) {
    reply = {};
  }
  if (!reply || typeof reply !== 'object' || Array.isArray(reply)) reply = {};
  if (!response.ok) {
    const message = typeof reply.error === 'string' && reply.error ? reply.error
      : response.status + ' ' + response.statusText;
    throw new Error(message);
  }
  return reply;
}

function voxenError(err) {
  return errorText(err);
}

// ---------------------------------------------------------------------------------------------
// Channels

export function voxenStateLabel(channel) {
  if (!channel || typeof channel !== 'object') return 'not linked';
  switch (channel.state) {
    case 'connected': return channel.phone ? 'linked · ' + channel.phone : 'linked';
    case 'qr': return channel.qr ? 'scan the code below' : 'preparing code...';
    case 'offline': return 'offline';
    case 'error': return 'error: ' + (channel.error || 'unknown');
    default: return 'not linked';
  }
}

// Shows a channel's label; a phone number stands in a node of its own that is never translated.
function showVoxenState(element, channel) {
  if (channel && typeof channel === 'object' && channel.state === 'connected' && channel.phone) {
    const word = document.createElement('span');
    word.textContent = 'linked';
    const phone = document.createElement('span');
    phone.setAttribute('data-no-i18n', '');
    phone.textContent = String(channel.phone);
    element.replaceChildren(word, ' · ', phone);
    return;
  }
  element.textContent = voxenStateLabel(channel);
}

function applyVoxenQR(channel, image) {
  const qr = channel && typeof channel === 'object' && channel.state === 'qr' && typeof channel.qr === 'string'
    ? channel.qr : '';
  if (qr && VOXEN_QR_SOURCE.test(qr)) {
    if (image.getAttribute('src') !== qr) image.setAttribute('src', qr);
    image.hidden = false;
  } else {
    image.hidden = true;
  }
}

function stopVoxenPoll() {
  if (voxenPoll !== null) clearInterval(voxenPoll);
  voxenPoll = null;
}

// Follows the channel linked last until it leaves the "qr" state; one request at a time.
function pollVoxenUntilDone(channel) {
  stopVoxenPoll();
  const ids = VOXEN_CHANNELS[channel];
  let asking = false;
  const timer = setInterval(async () => {
    if (asking) return;
    asking = true;
    try {
      const status = await voxenCall('/v1/status');
      if (voxenPoll !== timer) return;
      const state = status[channel];
      applyVoxenQR(state, $(ids.qr));
      showVoxenState($(ids.state), state);
      if (!state || typeof state !== 'object' || state.state !== 'qr') {
        stopVoxenPoll();
        refreshVoxenTab();
      }
    } catch (_) {
      // The server may be restarting: the next tick asks again.
    } finally {
      asking = false;
    }
  }, VOXEN_POLL_MS);
  voxenPoll = timer;
}

async function linkVoxen(channel) {
  const ids = VOXEN_CHANNELS[channel];
  stopVoxenPoll();
  try {
    const reply = await voxenCall('/v1/link/' + channel, {});
    const state = { state: 'qr', qr: typeof reply.qr === 'string' ? reply.qr : '' };
    applyVoxenQR(state, $(ids.qr));
    $(ids.state).textContent = voxenStateLabel(state);
    pollVoxenUntilDone(channel);
  } catch (err) {
    $(ids.state).textContent = 'error: ' + voxenError(err);
  }
}

async function unlinkVoxen(channel) {
  const ids = VOXEN_CHANNELS[channel];
  stopVoxenPoll();
  try {
    await voxenCall('/v1/unlink/' + channel, {});
    const image = $(ids.qr);
    image.hidden = true;
    image.removeAttribute('src');
    refreshVoxenTab();
  } catch (err) {
    $(ids.state).textContent = 'error: ' + voxenError(err);
  }
}

// ---------------------------------------------------------------------------------------------
// The tab

// The address an AI client uses, through the relay while remote access is online.
function paintVoxenAddress(relayPublic) {
  if (voxenKey) $('voxen-full').textContent = (relayPublic ? relayPublic + '/voxen' : voxenBase) + '/v1/chats?key=' + voxenKey;
}

// Voicemail reaches this computer through the relay: the form says when it cannot yet.
function showVoicemailRelay(status, enabled) {
  const vmRelay = $('vox-vmRelay');
  vmRelay.hidden = enabled && status.state === 'online';
  vmRelay.textContent = status && status.state === 'signed_out' ? 'Not live yet. ' + RELAY_LINES.signed_out : 'Not live yet.';
}

function takeVoxenInfo(info) {
  const record = info && typeof info === 'object' ? info : {};
  if (typeof record.url === 'string' && record.url) voxenBase = record.url;
  voxenKey = typeof record.key === 'string' ? record.key : '';
  paintVoicemailAlias();
  paintFullUrls();
}

async function refreshVoxenTab() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    const info = await invoke('voxen_info_cmd', {});
    takeVoxenInfo(info);
    refreshRelay();
    if (!info || !info.running) {
      try {
        await invoke('voxen_start_cmd', {});
      } catch (err) {
        showBanner(errorText(err));
        throw err;
      }
      // A server of ours that had hung gave no key; the fresh one proves it, so ask again.
      if (!voxenKey) takeVoxenInfo(await invoke('voxen_info_cmd', {}));
    }
    const status = await voxenCall('/v1/status');
    showVoxenState($('wa-state'), status.whatsapp);
    showVoxenState($('tg-state'), status.telegram);
    $('snip-voxen').textContent = 'curl ' + voxenBase + '/v1/chats \\\n  -H "Authorization: Bearer ' + voxenKey + '"';
    applyVoxenQR(status.whatsapp, $('wa-qr'));
    applyVoxenQR(status.telegram, $('tg-qr'));
    await fillVoxenSettings(status);
  } catch (err) {
    console.warn('Voxen tab: ' + errorText(err));
    paintVoxenLangs();
  }
}

async function setKeepAwake() {
  const box = $('keep-awake');
  const on = box.checked;
  if (on) {
    const say = (text) => (window.OVI18N && typeof window.OVI18N.t === 'function' ? window.OVI18N.t(text) : text);
    if (!window.confirm(KEEP_AWAKE_SENTENCES.map(say).join('\n\n'))) {
      box.checked = false;
      return;
    }
  }
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    await invoke('keep_awake_cmd', { on });
  } catch (err) {
    showBanner(errorText(err));
    box.checked = false;
  }
}

async function voxenChatsTest() {
  if (!voxenKey) throw new Error('no Voxen key yet');
  return snippetResult(await fetch(voxenBase + '/v1/chats', { headers: { Authorization: 'Bearer ' + voxenKey } }));
}

// ---------------------------------------------------------------------------------------------
// The settings form

function paintRankGrid(grid, list, cap, note, emptyText) {
  if (!grid.firstChild) {
    for (const [code, label] of VOXEN_LANGS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'lang-btn';
      button.dataset.code = code;
      const badge = document.createElement('span');
      badge.className = 'rank';
      badge.setAttribute('data-no-i18n', '');
      button.appendChild(badge);
      const flagOf = FLAGS[code] || VOXEN_FLAGS[code];
      if (flagOf) {
        const flag = document.createElement('span');
        flag.setAttribute('data-no-i18n', '');
        flag.textContent = flagOf + ' ';
        button.appendChild(flag);
      }
      const name = document.createElement('span');
      name.textContent = label;
      button.appendChild(name);
      button.addEventListener('click', () => {
        const at = list.indexOf(code);
        if (at >= 0) {
          list.splice(at, 1);
        } else if (list.length < cap) {
          list.push(code);
        } else {
          return;
        }
        paintVoxenLangs();
        markVoxenDirty();
      });
      grid.appendChild(button);
    }
  }
  for (const button of grid.querySelectorAll('.lang-btn')) {
    const at = list.indexOf(button.dataset.code);
    button.classList.toggle('on', at >= 0);
    button.querySelector('.rank').textContent = at >= 0 ? String(at + 1) : '';
  }
  note.textContent = emptyText;
  note.hidden = list.length > 0;
}

function paintVoxenLangs() {
  paintRankGrid($('vox-langs'), voxenOrder, Infinity, $('vox-langs-note'), 'No language selected, never translate');
  paintRankGrid($('vox-sentLangs'), voxenSentOrder, VOXEN_SENT_CAP, $('vox-sentLangs-note'),
    'Same as the languages I read');
}

function voxenCodes(value) {
  return Array.isArray(value) ? value.filter((code) => typeof code === 'string' && code) : [];
}

async function fillVoxenSettings(status) {
  const record = status && typeof status === 'object' ? status : {};
  const s = record.settings && typeof record.settings === 'object' && !Array.isArray(record.settings)
    ? record.settings : {};
  voxenOrder.splice(0, voxenOrder.length, ...voxenCodes(s.languages));
  let sent = voxenCodes(s.sentLanguages);
  if (sent.length === 0 && typeof s.sentLanguage === 'string' && s.sentLanguage) sent = [s.sentLanguage];
  voxenSentOrder.splice(0, voxenSentOrder.length, ...sent.slice(0, VOXEN_SENT_CAP));
  paintVoxenLangs();

  $('vox-mode').value = s.mode === 'self' ? 'self' : 'chat';
  $('vox-selfNotes').checked = s.selfNotes === true;
  $('vox-sentNotes').checked = s.sentNotes === true;
  $('vox-voicemail').checked = s.voicemailEnabled === true;
  // Opening the tab never switches remote access on: the voicemail hint follows refreshRelay,
  // and only ticking the box asks for the relay (voicemailNeedsRelay).
  $('vox-vmWA').checked = s.voicemailWA !== false;
  $('vox-vmSMS').checked = s.smsEnabled === true;
  $('vox-count').textContent = String(typeof record.count === 'number' ? record.count : 0);

  const invoke = getInvoke();
  if (invoke) {
    try {
      const key = await invoke('secret_get_cmd', { item: 'voxen_sms_key' });
      const user = await invoke('secret_get_cmd', { item: 'voxen_sms_user' });
      $('vox-smsKey').value = typeof key === 'string' ? key : '';
      $('vox-smsUser').value = typeof user === 'string' ? user : '';
    } catch (_) {
      // Both fields keep what they hold.
    }
  }
  syncSmsUserRow();
  paintVoicemailAlias();
  voxenToggleFields();
  markVoxenDirty();
}

function voxenToggleFields() {
  $('vox-sentFields').hidden = !$('vox-sentNotes').checked;
  $('vox-vmFields').hidden = !$('vox-voicemail').checked;
  $('vox-smsFields').hidden = !$('vox-vmSMS').checked;
}

function markVoxenDirty() {
  const saved = $('vox-saved');
  saved.textContent = '';
  saved.classList.remove('ok', 'err');
}

// The carrier's account page gives one link holding both credentials; pasted whole, it is split.
function parseVoxenSMS() {
  const field = $('vox-smsKey');
  const user = VOXEN_SMS_USER.exec(field.value);
  const pass = VOXEN_SMS_PASS.exec(field.value);
  if (!user || !pass) return;
  $('vox-smsUser').value = user[1];
  field.value = pass[1];
  syncSmsUserRow();
  markVoxenDirty();
}

export function syncSmsUserRow() {
  $('vox-smsUser-row').hidden = $('vox-smsUser').value.trim() !== '';
}

async function paintVoicemailAlias() {
  const key = voxenKey;
  if (!key || !window.crypto || !window.crypto.subtle) return;
  const digest = await window.crypto.subtle.digest('SHA-256', new TextEncoder().encode(key));
  if (key !== voxenKey) return;
  const hex = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  $('vox-vmAlias').textContent = 'voxen-ov' + hex.slice(0, 12) + '@' + OUTSIDE_ADDRESSES.voxenMailDomain;
}

// Voicemail reaches this computer through the relay, so ticking it asks for remote access.
async function voicemailNeedsRelay() {
  if (!$('vox-voicemail').checked) return;
  const invoke = getInvoke();
  if (!invoke) return;
  let status;
  try {
    status = await invoke('relay_status_cmd', {});
  } catch (_) {
    return;
  }
  if (!status || !status.enabled) {
    try {
      await invoke('set_compat_relay_cmd', { enabled: true });
      // Kept in the cached record, so a later save of it cannot switch remote access back off.
      cacheSettings({ compat_relay: true, compat_api: true });
    } catch (err) {
      showBanner('Remote access: ' + errorText(err));
    }
  }
  recheckRelayLater();
}

async function saveVoxenSettings() {
  const saved = $('vox-saved');
  const smsKey = $('vox-smsKey').value.trim();
  const smsUser = $('vox-smsUser').value.trim();
  const voicemail = $('vox-voicemail').checked;
  const body = {
    mode: $('vox-mode').value,
    selfNotes: $('vox-selfNotes').checked,
    languages: voxenOrder.slice(),
    sentNotes: $('vox-sentNotes').checked,
    sentLanguages: voxenSentOrder.slice(),
    smsEnabled: voicemail && $('vox-vmSMS').checked && smsKey !== '' && smsUser !== '',
    voicemailEnabled: voicemail,
    voicemailWA: $('vox-vmWA').checked,
  };
  try {
    await voxenCall('/v1/settings', body);
    const invoke = getInvoke();
    if (invoke && smsKey) await invoke('secret_set_cmd', { item: 'voxen_sms_key', value: smsKey });
    if (invoke && smsUser) await invoke('secret_set_cmd', { item: 'voxen_sms_user', value: smsUser });
    saved.textContent = 'Saved.';
    saved.classList.remove('err');
    saved.classList.add('ok');
  } catch (err) {
    saved.textContent = voxenError(err);
    saved.classList.remove('ok');
    saved.classList.add('err');
  }
}

// ---------------------------------------------------------------------------------------------
// Wiring

export function wireVoxen() {
  onFullAddress(paintVoxenAddress);
  onRelayStatus(showVoicemailRelay);
  $('voxen-cloud').setAttribute('data-url', OUTSIDE_ADDRESSES.voxenCloud);
  $('vox-vm-howto').setAttribute('data-url', OUTSIDE_ADDRESSES.voxenVoicemailHowTo);

  for (const title of document.querySelectorAll('#tab-voxen .vox-title')) {
    const body = title.nextElementSibling;
    const toggle = () => {
      body.hidden = !body.hidden;
      title.setAttribute('aria-expanded', String(!body.hidden));
    };
    title.addEventListener('click', toggle);
    title.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        toggle();
      }
    });
  }

  for (const channel of Object.keys(VOXEN_CHANNELS)) {
    const prefix = channel === 'whatsapp' ? 'wa' : 'tg';
    $(prefix + '-link').addEventListener('click', () => linkVoxen(channel));
    $(prefix + '-unlink').addEventListener('click', () => unlinkVoxen(channel));
  }
  $('keep-awake').checked = false;
  $('keep-awake').addEventListener('change', setKeepAwake);
  wireSnippet('snip-voxen', voxenChatsTest);
  wireCompatCopy('voxen-copy-full', 'voxen-full', 'Address');
  wireCompatCopy('vox-vmAlias-copy', 'vox-vmAlias', 'Voicemail email');

  const list = $('cmd-langs');
  list.replaceChildren(...VOXEN_LANGS.map(([code, label]) => {
    const item = document.createElement('li');
    const codeEl = document.createElement('code');
    codeEl.textContent = code;
    const name = document.createElement('span');
    name.textContent = label;
    item.append(codeEl, ' ', name);
    return item;
  }));
  $('cmd-langs-n').textContent = String(VOXEN_LANGS.length);

  for (const id of ['vox-sentNotes', 'vox-voicemail', 'vox-vmSMS']) {
    $(id).addEventListener('change', () => {
      voxenToggleFields();
      markVoxenDirty();
    });
  }
  $('vox-voicemail').addEventListener('change', voicemailNeedsRelay);
  for (const id of ['vox-mode', 'vox-selfNotes', 'vox-vmWA', 'vox-smsKey', 'vox-smsUser']) {
    $(id).addEventListener('input', markVoxenDirty);
    $(id).addEventListener('change', markVoxenDirty);
  }
  $('vox-smsKey').addEventListener('input', parseVoxenSMS);
  $('vox-save').addEventListener('click', saveVoxenSettings);

  const tabButton = document.querySelector('.tab-btn[data-tab="tab-voxen"]');
  if (tabButton) tabButton.addEventListener('click', () => refreshVoxenTab());
}
