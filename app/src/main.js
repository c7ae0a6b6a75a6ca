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
  // Where users get the Nimbo model server for this system, linked from the settings panel.
  nimboInstaller: 'https://nimbo.invalid/download/',
  // The remote-access relay's public side, where the user's other devices reach this computer.
  relayPublicBase: 'https://relay.orvane.invalid',
  // Quick links of the Browse tab: sites to read in translation.
  browseNews: 'https://news.example.invalid/',
  browseEncyclopedia: 'https://encyclopedia.example.invalid/',
  browseForum: 'https://forum.example.invalid/',
  // The online edition of Voxen ("Voxen Cloud" on the Voxen tab).
  voxenCloud: 'https://voxen.orvane.invalid',
  // The mail domain of the voicemail addresses, and the page on setting one up with a carrier.
  voxenMailDomain: 'voicemail.orvane.invalid',
  voxenVoicemailHowTo: 'https://voxen.orvane.invalid/voicemail',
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
// The error strip's last message as the page gave it (its text may since have been translated).
let lastBannerMessage = '';

// The selected-text hotkey: whether the keyboard-access notice is marked as up, the notice's own
// element while the strip may still show it, and the number of the newest hotkey text.
let hotkeyNoticeUp = false;
let hotkeyNotice = null;
let hotkeySeq = 0;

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
  lastBannerMessage = String(msg);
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
  ttsEngine.value = settings.tts_engine === 'qwen' ? 'qwen' : 'apple';
  voiceRef = typeof settings.voice_ref_path === 'string' && settings.voice_ref_path ? settings.voice_ref_path : null;
  updateVoiceUI();
  showSpeechFolder(settings.tts_output_dir);
  if (settings.picture_lang) restorePictureLang(settings.picture_lang);
  applyTheme(settings.theme || 'light');
  loadSmartSettings(settings);
  startSettingsPanelLoads();
  refreshCompatTab();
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
  let previous = select.value;
  // A stored picture language the first list lacked is taken as soon as a list offers it.
  if (select.id === 'pic-target' && pendingPictureLang && options.some((o) => o.value === pendingPictureLang)) {
    previous = pendingPictureLang;
    pendingPictureLang = null;
  }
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
    banner.textContent = "The system's package installer is open: confirm the download.";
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
// Smart mode and the selected-text hotkey

const smartToggle = $('smart-toggle');
const motherSelect = $('mother-sel');

function loadSmartSettings(settings) {
  // A copy of the target list as it stands now, flat: the engine filter may have narrowed it.
  motherSelect.replaceChildren(...Array.from(header.target.options, (o) => new Option(o.text, o.value)));
  const mother = settings.mother_tongue || 'en';
  if (Array.from(motherSelect.options).some((o) => o.value === mother)) motherSelect.value = mother;
  smartToggle.checked = settings.smart_mode === true;
  updateSmartUI();
}

// The interface translator re-renders the hint and replaces its marked elements, so they are
// looked up afresh each time; it reads the two labels from the paragraph's data attributes.
function updateSmartUI() {
  const settings = currentSettings || {};
  const mother = langLabel(settings.mother_tongue || 'en');
  const back = langLabel(settings.last_foreign || null);
  for (const el of document.querySelectorAll('.smart-mother')) el.textContent = mother;
  const backEl = $('smart-back');
  if (backEl) backEl.textContent = back;
  const hint = document.querySelector('[data-i18n="smart-hint"]');
  if (hint) {
    hint.dataset.mother = mother;
    hint.dataset.back = back;
  }
}

// The target for text brought by the hotkey, or null to keep the current one.
async function smartTarget(text) {
  const invoke = getInvoke();
  if (!invoke || currentSettings === null || currentSettings.smart_mode !== true) return null;
  const mother = String(currentSettings.mother_tongue || 'en').toLowerCase();
  let answer;
  try {
    answer = await invoke('detect_lang_cmd', { text });
  } catch (_) {
    return null;
  }
  const detected = typeof answer === 'string' ? answer.toLowerCase() : '';
  if (!detected || detected === 'auto') return null;
  if (detected === mother) {
    const back = currentSettings.last_foreign ? String(currentSettings.last_foreign).toLowerCase() : '';
    return back && back !== mother && targetHasOption(back) ? back : null;
  }
  if (targetHasOption(detected)) {
    await persistSettings({ last_foreign: detected });
    updateSmartUI();
  }
  return targetHasOption(mother) ? mother : null;
}

async function onHotkeyText(text) {
  if (typeof text !== 'string') return;
  const seq = ++hotkeySeq;
  switchTab('tab-text');
  inputBox.value = text;
  inputBox.focus();
  const target = await smartTarget(text);
  // A newer text arrived while this one was being detected: translating this one now would
  // send the newer text into the older one's target.
  if (seq !== hotkeySeq) return;
  if (target && target !== header.target.value) {
    header.target.value = target;
    savedTarget = target;
    persistSettings({ target_lang: target });
  }
  run();
}

// Asks for keyboard access until the native side has it. Built from elements and text, like the
// download offer; it stays until "hotkey-ready", a tab change or a translation hides it.
function onHotkeyPermission() {
  if (hotkeyNoticeUp) return;
  stopStripTimers();
  banner.classList.remove('toast-success');
  const text = document.createElement('span');
  text.textContent = 'Press Ctrl+C twice — that needs an X server with XInput 2; this session gives Orvane none '
    + '(Wayland without XWayland, or no XInput 2). ';
  const button = document.createElement('button');
  button.className = 'primary-btn banner-btn';
  button.textContent = 'Open keyboard settings';
  button.addEventListener('click', async () => {
    const invoke = getInvoke();
    if (!invoke) return;
    try {
      await invoke('open_privacy_cmd', { pane: 'input' });
    } catch (err) {
      // Where there is no such settings page, a silent button would look broken.
      showBanner(errorText(err));
    }
  });
  banner.replaceChildren(text, button);
  banner.hidden = false;
  hotkeyNoticeUp = true;
  hotkeyNotice = button;
}

function onHotkeyReady() {
  if (!hotkeyNoticeUp) return;
  // Only the notice itself is taken down: the strip may show another message by now.
  if (!banner.hidden && hotkeyNotice && banner.contains(hotkeyNotice)) hideBanner();
  hotkeyNoticeUp = false;
  hotkeyNotice = null;
}

function wireSmartMode() {
  smartToggle.addEventListener('change', () => persistSettings({ smart_mode: smartToggle.checked }));
  motherSelect.addEventListener('change', async () => {
    await persistSettings({ mother_tongue: motherSelect.value });
    updateSmartUI();
  });
}

const hotkeyHandlers = {
  'hotkey-text': onHotkeyText,
  'hotkey-permission': onHotkeyPermission,
  'hotkey-ready': onHotkeyReady,
};

// ---------------------------------------------------------------------------------------------
// Text tab: dictation, audio and video files, and speaking the translation

const micBtn = $('mic-btn');
const micWave = $('mic-wave');
const audioStatus = $('audio-status');
const audioPick = $('audio-pick');
const ttsEngine = $('tts-engine');
const loadVoiceBtn = $('load-voice-btn');
const voiceLabel = $('voice-label');
const voiceClear = $('voice-clear');

const LEVELS_KEPT = 400;
const BAR_COLOR = '#ff9900';
const BAR_WIDTH = 3;
const BAR_STEP = 5;
const BAR_MIN = 2;
const DICTATION_TIMEOUT_SECS = 60;
const VOICE_NAME_MS = 4000;
// A transcription's progress line naming the language it heard.
const HEARD_LANG = /^LANG (\S+)/;

let voiceRef = null;
let recording = false;
let micLevels = [];
let stopListening = null;
let fileTranscribing = false;
let speakTimer = null;

// Fixed words and outside data (a file name, a language code, a voice) in nodes of their own:
// strings are the page's words, { data } the data, which the interface translator leaves alone.
function showParts(element, parts) {
  element.replaceChildren(...parts.map((part) => {
    if (typeof part === 'string') return document.createTextNode(part);
    const data = document.createElement('span');
    data.setAttribute('data-no-i18n', '');
    data.textContent = part.data;
    return data;
  }));
}

function setAudioStatus(modifiers, ...parts) {
  audioStatus.className = modifiers ? 'audio-status ' + modifiers : 'audio-status';
  showParts(audioStatus, parts);
}

function addLevel(value) {
  let level = typeof value === 'number' ? value : Number(value);
  if (Number.isNaN(level)) level = 0;
  micLevels.push(Math.min(1, Math.max(0, level)));
  if (micLevels.length > LEVELS_KEPT) micLevels.splice(0, micLevels.length - LEVELS_KEPT);
  drawLevels();
}

// Bars of the newest levels, the newest at the right edge, centred vertically.
function drawLevels() {
  if (micWave.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  const width = micWave.clientWidth;
  const height = micWave.clientHeight;
  micWave.width = Math.round(width * ratio);
  micWave.height = Math.round(height * ratio);
  const ctx = micWave.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = BAR_COLOR;
  const bars = Math.floor(width / BAR_STEP);
  for (let i = 0; i < bars; i++) {
    const level = micLevels[micLevels.length - 1 - i] || 0;
    const barHeight = Math.min(height, Math.max(BAR_MIN, level * height));
    ctx.fillRect(width - BAR_STEP * (i + 1), (height - barHeight) / 2, BAR_WIDTH, barHeight);
  }
}

function startLevelDisplay() {
  micLevels = [];
  micWave.hidden = false;
  audioStatus.hidden = true;
  drawLevels();
  const api = window.__ORVANE__;
  if (api && typeof api.listen === 'function') {
    const unlisten = api.listen('mic-level', addLevel);
    stopListening = () => {
      Promise.resolve(unlisten).then((off) => { if (typeof off === 'function') off(); });
    };
  } else {
    // A host page without the native side can feed the display through a window event.
    const onLevel = (event) => addLevel(event.detail);
    window.addEventListener('ov-mic-level', onLevel);
    stopListening = () => window.removeEventListener('ov-mic-level', onLevel);
  }
}

function stopLevelDisplay() {
  if (stopListening) stopListening();
  stopListening = null;
  micWave.hidden = true;
  audioStatus.hidden = false;
}

async function toggleDictation() {
  const invoke = getInvoke();
  if (!invoke) return;
  if (!recording) {
    try {
      await invoke('mic_start_cmd', {});
    } catch (err) {
      showBanner('Microphone error: ' + errorText(err));
      return;
    }
    recording = true;
    micBtn.classList.add('recording');
    micBtn.textContent = '⏹ Stop';
    setAudioStatus('working', '');
    startLevelDisplay();
    return;
  }
  recording = false;
  micBtn.classList.remove('recording');
  micBtn.textContent = '🎙️ Dictate';
  stopLevelDisplay();
  let path;
  try {
    path = await invoke('mic_stop_cmd', {});
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
    return;
  }
  setAudioStatus('working busy', 'Transcribing…');
  try {
    const text = await invoke('transcribe_cmd', { path, lang: null, timeoutSecs: DICTATION_TIMEOUT_SECS });
    inputBox.value = text;
    setAudioStatus('', 'dictated');
    run();
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
  }
}

async function transcribeAudioFile() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_audio_cmd', {});
  } catch (err) {
    showBanner('Audio picker error: ' + errorText(err));
    return;
  }
  if (!path) return;
  audioPick.disabled = true;
  setAudioStatus('working', 'Transcribing ', { data: basename(path) }, '…');
  fileTranscribing = true;
  try {
    const text = await invoke('transcribe_cmd', { path, lang: null });
    inputBox.value = text;
    setAudioStatus('', { data: basename(path) });
    run();
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
  } finally {
    fileTranscribing = false;
    audioPick.disabled = false;
  }
}

// Only a file's transcription names what it heard; dictation keeps its own status text.
function showHeardLanguage(line) {
  if (!fileTranscribing) return;
  const heard = HEARD_LANG.exec(String(line));
  if (heard) showParts(audioStatus, ['Heard ', { data: heard[1].toUpperCase() }, ', translating…']);
}

function updateVoiceUI() {
  const qwen = ttsEngine.value === 'qwen';
  loadVoiceBtn.hidden = !qwen;
  voiceLabel.hidden = !qwen;
  if (voiceRef && qwen) {
    showParts(voiceLabel, ['voice: ', { data: basename(voiceRef) }]);
    voiceClear.hidden = false;
  } else {
    voiceLabel.textContent = 'default voice';
    voiceClear.hidden = true;
  }
}

async function loadVoice() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_voice_cmd', {});
  } catch (err) {
    showBanner('Voice picker error: ' + errorText(err));
    return;
  }
  if (!path) return;
  voiceRef = path;
  updateVoiceUI();
  await persistSettings({ voice_ref_path: path });
}

function clearVoice() {
  voiceRef = null;
  updateVoiceUI();
  persistSettings({ voice_ref_path: null });
}

function resetSpeakButton(voiceName) {
  clearTimeout(speakTimer);
  speakTimer = null;
  speakBtn.disabled = outputBox.value.trim() === '';
  if (voiceName) {
    showParts(speakBtn, ['🔊 ', { data: voiceName }]);
    speakTimer = setTimeout(() => {
      speakTimer = null;
      speakBtn.textContent = '🔊 Speak';
    }, VOICE_NAME_MS);
  } else {
    speakBtn.textContent = '🔊 Speak';
  }
}

async function speakTranslation() {
  const text = outputBox.value.trim();
  if (!text) return;
  const invoke = getInvoke();
  if (!invoke) return;
  clearTimeout(speakTimer);
  speakBtn.disabled = true;
  speakBtn.textContent = '⏳ Speaking…';
  const engine = ttsEngine.value;
  try {
    const label = await invoke('speak_cmd', { text, lang: header.target.value, engine, voiceRef: voiceRef || null });
    resetSpeakButton(engine === 'apple' && label ? String(label) : null);
  } catch (err) {
    showBanner('TTS error: ' + errorText(err));
    resetSpeakButton(null);
  }
}

function wireSpeech() {
  micBtn.addEventListener('click', toggleDictation);
  audioPick.addEventListener('click', transcribeAudioFile);
  ttsEngine.addEventListener('change', () => {
    updateVoiceUI();
    persistSettings({ tts_engine: ttsEngine.value });
  });
  loadVoiceBtn.addEventListener('click', loadVoice);
  voiceClear.addEventListener('click', clearVoice);
  speakBtn.addEventListener('click', speakTranslation);
  progressHandlers['audio-progress'] = showHeardLanguage;
  updateVoiceUI();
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
    // Quick links of the Browse tab open in the translating browser only (their own handler).
    if (!link || link.classList.contains('browse-link')) return;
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
// Serve API tab

const COMPAT_DEFAULT_BASE = 'http://127.0.0.1:8767';
const RELAY_RECHECK_MS = 1500;
const RELAY_LINES = {
  online: 'Remote access is on.',
  signed_out: 'Sign in with your account (the same as Dovrel VPN) to turn remote access on.',
  reconnecting: 'Reconnecting to the relay…',
};

let compatBase = COMPAT_DEFAULT_BASE;
let compatKeyVal = '';
let relayPublic = '';

const compat = {
  toggle: $('compat-toggle'),
  lan: $('compat-lan'),
  relay: $('compat-relay'),
  relayStatus: $('relay-status'),
  full: $('compat-full'),
};

function paintFullUrls() {
  if (compatKeyVal) compat.full.textContent = (relayPublic || compatBase) + '/mcp?auth_key=' + compatKeyVal;
  if (voxenKey) $('voxen-full').textContent = (relayPublic ? relayPublic + '/voxen' : voxenBase) + '/v1/chats?key=' + voxenKey;
}

async function refreshRelay() {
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
  // Voicemail reaches this computer through the relay: the Voxen form says when it cannot yet.
  const vmRelay = $('vox-vmRelay');
  vmRelay.hidden = enabled && status.state === 'online';
  vmRelay.textContent = status && status.state === 'signed_out' ? 'Not live yet. ' + RELAY_LINES.signed_out : 'Not live yet.';
  const online = enabled && status.state === 'online';
  relayPublic = online ? (status.public_base || OUTSIDE_ADDRESSES.relayPublicBase) : '';
  paintFullUrls();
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

async function refreshCompatTab() {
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
    if (!banner.hidden && /port busy|compatibility API/i.test(lastBannerMessage)) hideBanner();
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
    } else if (currentSettings) {
      // Kept in the cached record, so a later save of it cannot switch the API back.
      currentSettings = Object.assign({}, currentSettings, { compat_api: enabled, compat_lan: lan });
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
    if (currentSettings) {
      const patch = { compat_relay: enabled };
      if (enabled) patch.compat_api = true;
      currentSettings = Object.assign({}, currentSettings, patch);
    }
  } catch (err) {
    showBanner('Remote access: ' + errorText(err));
  }
  setTimeout(refreshRelay, RELAY_RECHECK_MS);
}

// The status line and body of a reply, as the Test buttons show it.
async function snippetResult(response) {
  return response.status + ' ' + response.statusText + '\n' + await response.text();
}

// POSTs name=value fields without a content type (the web view sends text/plain).
async function postForm(address, headers, fields) {
  const body = fields.map(([name, value]) => encodeURIComponent(name) + '=' + encodeURIComponent(value)).join('&');
  return snippetResult(await fetch(address, { method: 'POST', headers, body }));
}

function wireSnippet(boxId, test) {
  const box = $(boxId);
  $(boxId + '-copy').addEventListener('click', async () => {
    flashToast(await copyText(box.textContent) ? '✓ Command copied to clipboard' : 'Copy failed');
  });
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

function wireCompatCopy(buttonId, fieldId, label) {
  $(buttonId).addEventListener('click', async () => {
    const copied = await copyText($(fieldId).textContent.trim());
    flashToast(copied ? '✓ ' + label + ' copied to clipboard' : 'Copy failed');
  });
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

function wireApiTab() {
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

// ---------------------------------------------------------------------------------------------
// Document, Picture and Browse tabs

const JOB_BAR_HIDE_MS = 1500;
const PAGE_COUNT = /page\s+(\d+)\s*\/\s*(\d+)/;
const BROWSE_LINKS = [
  { text: 'News', url: OUTSIDE_ADDRESSES.browseNews },
  { text: 'Encyclopedia', url: OUTSIDE_ADDRESSES.browseEncyclopedia },
  { text: 'Forum', url: OUTSIDE_ADDRESSES.browseForum },
];

const doc = {
  pick: $('doc-pick'),
  file: $('doc-file'),
  target: $('doc-target'),
  start: $('doc-translate'),
  bar: $('doc-progress'),
  status: $('doc-status'),
};
const pic = {
  target: $('pic-target'),
  capture: $('pic-capture'),
  pick: $('pic-pick'),
  bar: $('pic-progress'),
  status: $('pic-status'),
};

let chosenDocument = null;
// A stored picture language that the Picture list does not offer yet.
let pendingPictureLang = null;
const barHideTimers = new Map();

// {done, total} of a progress line that reports a page count, else null.
function pageProgress(line) {
  const m = PAGE_COUNT.exec(String(line));
  return m ? { done: Number(m[1]), total: Number(m[2]) } : null;
}

function setJobStatus(el, text, kind) {
  el.textContent = text;
  el.classList.remove('success', 'error');
  if (kind) el.classList.add(kind);
}

// Shows the bar without a value (indeterminate); a pending hide of the previous job is dropped,
// or it would hide this job's bar.
function startJobBar(bar) {
  clearTimeout(barHideTimers.get(bar));
  barHideTimers.delete(bar);
  bar.removeAttribute('value');
  bar.hidden = false;
}

function hideJobBarLater(bar) {
  clearTimeout(barHideTimers.get(bar));
  barHideTimers.set(bar, setTimeout(() => {
    barHideTimers.delete(bar);
    bar.hidden = true;
  }, JOB_BAR_HIDE_MS));
}

function restorePictureLang(code) {
  if (Array.from(pic.target.options).some((o) => o.value === code)) {
    pic.target.value = code;
    pendingPictureLang = null;
  } else {
    pendingPictureLang = code;
  }
}

async function pickDocument() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_pdf_cmd', {});
  } catch (err) {
    showBanner('PDF picker error: ' + errorText(err));
    return;
  }
  if (typeof path !== 'string' || !path) return;
  chosenDocument = path;
  // The name in a node of its own: the translator leaves it as it is.
  showParts(doc.file, [{ data: basename(path) }]);
  doc.start.disabled = false;
  setJobStatus(doc.status, '');
}

async function translateDocument() {
  const invoke = getInvoke();
  if (!invoke || !chosenDocument) return;
  setJobStatus(doc.status, 'Reading the document…');
  doc.start.disabled = true;
  startJobBar(doc.bar);
  try {
    const out = await invoke('translate_document_cmd', { path: chosenDocument, target: doc.target.value, useVl: true });
    doc.bar.value = 100;
    setJobStatus(doc.status, 'Saved: ' + out, 'success');
  } catch (err) {
    // A pair the on-device engine lacks is told in words, as on the Text tab; its codes are only
    // for the Text tab's download offer.
    const message = errorText(err);
    const missing = PAIR_MISSING.exec(message);
    setJobStatus(doc.status, 'Error: ' + (missing ? missing[1] : message), 'error');
  }
  doc.start.disabled = false;
  hideJobBarLater(doc.bar);
}

function onDocProgress(line) {
  const page = pageProgress(line);
  if (page) {
    if (page.total > 0) doc.bar.value = Math.round((page.done / page.total) * 100);
    doc.status.textContent = 'Translating page ' + page.done + ' of ' + page.total + '…';
  } else if (String(line).includes('VL context')) {
    doc.status.textContent = 'Read the document. Translating…';
  }
}

async function pickImage() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_image_cmd', {});
  } catch (err) {
    showBanner('Image picker error: ' + errorText(err));
    return;
  }
  if (typeof path !== 'string' || !path) return;
  setJobStatus(pic.status, 'Reading ' + basename(path) + '…');
  pic.pick.disabled = true;
  startJobBar(pic.bar);
  try {
    const out = await invoke('translate_image_cmd', { path, target: pic.target.value, useVl: true });
    setJobStatus(pic.status, 'Saved: ' + out, 'success');
  } catch (err) {
    setJobStatus(pic.status, 'Error: ' + errorText(err), 'error');
  }
  pic.pick.disabled = false;
  hideJobBarLater(pic.bar);
}

function onImageProgress(line) {
  if (String(line).includes('VL context')) pic.status.textContent = 'Read the image. Translating…';
}

function captureArea() {
  const invoke = getInvoke();
  if (!invoke) return;
  invoke('screen_translate_cmd', { target: pic.target.value })
    .catch((err) => showBanner('Screen translate error: ' + errorText(err)));
}

function browseUrl() {
  const field = $('browse-url');
  return field ? field.value.trim() : '';
}

function openBrowse(url) {
  const invoke = getInvoke();
  if (!invoke) return;
  invoke('open_browse_cmd', { url })
    .catch((err) => showBanner('Browser error: ' + errorText(err)));
}

function readBrowse() {
  const invoke = getInvoke();
  if (!invoke) return;
  const url = browseUrl();
  if (!url) {
    showBanner('Enter a URL first.');
    return;
  }
  showBanner('Translating the page…');
  const lang = $('browse-lang');
  invoke('open_web_cmd', { url, target: lang ? lang.value : 'en' })
    .catch((err) => showBanner('Browser error: ' + errorText(err)));
}

function wireDocumentTab() {
  doc.pick.addEventListener('click', pickDocument);
  doc.start.addEventListener('click', translateDocument);
  progressHandlers['doc-progress'] = onDocProgress;
}

function wirePictureTab() {
  pic.pick.addEventListener('click', pickImage);
  pic.capture.addEventListener('click', captureArea);
  pic.target.addEventListener('change', () => {
    pendingPictureLang = null;
    persistSettings({ picture_lang: pic.target.value });
  });
  progressHandlers['image-progress'] = onImageProgress;
}

function wireBrowseTab() {
  $('browse-open').addEventListener('click', () => openBrowse(browseUrl() || null));
  $('browse-read').addEventListener('click', readBrowse);
  const row = $('browse-links');
  for (const site of BROWSE_LINKS) {
    const button = document.createElement('button');
    button.className = 'browse-link';
    button.textContent = site.text;
    button.setAttribute('data-url', site.url);
    button.addEventListener('click', () => openBrowse(site.url));
    row.appendChild(button);
  }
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
wireSpeech();
wirePage();
wireSettingsPanel();
wireApiTab();
wireSmartMode();
wireDocumentTab();
wirePictureTab();
wireBrowseTab();
wireTheme();
wireVoxen();
loadEngineStatus();
showVersion();
offerFirstRunLanguages();
whenInvoke(startUp);
listenWhenReady(progressHandlers, 'progress');
listenWhenReady(hotkeyHandlers, 'hotkey');
