'use strict';
// The page's behaviour: the header pickers, tabs, the error strip and toast, the settings store,
// and the Text tab's translation flow. Everything here runs once, when the document loads; all
// state lives in the variables below. Text that comes from outside (translations, error strings,
// model names) is only ever inserted as text, never as markup.

const $ = (id) => document.getElementById(id);

// Addresses of services and sites outside this system that the page itself uses. A distributor
// sets them here (the native side's are in app/CMakeLists.txt); until then they name hosts under
// the reserved .invalid domain, so no build reaches a stranger's server by accident.
const OUTSIDE_ADDRESSES = {
  // Installer disk images of the Nimbo model server, linked from the settings panel.
  nimboInstallerMacos26: 'https://nimbo.invalid/download/Nimbo-macOS26.dmg',
  nimboInstallerMacos15: 'https://nimbo.invalid/download/Nimbo-macOS15.dmg',
};

// ---------------------------------------------------------------------------------------------
// Constants

const FLAGS = {
  en: '🇬🇧', es: '🇪🇸', zh: '🇨🇳', ko: '🇰🇷', fr: '🇫🇷', ja: '🇯🇵', de: '🇩🇪', it: '🇮🇹', ru: '🇷🇺',
  pt: '🇵🇹', ar: '🇸🇦', auto: '🏳️', nl: '🇳🇱', hi: '🇮🇳', id: '🇮🇩', tr: '🇹🇷', pl: '🇵🇱', vi: '🇻🇳',
  th: '🇹🇭',
};

// Models the local server lists besides translation models (embeddings, speech, rerankers).
const NON_CHAT = /(bge|embed|whisper|tts|rerank)/i;
const TRANSLATION_MODEL = /hy-?mt/i;
const MODEL_TOOLTIP = 'Translation model served by Nimbo on the GPU';
const NO_MODELS = '(no translation models)';

// The message of a language pair the on-device engine has not downloaded ends with "[src>tgt]".
const PAIR_MISSING = /^(.*) \[([a-z-]+)>([a-z-]+)\]$/;

const BANNER_MS = 12000;
const TOAST_MS = 1200;
const TYPING_MS = 400;
const REFRESH_MS = 5000;
const API_RETRY_MS = 100;
// After the first try, how many more times an event loop looks for the page API's event interface.
const EVENT_RETRIES = 20;

// ---------------------------------------------------------------------------------------------
// Elements

const header = {
  detected: $('detected'),
  badge: $('engine-badge'),
  engine: $('engine-sel'),
  status: $('server-status'),
  model: $('model'),
  target: $('target'),
  settingsBtn: $('settings-btn'),
};
const settingsPanel = $('settings-panel');
const banner = $('banner');
const swapBtn = $('swap-btn');
const inputBox = $('input');
const outputBox = $('output');
const speakBtn = $('speak-btn');
const themeBtn = $('theme-btn');
const themeSel = $('theme-sel');

// The target list as the document defines it, kept before any engine filter narrows it.
const TARGET_MASTER = Array.from(header.target.querySelectorAll('optgroup'), (group) => ({
  label: group.label,
  options: Array.from(group.querySelectorAll('option'), (o) => ({ value: o.value, text: o.text })),
}));

// The same languages as one list of plain names (flag cut off), for the job tabs' target lists.
const CATALOGUE = (() => {
  const seen = new Set();
  const list = [];
  for (const group of TARGET_MASTER) {
    for (const o of group.options) {
      if (seen.has(o.value)) continue;
      seen.add(o.value);
      list.push({ value: o.value, text: o.text.replace(/^[^\p{L}]+/u, '') });
    }
  }
  return list;
})();

// The job tabs whose target lists follow the engine's languages.
const CATALOGUE_SELECTS = ['doc-target', 'pic-target'];

// ---------------------------------------------------------------------------------------------
// State

let currentSettings = null;
let savedModel = null;
let savedTarget = null;

let typingTimer = null;
let translateSeq = 0;
let lastDetectedSrc = null;

let bannerTimer = null;
let toastTimer = null;

// The theme the page shows: "light", "dark" or "auto" (following the system's appearance).
const THEMES = ['light', 'dark', 'auto'];
const SYSTEM_DARK = window.matchMedia('(prefers-color-scheme: dark)');
let themeInForce = 'light';

// Answers of the language filter can arrive out of order when the engine is switched quickly;
// only the newest request may rebuild the lists.
let filterSeq = 0;

// ---------------------------------------------------------------------------------------------
// Shared functions

function getInvoke() {
  const api = window.__ORVANE__;
  if (!api || typeof api.invoke !== 'function') return null;
  return (name, args) => api.invoke(name, args);
}

// Commands reject with a plain string; anything else is turned into readable text.
function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

function stopStripTimers() {
  clearTimeout(bannerTimer);
  clearTimeout(toastTimer);
  bannerTimer = null;
  toastTimer = null;
}

function showBanner(msg) {
  stopStripTimers();
  banner.classList.remove('toast-success');
  banner.textContent = String(msg);
  banner.hidden = false;
  bannerTimer = setTimeout(hideBanner, BANNER_MS);
}

function hideBanner() {
  stopStripTimers();
  banner.hidden = true;
  banner.classList.remove('toast-success');
}

function flashToast(msg) {
  stopStripTimers();
  banner.classList.add('toast-success');
  banner.textContent = String(msg);
  banner.hidden = false;
  toastTimer = setTimeout(() => {
    toastTimer = null;
    banner.hidden = true;
    banner.classList.remove('toast-success');
  }, TOAST_MS);
}

async function copyText(text) {
  if (!text) return false;
  const api = window.__ORVANE__;
  if (api && api.clipboard && typeof api.clipboard.writeText === 'function') {
    try {
      await api.clipboard.writeText(text);
      return true;
    } catch (_) { /* next way */ }
  }
  if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (_) { /* next way */ }
  }
  const area = document.createElement('textarea');
  area.className = 'copy-buffer';
  area.value = text;
  area.setAttribute('readonly', '');
  try {
    document.body.appendChild(area);
    area.select();
    return document.execCommand('copy');
  } catch (_) {
    return false;
  } finally {
    area.remove();
  }
}

async function persistSettings(patch) {
  const invoke = getInvoke();
  if (!invoke || currentSettings === null) return;
  currentSettings = Object.assign({}, currentSettings, patch);
  try {
    await invoke('set_settings_cmd', { settings: currentSettings });
  } catch (err) {
    showBanner('Settings save error: ' + errorText(err));
  }
}

function switchTab(id) {
  for (const btn of document.querySelectorAll('.tab-btn')) {
    btn.classList.toggle('active', btn.dataset.tab === id);
  }
  for (const section of document.querySelectorAll('section.tab')) {
    section.hidden = section.id !== id;
  }
  swapBtn.classList.toggle('invisible', id !== 'tab-text');
  hideBanner();
}

function basename(path) {
  if (!path) return '';
  const whole = String(path);
  const last = whole.replace(/\\/g, '/').split('/').pop();
  return last || whole;
}

function detectedLabel(code) {
  if (!code) return '…';
  const lower = String(code).toLowerCase();
  const flag = FLAGS[lower];
  return (flag ? flag + ' ' : '') + lower.toUpperCase();
}

function setEngineBadge(engine) {
  if (!engine || engine === 'local' || engine === 'ane') {
    header.badge.hidden = true;
    return;
  }
  header.badge.textContent = '☁ ' + engine;
  header.badge.hidden = false;
}

function targetHasOption(code) {
  return Array.from(header.target.options).some((o) => o.value === code);
}

function langLabel(code) {
  if (!code) return '—';
  const option = Array.from(header.target.options).find((o) => o.value === code);
  return option ? option.text.trim() : String(code).toUpperCase();
}

// ---------------------------------------------------------------------------------------------
// Settings store

async function loadSettings() {
  const invoke = getInvoke();
  if (!invoke) return;
  let settings;
  try {
    settings = await invoke('get_settings_cmd', {});
  } catch (err) {
    console.warn('get_settings_cmd failed: ' + errorText(err));
    return;
  }
  if (!settings || typeof settings !== 'object') {
    console.warn('get_settings_cmd answered no settings record');
    return;
  }
  currentSettings = settings;
  savedModel = settings.model || null;
  savedTarget = settings.target_lang || null;
  if (savedTarget && targetHasOption(savedTarget)) header.target.value = savedTarget;
  showSpeechFolder(settings.tts_output_dir);
  applyTheme(settings.theme || 'light');
  startSettingsPanelLoads();
}

// ---------------------------------------------------------------------------------------------
// Theme and version

// A theme this page does not know (a stored value from elsewhere) is shown as "light".
function applyTheme(theme) {
  themeInForce = THEMES.includes(theme) ? theme : 'light';
  const dark = themeInForce === 'dark' || (themeInForce === 'auto' && SYSTEM_DARK.matches);
  document.body.classList.toggle('dark', dark);
  themeBtn.textContent = dark ? '☀' : '☾';
  themeSel.value = themeInForce;
}

function wireTheme() {
  SYSTEM_DARK.addEventListener('change', () => {
    if (themeInForce === 'auto') applyTheme('auto');
  });
  themeBtn.addEventListener('click', () => {
    const next = document.body.classList.contains('dark') ? 'light' : 'dark';
    applyTheme(next);
    persistSettings({ theme: next });
  });
  themeSel.addEventListener('change', () => {
    applyTheme(themeSel.value);
    persistSettings({ theme: themeInForce });
  });
}

async function showVersion() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    const version = await invoke('app_version_cmd', {});
    $('about-version').textContent = 'v' + version;
  } catch (_) {
    // The line stays empty.
  }
}

// ---------------------------------------------------------------------------------------------
// Engine, target filter, server status and model list

async function loadEngineStatus() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    const status = await invoke('engine_status_cmd', {});
    const aneOption = header.engine.querySelector('option[value="ane"]');
    aneOption.disabled = !status.available;
    header.engine.value = status.available && status.ane ? 'ane' : 'nimbo';
  } catch (_) {
    // The select keeps what it shows.
  }
  applyEngine();
}

function applyEngine() {
  const ane = header.engine.value === 'ane';
  header.model.disabled = ane;
  filterTargets(ane);
}

async function filterTargets(ane) {
  const invoke = getInvoke();
  if (!invoke) return;
  const seq = ++filterSeq;
  let codes = [];
  try {
    const answer = await invoke('engine_languages_cmd', { ane });
    if (Array.isArray(answer)) codes = answer;
  } catch (_) {
    // Counts as an empty list: the full lists stay.
  }
  if (seq !== filterSeq || codes.length === 0) return;
  const allowed = new Set(codes);
  rebuildTargetSelect(allowed);
  for (const id of CATALOGUE_SELECTS) rebuildCatalogueSelect($(id), allowed);
}

function rebuildTargetSelect(allowed) {
  const groups = TARGET_MASTER
    .map((g) => ({ label: g.label, options: g.options.filter((o) => allowed.has(o.value)) }))
    .filter((g) => g.options.length > 0);
  // A list naming none of our languages would leave nothing to pick: keep the full list.
  if (groups.length === 0) return;
  const select = header.target;
  const previous = select.value;
  select.replaceChildren(...groups.map((g) => {
    const el = document.createElement('optgroup');
    el.label = g.label;
    for (const o of g.options) el.appendChild(new Option(o.text, o.value));
    return el;
  }));
  keepOrFirst(select, previous);
}

function rebuildCatalogueSelect(select, allowed) {
  if (!select) return;
  const options = CATALOGUE.filter((o) => allowed.has(o.value));
  if (options.length === 0) return;
  const previous = select.value;
  select.replaceChildren(...options.map((o) => new Option(o.text, o.value)));
  keepOrFirst(select, previous);
}

// Keeps a select's previous value when still offered; otherwise takes the first option and
// lets the select's own change handling store and act on it.
function keepOrFirst(select, previous) {
  if (Array.from(select.options).some((o) => o.value === previous)) {
    select.value = previous;
    return;
  }
  select.selectedIndex = 0;
  select.dispatchEvent(new Event('change'));
}

async function refreshServerStatus() {
  const invoke = getInvoke();
  if (!invoke) return;
  let online = false;
  try {
    online = (await invoke('server_status_cmd', {})) === true;
  } catch (_) {
    online = false;
  }
  showServerStatus(online);
}

function showServerStatus(online) {
  header.status.textContent = online ? '● Nimbo online' : '● Nimbo offline';
  header.status.className = online ? 'status-online' : 'status-offline';
}

async function refreshModelList() {
  const invoke = getInvoke();
  if (!invoke) return;
  let ids;
  let defaultModel;
  try {
    [ids, defaultModel] = await Promise.all([
      invoke('list_models_cmd', {}),
      invoke('default_model_cmd', {}),
    ]);
  } catch (_) {
    return; // The server is offline: the select keeps what it holds.
  }
  if (!Array.isArray(ids)) return;
  const models = ids.filter((id) => typeof id === 'string'
    && TRANSLATION_MODEL.test(id) && !NON_CHAT.test(id));
  const select = header.model;
  const previous = select.value;
  const wanted = models.length === 0 ? [{ value: '', text: NO_MODELS }]
    : models.map((id) => ({ value: id, text: id }));
  const pick = models.length === 0 ? ''
    : [savedModel, previous, defaultModel, models[0]].find((m) => m && models.includes(m));

  // Rebuilding an unchanged list every few seconds would close it while the user has it open.
  const shown = Array.from(select.options);
  const unchanged = shown.length === wanted.length
    && shown.every((o, i) => o.value === wanted[i].value && o.text === wanted[i].text);
  if (!unchanged) {
    select.replaceChildren(...wanted.map((w) => {
      const option = new Option(w.text, w.value);
      if (w.value) option.title = MODEL_TOOLTIP;
      return option;
    }));
  }
  select.value = pick;
}

function refreshServer() {
  refreshServerStatus();
  refreshModelList();
}

// ---------------------------------------------------------------------------------------------
// Text tab: the translation flow

function schedule() {
  clearTimeout(typingTimer);
  typingTimer = setTimeout(run, TYPING_MS);
}

async function run() {
  const seq = ++translateSeq;
  const text = inputBox.value.trim();
  if (!text) {
    outputBox.value = '';
    header.detected.textContent = detectedLabel(null);
    speakBtn.disabled = true;
    lastDetectedSrc = null;
    updateSwapUI();
    return;
  }
  const invoke = getInvoke();
  if (!invoke) return;
  hideBanner();
  let reply;
  try {
    reply = await invoke('translate_cmd', {
      text,
      target: header.target.value,
      model: header.model.value || null,
    });
  } catch (err) {
    if (seq !== translateSeq) return;
    translationFailed(errorText(err));
    return;
  }
  if (seq !== translateSeq) return;
  const translated = reply && typeof reply.text === 'string' ? reply.text : '';
  outputBox.value = translated;
  header.detected.textContent = detectedLabel(reply && reply.detected_src);
  setEngineBadge(reply && reply.engine);
  speakBtn.disabled = translated === '';
  lastDetectedSrc = (reply && reply.detected_src) || null;
  updateSwapUI();
}

function translationFailed(message) {
  speakBtn.disabled = true;
  const missing = PAIR_MISSING.exec(message);
  if (missing) {
    offerPairDownload(missing[1], missing[2], missing[3]);
  } else {
    showBanner(message);
  }
}

// Shows the error with a Download button for the missing pair; the offer stays until acted on.
function offerPairDownload(message, src, tgt) {
  stopStripTimers();
  banner.classList.remove('toast-success');
  const text = document.createElement('span');
  text.textContent = message;
  const button = document.createElement('button');
  button.className = 'primary-btn banner-btn';
  button.textContent = 'Download';
  button.addEventListener('click', async () => {
    banner.textContent = "Apple's window is open: click Download.";
    const invoke = getInvoke();
    if (invoke) {
      try {
        await invoke('prepare_pair_cmd', { src, tgt });
      } catch (_) {
        // The translation below reports whatever is still missing.
      }
    }
    hideBanner();
    run();
  });
  banner.replaceChildren(text, button);
  banner.hidden = false;
}

function reverseSource() {
  const src = lastDetectedSrc ? String(lastDetectedSrc).toLowerCase() : '';
  if (!src || src === 'auto') return null;
  if (outputBox.value.trim() === '' || !targetHasOption(src)) return null;
  return src;
}

function updateSwapUI() {
  const src = reverseSource();
  swapBtn.disabled = !src || src === header.target.value;
}

function reverseDirection() {
  const src = reverseSource();
  if (!src) return;
  inputBox.value = outputBox.value.trim();
  header.target.value = src;
  header.target.dispatchEvent(new Event('change'));
  inputBox.focus();
}

// ---------------------------------------------------------------------------------------------
// Wiring

function toggleSettings() {
  settingsPanel.hidden = !settingsPanel.hidden;
}

function wireHeader() {
  header.engine.addEventListener('change', async () => {
    const invoke = getInvoke();
    if (!invoke) return;
    try {
      await invoke('set_engine_cmd', { ane: header.engine.value === 'ane' });
    } catch (_) {
      // The choice still applies to this page.
    }
    applyEngine();
  });
  header.model.addEventListener('change', () => {
    savedModel = header.model.value || null;
    persistSettings({ model: header.model.value });
    run();
  });
  header.target.addEventListener('change', () => {
    savedTarget = header.target.value;
    persistSettings({ target_lang: header.target.value });
    updateSwapUI();
    run();
  });
  header.settingsBtn.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleSettings();
    // Only the button refreshes the list, so that it is fresh whenever the panel opens.
    setTimeout(() => lpRender($('lp-list')), LP_LIST_DELAY_MS);
  });
}

function wireTabs() {
  for (const btn of document.querySelectorAll('.tab-btn')) {
    btn.addEventListener('click', () => switchTab(btn.dataset.tab));
  }
  swapBtn.addEventListener('click', reverseDirection);
}

function wireTextTab() {
  inputBox.addEventListener('input', schedule);
  inputBox.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      run();
    }
  });
  wireCopy(inputBox, 'Source');
  wireCopy(outputBox, 'Translation');
}

function wireCopy(box, label) {
  box.addEventListener('dblclick', async () => {
    const text = box.value.trim();
    if (!text) return;
    if (await copyText(text)) {
      flashToast('✓ ' + label + ' copied to clipboard');
    } else {
      showBanner('Copy failed');
    }
  });
}

function wirePage() {
  // Links never navigate the window: they leave through the user's browser.
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('[data-url]') : null;
    if (!link) return;
    event.preventDefault();
    const invoke = getInvoke();
    if (!invoke) return;
    invoke('open_url_cmd', { url: link.getAttribute('data-url') })
      .catch((err) => showBanner('Could not open link: ' + errorText(err)));
  }, true);

  document.addEventListener('click', (event) => {
    if (settingsPanel.hidden) return;
    const target = event.target;
    if (target instanceof Node && (settingsPanel.contains(target) || header.settingsBtn.contains(target))) {
      return;
    }
    settingsPanel.hidden = true;
  });

  document.addEventListener('keydown', (event) => {
    if ((event.metaKey || event.ctrlKey) && event.key === ',') {
      event.preventDefault();
      toggleSettings();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Native events

// Handlers of the job-progress events ("audio-progress", "doc-progress", …), event name → a
// function of the payload. Each feature adds its own before start-up wires them all in one loop.
const progressHandlers = {};

// Wires `handlers` (event name → function of the payload) once the page API's event interface
// is there: tried now, then every 100 ms at most EVENT_RETRIES more times, then given up with a
// console warning. `what` names the group in that warning.
function listenWhenReady(handlers, what, retriesLeft = EVENT_RETRIES) {
  const api = window.__ORVANE__;
  if (!api || typeof api.listen !== 'function') {
    if (retriesLeft > 0) {
      setTimeout(() => listenWhenReady(handlers, what, retriesLeft - 1), API_RETRY_MS);
    } else {
      console.warn('Orvane: no event interface; ' + what + ' events are not wired');
    }
    return;
  }
  for (const [name, handler] of Object.entries(handlers)) api.listen(name, handler);
}

// ---------------------------------------------------------------------------------------------
// Start-up

function whenInvoke(then) {
  if (getInvoke()) {
    then();
  } else {
    setTimeout(() => whenInvoke(then), API_RETRY_MS);
  }
}

async function startUp() {
  await loadSettings();
  refreshServer();
  setInterval(refreshServer, REFRESH_MS);
}

wireHeader();
wireTabs();
wireTextTab();
wirePage();
wireSettingsPanel();
wireTheme();
loadEngineStatus();
showVersion();
offerFirstRunLanguages();
whenInvoke(startUp);
listenWhenReady(progressHandlers, 'progress');
