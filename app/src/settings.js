// The settings panel below its first two sections: the model server, the optional local models,
// the account box and online switch, the on-device languages (with the first-run card that offers
// them once), the dictation languages and the speech output folder. The page's start-up wires the
// panel and starts its loads.
//
// Everything that comes from outside (addresses, e-mails, plans, model names, reasons, errors,
// folders) is inserted as text. Texts change by replacing an element's text, so that the interface
// translator, which keeps the originals on the nodes, sees every new text whole.

import { OUTSIDE_ADDRESSES } from './addresses.js';
import {
  $, addProgressHandler, errorText, getInvoke, persistSettings, settingsPanelOpen, showBanner,
} from './shell.js';
import { modelChoice, refreshModelList, showServerStatus } from './header.js';

const ASR_STATE = new Map([
  ['installed', 'installed'],
  ['downloading', 'downloading'],
  ['queued', 'queued'],
  ['waiting', 'waiting'],
  ['retrying', 'retrying'],
  ['failed', 'failed'],
  ['missing', 'not on this computer'],
  ['whisper', 'via Whisper'],
]);

const SIGNIN_POLL_MS = 2000;
const SIGNIN_POLLS = 150;
const INSTALL_BAR_HIDE_MS = 1500;
const FIRST_RUN_HIDE_MS = 1200;
const LP_LIST_DELAY_MS = 50;
const ASR_REFRESH_MS = 3000;

const MODELS_PROGRESS = /PROGRESS\s+(\d+)\/(\d+)\s*(.*)$/;
// A plan becomes part of a class name only when it is one plain word.
const PLAIN_PLAN = /^[a-z0-9-]+$/;

// The install button's label as last set by the page, restored after an install; the button's
// own text may be a translation or a progress label.
let modelsInstallLabel = 'Download & install optional models';
let asrPending = false;

const panelPause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Replaces an element's text and its "ok"/"err" mark.
function panelSay(element, text, cls) {
  element.textContent = text;
  element.classList.remove('ok', 'err');
  if (cls) element.classList.add(cls);
}

// A span holding `text`; `data` marks text from outside that the interface translator leaves alone.
function panelSpan(className, text, data = false) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  if (data) span.setAttribute('data-no-i18n', '');
  return span;
}

// The web view's language tag, "en" when it has none. Under the C locale the web view reports
// "C", which is no tag at all.
export function webViewLanguage() {
  try {
    if (navigator.language && Intl.getCanonicalLocales(navigator.language).length > 0) return navigator.language;
  } catch (_) {
    // Not a language tag.
  }
  return 'en';
}

// The language's name in the web view's language; the code itself when the platform has no
// display names or rejects the code.
function panelLanguageName(code, tag = code) {
  try {
    const names = new Intl.DisplayNames([webViewLanguage()], { type: 'language' });
    return names.of(tag) || String(code);
  } catch (_) {
    return String(code);
  }
}

// ---------------------------------------------------------------------------------------------
// Nimbo backend

async function loadBackend() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    const backend = await invoke('get_backend_cmd', {});
    const field = (key) => (backend && typeof backend[key] === 'string' ? backend[key] : '');
    $('nimbo-url').value = field('base_url');
    $('nimbo-key').value = field('api_key');
  } catch (err) {
    console.warn('get_backend_cmd failed: ' + errorText(err));
  }
}

async function saveBackend() {
  const invoke = getInvoke();
  if (!invoke) return;
  const button = $('nimbo-save');
  const msg = $('nimbo-msg');
  button.disabled = true;
  panelSay(msg, 'Saving…');
  try {
    await invoke('set_backend_cmd', {
      backend: {
        base_url: $('nimbo-url').value.trim(),
        api_key: $('nimbo-key').value.trim(),
        model: modelChoice() || '',
      },
    });
    const online = (await invoke('server_status_cmd', {})) === true;
    showServerStatus(online);
    if (online) {
      panelSay(msg, '✓ connected', 'ok');
      refreshModelList();
    } else {
      panelSay(msg, '✗ no answer — check URL / key', 'err');
    }
  } catch (err) {
    panelSay(msg, errorText(err), 'err');
  } finally {
    button.disabled = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Optional local models and the dictation list share one row: mark, name, grey description.

function modelRow(installed, name, description) {
  const row = document.createElement('div');
  row.className = installed ? 'model-row ok' : 'model-row';
  const desc = document.createElement('span');
  desc.className = 'model-desc';
  desc.append(...description);
  row.append(panelSpan('model-mark', installed ? '✓' : '○'), name, desc);
  return row;
}

export async function refreshModels() {
  const invoke = getInvoke();
  if (!invoke) return;
  const list = $('models-list');
  let reply;
  try {
    reply = await invoke('check_models_cmd', {});
  } catch (err) {
    list.textContent = 'Could not check the models: ' + errorText(err);
    return;
  }
  if (!reply || !Array.isArray(reply.models)) {
    list.textContent = 'Could not check the models: the reply holds no model list';
    return;
  }
  const models = reply.models.filter((m) => m && typeof m.name === 'string');
  // A package's name is data; its description is the model check's fixed text, which the
  // interface translator shows in the interface language.
  list.replaceChildren(...models.map((m) => modelRow(m.installed === true,
    panelSpan('model-name', m.name, true),
    [panelSpan('model-what', typeof m.what === 'string' ? m.what : '')])));
  const missing = models.filter((m) => m.installed !== true).length;
  modelsInstallLabel = missing === 0 ? 'All local models installed'
    : 'Download & install ' + missing + ' missing model' + (missing > 1 ? 's' : '');
  const button = $('models-install');
  button.textContent = modelsInstallLabel;
  button.disabled = missing === 0;
}

async function installModels() {
  const invoke = getInvoke();
  if (!invoke) return;
  const button = $('models-install');
  const bar = $('models-progress');
  button.disabled = true;
  bar.removeAttribute('value');
  bar.hidden = false;
  let failed = false;
  try {
    await invoke('install_models_cmd', {});
  } catch (err) {
    failed = true;
    showBanner('Model install failed: ' + errorText(err));
  }
  // Without this an enabled button would go on reading the last progress label.
  button.textContent = modelsInstallLabel;
  button.disabled = false;
  setTimeout(() => { bar.hidden = true; }, INSTALL_BAR_HIDE_MS);
  if (!failed) await refreshModels();
}

function showModelsProgress(line) {
  const match = MODELS_PROGRESS.exec(String(line));
  if (!match) return;
  const total = Number(match[2]);
  // A count of nothing gives no fraction: the bar keeps its value.
  if (total > 0) $('models-progress').value = Math.round((Number(match[1]) / total) * 100);
  $('models-install').textContent = match[3].trim() || 'Installing…';
}

// ---------------------------------------------------------------------------------------------
// Account and online switch

export function renderAccount(state) {
  if (!state || typeof state !== 'object') return;
  const signedIn = state.signed_in === true;
  const toggle = $('online-toggle');
  toggle.checked = state.online_enabled === true;
  toggle.disabled = !signedIn;
  $('acct-out').hidden = signedIn;
  $('acct-in').hidden = !signedIn;
  if (!signedIn) return;
  const email = typeof state.email === 'string' ? state.email : '';
  $('acct-email').textContent = email || '—';
  const plan = (typeof state.plan === 'string' ? state.plan : '').toLowerCase() || 'free';
  const medal = plan === 'gold' ? '🥇 ' : plan === 'bronze' ? '🥉 ' : '';
  const planEl = $('acct-plan');
  planEl.textContent = medal + plan.charAt(0).toUpperCase() + plan.slice(1);
  for (const cls of Array.from(planEl.classList)) {
    if (cls.startsWith('plan-')) planEl.classList.remove(cls);
  }
  if (PLAIN_PLAN.test(plan)) planEl.classList.add('plan-' + plan);
}

async function refreshAccount() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    renderAccount(await invoke('account_status_cmd', {}));
  } catch (err) {
    console.warn('account_status_cmd failed: ' + errorText(err));
  }
}

function acctSay(text, cls) {
  panelSay($('acct-msg'), text, cls);
}

// The account server finishes the sign-in in the user's browser and cannot call back: the page
// asks for the outcome every 2 s, for five minutes at most.
async function signInWithBrowser() {
  const invoke = getInvoke();
  if (!invoke) return;
  const button = $('signin-browser');
  button.disabled = true;
  acctSay('Opening your browser…');
  try {
    const started = await invoke('account_signin_start_cmd', {});
    if (!started || typeof started.flow !== 'string' || typeof started.url !== 'string') {
      throw 'the account server did not start a sign-in';
    }
    await invoke('open_url_cmd', { url: started.url });
    acctSay('Finish signing in in your browser…');
    for (let i = 0; i < SIGNIN_POLLS; i++) {
      await panelPause(SIGNIN_POLL_MS);
      const state = await invoke('account_signin_poll_cmd', { flow: started.flow });
      if (state !== null && state !== undefined) {
        renderAccount(state);
        acctSay('');
        return;
      }
    }
    acctSay('Sign-in did not finish. Click Sign in, then use your password.', 'err');
  } catch (err) {
    acctSay(errorText(err), 'err');
  } finally {
    button.disabled = false;
  }
}

function wireAccountButton(button, command, workingText) {
  button.addEventListener('click', async () => {
    const invoke = getInvoke();
    if (!invoke) return;
    button.disabled = true;
    acctSay(workingText);
    try {
      renderAccount(await invoke(command, {}));
      acctSay('');
    } catch (err) {
      acctSay(errorText(err), 'err');
    } finally {
      button.disabled = false;
    }
  });
}

async function setOnlineEnabled() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    renderAccount(await invoke('set_online_enabled_cmd', { enabled: $('online-toggle').checked }));
  } catch (err) {
    // The switch keeps the user's position until the next account state.
    showBanner('Could not change the online setting: ' + errorText(err));
  }
}

// ---------------------------------------------------------------------------------------------
// On-device languages

export function lpName(code) {
  if (code === 'zh') return panelLanguageName(code, 'zh-Hans');
  if (code === 'zh-tw') return panelLanguageName(code, 'zh-Hant');
  return panelLanguageName(code);
}

function lpRow(lang) {
  const label = document.createElement('label');
  label.className = 'lp-row';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.value = lang.code;
  box.checked = lang.checked;
  label.append(box, panelSpan('lp-name', lang.name, true));
  if (lang.ready) label.append(panelSpan('lp-ready', '✓'));
  return label;
}

// Redraws `list` from the stored choice; answers the record, or null when it could not be read.
export async function lpRender(list) {
  const invoke = getInvoke();
  if (!invoke) return null;
  let packs;
  try {
    packs = await invoke('langpacks_cmd', {});
  } catch (_) {
    return null;
  }
  if (!packs || !Array.isArray(packs.langs)) return null;
  const langs = packs.langs
    .filter((l) => l && typeof l.code === 'string')
    .map((l) => ({ code: l.code, checked: l.checked === true, ready: l.ready === true, name: lpName(l.code) }));
  const collator = new Intl.Collator();
  langs.sort((a, b) => (Number(b.checked) - Number(a.checked)) || collator.compare(a.name, b.name));
  list.replaceChildren(...langs.map(lpRow));
  return { asked: packs.asked, langs };
}

// Stores the ticked languages and has every pair among them downloaded; answers whether all are.
async function lpDownload(list, message, all) {
  const invoke = getInvoke();
  if (!invoke) return false;
  const boxes = Array.from(list.querySelectorAll('input[type=checkbox]'));
  if (all) for (const box of boxes) box.checked = true;
  const langs = boxes.filter((box) => box.checked).map((box) => box.value);
  message.textContent = "The system's package installer is open: confirm the download for each language.";
  let results;
  try {
    results = await invoke('prepare_langpacks_cmd', { langs });
  } catch (err) {
    message.textContent = errorText(err);
    return false;
  }
  // Results that are not a list tell nothing about the download: they count as not done.
  const done = Array.isArray(results)
    && !results.some((r) => r && (r.state === 'declined' || r.state === 'failed'));
  message.textContent = done ? 'Languages ready.'
    : 'Some languages are not downloaded yet. Click Download again to finish.';
  await lpRender(list);
  return done;
}

// The first-run card: offered once per page start while no language choice has been stored.
export async function offerFirstRunLanguages() {
  const invoke = getInvoke();
  if (!invoke) return;
  let status;
  try {
    status = await invoke('engine_status_cmd', {});
  } catch (_) {
    return;
  }
  if (!status || status.available !== true) return;
  const packs = await lpRender($('lp-first-list'));
  if (packs && packs.asked === false && packs.langs.length > 0) $('lp-first').hidden = false;
}

async function firstRunDownload(all) {
  if (await lpDownload($('lp-first-list'), $('lp-first-msg'), all)) {
    setTimeout(() => { $('lp-first').hidden = true; }, FIRST_RUN_HIDE_MS);
  }
}

// ---------------------------------------------------------------------------------------------
// Dictation languages

function asrRow(name, record) {
  const rec = record && typeof record === 'object' ? record : {};
  const state = rec.state === undefined || rec.state === null || rec.state === '' ? 'missing'
    : String(rec.state);
  const description = [panelSpan('asr-state', ASR_STATE.has(state) ? ASR_STATE.get(state) : state)];
  if (state === 'downloading' && rec.pct !== undefined && rec.pct !== null && rec.pct !== '') {
    description.push(panelSpan('asr-detail', ' ' + rec.pct + '%', true));
  }
  // The reason is the status script's own text: the translator shows it in the interface
  // language where it has an entry.
  if (state !== 'installed' && state !== 'whisper' && rec.reason) {
    description.push(' — ', panelSpan('asr-reason', String(rec.reason)));
  }
  return modelRow(state === 'installed', name, description);
}

// At most one status run at a time: a slow one would otherwise pile up a call every tick.
export async function refreshAsr() {
  const invoke = getInvoke();
  if (!invoke || asrPending) return;
  asrPending = true;
  const list = $('asr-list');
  let status;
  try {
    status = await invoke('asr_models_cmd', {});
  } catch (err) {
    list.textContent = errorText(err);
    return;
  } finally {
    asrPending = false;
  }
  const record = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});
  const apple = record(status && status.apple);
  const rows = Object.keys(apple).sort()
    .map((code) => asrRow(panelSpan('model-name', panelLanguageName(code), true), apple[code]));
  rows.push(asrRow(panelSpan('model-name', 'Whisper — all other languages'), record(status && status.whisper)));
  list.replaceChildren(...rows);
}

// ---------------------------------------------------------------------------------------------
// Speech output folder

export function showSpeechFolder(dir) {
  $('tts-dir').textContent = typeof dir === 'string' && dir !== '' ? dir : '~/Downloads';
}

async function pickSpeechFolder() {
  const invoke = getInvoke();
  if (!invoke) return;
  let dir;
  try {
    dir = await invoke('pick_folder_cmd', {});
  } catch (err) {
    showBanner('Folder picker error: ' + errorText(err));
    return;
  }
  if (typeof dir !== 'string' || dir === '') return;
  $('tts-dir').textContent = dir;
  persistSettings({ tts_output_dir: dir });
}

// ---------------------------------------------------------------------------------------------
// Wiring and loads

export function wireSettingsPanel() {
  $('nimbo-dl').setAttribute('data-url', OUTSIDE_ADDRESSES.nimboInstaller);
  $('nimbo-save').addEventListener('click', saveBackend);
  $('models-install').addEventListener('click', installModels);
  addProgressHandler('models-progress', showModelsProgress);

  $('signin-browser').addEventListener('click', signInWithBrowser);
  wireAccountButton($('acct-logout'), 'account_logout_cmd', 'Signing out…');
  wireAccountButton($('acct-logout-all'), 'account_logout_all_cmd', 'Signing out everywhere…');
  $('online-toggle').addEventListener('change', setOnlineEnabled);

  $('lp-dl').addEventListener('click', () => lpDownload($('lp-list'), $('lp-msg'), false));
  $('lp-all').addEventListener('click', () => lpDownload($('lp-list'), $('lp-msg'), true));
  $('lp-first-dl').addEventListener('click', () => firstRunDownload(false));
  $('lp-first-all').addEventListener('click', () => firstRunDownload(true));
  // Nothing is stored: the card comes back at the next start until a choice is.
  $('lp-first-later').addEventListener('click', () => { $('lp-first').hidden = true; });

  $('tts-dir-btn').addEventListener('click', pickSpeechFolder);

  // One ticker for the page's life; it asks only while the panel is shown, so closing the panel
  // pauses the refresh and opening it resumes at the next tick.
  setInterval(() => { if (settingsPanelOpen()) refreshAsr(); }, ASR_REFRESH_MS);
}

// Started once the settings are read, none waiting for another, so that the panel shows whole
// however it is first opened.
export function startSettingsPanelLoads() {
  loadBackend();
  refreshAccount();
  refreshModels();
  refreshAsr();
  lpRender($('lp-list'));
}

// The settings button refreshes the panel's language list, so that it is fresh whenever the panel
// opens.
export function refreshPanelLanguagesSoon() {
  setTimeout(() => lpRender($('lp-list')), LP_LIST_DELAY_MS);
}
