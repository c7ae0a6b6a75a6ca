// The page's frame, which every tab uses: the native side's command API, the error strip and the
// toast, copying, the settings store, the tabs, opening and closing the settings panel, links,
// the theme and the version, and the wiring of native events. Text that comes from outside
// (translations, error strings, model names) is only ever inserted as text, never as markup.

export const $ = (id) => document.getElementById(id);

// The message of a language pair the on-device engine has not downloaded ends with "[src>tgt]".
export const PAIR_MISSING = /^(.*) \[([a-z-]+)>([a-z-]+)\]$/;

const BANNER_MS = 12000;
const TOAST_MS = 1200;
const API_RETRY_MS = 100;
// After the first try, how many more times an event loop looks for the page API's event interface.
const EVENT_RETRIES = 20;

// The theme the page shows: "light", "dark" or "auto" (following the system's appearance).
const THEMES = ['light', 'dark', 'auto'];
const SYSTEM_DARK = window.matchMedia('(prefers-color-scheme: dark)');

const settingsPanel = $('settings-panel');
const settingsBtn = $('settings-btn');
const banner = $('banner');
const themeBtn = $('theme-btn');
const themeSel = $('theme-sel');

// The settings record as last read or saved; null until it has been read.
let settings = null;

let bannerTimer = null;
let toastTimer = null;
// The error strip's last message as the page gave it (its text may since have been translated).
let lastBannerMessage = '';

let themeInForce = 'light';

// Functions of the tab id, called when the tabs change.
const tabListeners = [];

// Handlers of the job-progress events ("audio-progress", "doc-progress", …), event name → a
// function of the payload. Each feature adds its own before start-up wires them all in one loop.
const progressHandlers = {};

// ---------------------------------------------------------------------------------------------
// Shared functions

export function getInvoke() {
  const api = window.__ORVANE__;
  if (!api || typeof api.invoke !== 'function') return null;
  return (name, args) => api.invoke(name, args);
}

// Commands reject with a plain string; anything else is turned into readable text.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

export function basename(path) {
  if (!path) return '';
  const whole = String(path);
  const last = whole.replace(/\\/g, '/').split('/').pop();
  return last || whole;
}

// Fixed words and outside data (a file name, a language code, a voice) in nodes of their own:
// strings are the page's words, { data } the data, which the interface translator leaves alone.
export function showParts(element, parts) {
  element.replaceChildren(...parts.map((part) => {
    if (typeof part === 'string') return document.createTextNode(part);
    const data = document.createElement('span');
    data.setAttribute('data-no-i18n', '');
    data.textContent = part.data;
    return data;
  }));
}

// ---------------------------------------------------------------------------------------------
// The error strip and the toast

function stopStripTimers() {
  clearTimeout(bannerTimer);
  clearTimeout(toastTimer);
  bannerTimer = null;
  toastTimer = null;
}

export function showBanner(msg) {
  stopStripTimers();
  lastBannerMessage = String(msg);
  banner.classList.remove('toast-success');
  banner.textContent = String(msg);
  banner.hidden = false;
  bannerTimer = setTimeout(hideBanner, BANNER_MS);
}

export function hideBanner() {
  stopStripTimers();
  banner.hidden = true;
  banner.classList.remove('toast-success');
}

export function flashToast(msg) {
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

// Shows nodes a tab built (a message and its button): they stay until acted on or replaced.
export function showOffer(...nodes) {
  stopStripTimers();
  banner.classList.remove('toast-success');
  banner.replaceChildren(...nodes);
  banner.hidden = false;
}

// Replaces what the strip shows by a text, leaving its timers and last message as they are.
export function setStripText(text) {
  banner.textContent = text;
}

// Whether the strip is up and shows this node.
export function stripShows(node) {
  return !banner.hidden && banner.contains(node);
}

// The last message given to showBanner while the strip is up, else ''.
export function shownBannerMessage() {
  return banner.hidden ? '' : lastBannerMessage;
}

export async function copyText(text) {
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

// Copies `text` and says so in the toast ("✓ {label} copied to clipboard"); a copy that fails is an
// error in the strip. Empty text copies nothing and says nothing.
export async function copyAndSay(text, label) {
  if (!text) return;
  if (await copyText(text)) {
    flashToast('✓ ' + label + ' copied to clipboard');
  } else {
    showBanner('Copy failed');
  }
}

// ---------------------------------------------------------------------------------------------
// Settings store

// The record as last read or saved (not to be changed in place), or null before it is read.
export function currentSettings() {
  return settings;
}

// Reads the record; answers it, or null when there is none to be had.
export async function loadSettings() {
  const invoke = getInvoke();
  if (!invoke) return null;
  let record;
  try {
    record = await invoke('get_settings_cmd', {});
  } catch (err) {
    console.warn('get_settings_cmd failed: ' + errorText(err));
    return null;
  }
  if (!record || typeof record !== 'object') {
    console.warn('get_settings_cmd answered no settings record');
    return null;
  }
  settings = record;
  return record;
}

export async function persistSettings(patch) {
  const invoke = getInvoke();
  if (!invoke || settings === null) return;
  settings = Object.assign({}, settings, patch);
  try {
    await invoke('set_settings_cmd', { settings });
  } catch (err) {
    showBanner('Settings save error: ' + errorText(err));
  }
}

// Takes into the record what a command has already stored, so that a later save of the record
// cannot undo it. Nothing happens before the record is read.
export function cacheSettings(patch) {
  if (settings) settings = Object.assign({}, settings, patch);
}

// ---------------------------------------------------------------------------------------------
// Tabs and the settings panel

export function onTabSwitch(listener) {
  tabListeners.push(listener);
}

export function switchTab(id) {
  for (const btn of document.querySelectorAll('.tab-btn')) {
    btn.classList.toggle('active', btn.dataset.tab === id);
  }
  for (const section of document.querySelectorAll('section.tab')) {
    section.hidden = section.id !== id;
  }
  for (const listener of tabListeners) listener(id);
  hideBanner();
}

export function wireTabs() {
  for (const btn of document.querySelectorAll('.tab-btn')) {
    btn.addEventListener('click', () => switchTab(btn.dataset.tab));
  }
}

function toggleSettings() {
  settingsPanel.hidden = !settingsPanel.hidden;
}

export function settingsPanelOpen() {
  return !settingsPanel.hidden;
}

// Links, the settings button (panelOpened runs after each click on it), closing the panel from
// outside it, and Ctrl+, for the panel.
export function wirePage({ panelOpened }) {
  settingsBtn.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleSettings();
    panelOpened();
  });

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
    if (target instanceof Node && (settingsPanel.contains(target) || settingsBtn.contains(target))) {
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
// Theme and version

// A theme this page does not know (a stored value from elsewhere) is shown as "light".
export function applyTheme(theme) {
  themeInForce = THEMES.includes(theme) ? theme : 'light';
  const dark = themeInForce === 'dark' || (themeInForce === 'auto' && SYSTEM_DARK.matches);
  document.body.classList.toggle('dark', dark);
  themeBtn.textContent = dark ? '☀' : '☾';
  themeSel.value = themeInForce;
}

export function wireTheme() {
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

export async function showVersion() {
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
// Native events

export function addProgressHandler(name, handler) {
  progressHandlers[name] = handler;
}

// Wires `handlers` (event name → function of the payload) once the page API's event interface
// is there: tried now, then every 100 ms at most EVENT_RETRIES more times, then given up with a
// console warning. `what` names the group in that warning.
export function listenWhenReady(handlers, what, retriesLeft = EVENT_RETRIES) {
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

// The job-progress handlers the features have added.
export function listenForProgress() {
  listenWhenReady(progressHandlers, 'progress');
}

// Runs `then` once the page API's commands are there, looking every 100 ms.
export function whenInvoke(then) {
  if (getInvoke()) {
    then();
  } else {
    setTimeout(() => whenInvoke(then), API_RETRY_MS);
  }
}
