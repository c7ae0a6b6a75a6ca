// The header's pickers and signs: the engine, the target language (with the job tabs' target
// lists, which follow the engine's languages too), the model list and the model server's status,
// the detected language and the badge of a translation made off-device.

import { $, getInvoke, persistSettings } from './shell.js';

export const FLAGS = {
  en: '🇬🇧', es: '🇪🇸', zh: '🇨🇳', ko: '🇰🇷', fr: '🇫🇷', ja: '🇯🇵', de: '🇩🇪', it: '🇮🇹', ru: '🇷🇺',
  pt: '🇵🇹', ar: '🇸🇦', auto: '🏳️', nl: '🇳🇱', hi: '🇮🇳', id: '🇮🇩', tr: '🇹🇷', pl: '🇵🇱', vi: '🇻🇳',
  th: '🇹🇭',
};

// Models the local server lists besides translation models (embeddings, speech, rerankers).
const NON_CHAT = /(bge|embed|whisper|tts|rerank)/i;
const TRANSLATION_MODEL = /hy-?mt/i;
const MODEL_TOOLTIP = 'Translation model served by Nimbo on the GPU';
const NO_MODELS = '(no translation models)';

const header = {
  detected: $('detected'),
  badge: $('engine-badge'),
  engine: $('engine-sel'),
  status: $('server-status'),
  model: $('model'),
  target: $('target'),
};

// The target list as the document defines it, kept before any engine filter narrows it.
const TARGET_MASTER = Array.from(header.target.querySelectorAll('optgroup'), (group) => ({
  label: group.label,
  options: Array.from(group.querySelectorAll('option'), (o) => ({ value: o.value, text: o.text })),
}));

// The same languages as one list of plain names (flag cut off), for the job tabs' target lists.
export const CATALOGUE = (() => {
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

// The job tabs' target lists that follow the engine's languages: { select, preferred }.
const catalogueSelects = [];

let savedModel = null;
let savedTarget = null;

// Answers of the language filter can arrive out of order when the engine is switched quickly;
// only the newest request may rebuild the lists.
let filterSeq = 0;

// ---------------------------------------------------------------------------------------------
// Labels and the target

export function detectedLabel(code) {
  if (!code) return '…';
  const lower = String(code).toLowerCase();
  const flag = FLAGS[lower];
  return (flag ? flag + ' ' : '') + lower.toUpperCase();
}

export function showDetected(code) {
  header.detected.textContent = detectedLabel(code);
}

export function setEngineBadge(engine) {
  if (!engine || engine === 'local' || engine === 'ane') {
    header.badge.hidden = true;
    return;
  }
  header.badge.textContent = '☁ ' + engine;
  header.badge.hidden = false;
}

export function targetHasOption(code) {
  return Array.from(header.target.options).some((o) => o.value === code);
}

export function langLabel(code) {
  if (!code) return '—';
  const option = Array.from(header.target.options).find((o) => o.value === code);
  return option ? option.text.trim() : String(code).toUpperCase();
}

export function targetLang() {
  return header.target.value;
}

// The target list as it stands now (the engine filter may have narrowed it), flat.
export function targetOptions() {
  return Array.from(header.target.options, (o) => ({ value: o.value, text: o.text }));
}

// Picks a target as the user would, so that it is stored and the text translated again.
export function chooseTarget(code) {
  header.target.value = code;
  header.target.dispatchEvent(new Event('change'));
}

// Picks and stores a target without the change handling (the caller translates next).
export function storeTarget(code) {
  header.target.value = code;
  savedTarget = code;
  persistSettings({ target_lang: code });
}

export function modelChoice() {
  return header.model.value;
}

// The stored model and target, from the settings record read at start-up.
export function applyHeaderSettings(settings) {
  savedModel = settings.model || null;
  savedTarget = settings.target_lang || null;
  if (savedTarget && targetHasOption(savedTarget)) header.target.value = savedTarget;
}

// ---------------------------------------------------------------------------------------------
// Engine, target filter, server status and model list

export async function loadEngineStatus() {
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

// The model list serves Nimbo only; the target lists follow the engine's languages, and a target
// the engine lacks is replaced through the target's own change (which translates again).
function applyEngine() {
  const ane = header.engine.value === 'ane';
  header.model.disabled = ane;
  filterTargets(ane);
}

// A job tab's target list joins the filter; `preferred` (optional) is asked, with the options
// about to be offered, for a value to take in place of the one the list shows.
export function followEngineLanguages(select, preferred = null) {
  catalogueSelects.push({ select, preferred });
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
  for (const { select, preferred } of catalogueSelects) rebuildCatalogueSelect(select, allowed, preferred);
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

function rebuildCatalogueSelect(select, allowed, preferred) {
  if (!select) return;
  const options = CATALOGUE.filter((o) => allowed.has(o.value));
  if (options.length === 0) return;
  let previous = select.value;
  const wanted = preferred ? preferred(options) : null;
  if (wanted) previous = wanted;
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

export function showServerStatus(online) {
  header.status.textContent = online ? '● Nimbo online' : '● Nimbo offline';
  header.status.className = online ? 'status-online' : 'status-offline';
}

export async function refreshModelList() {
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

export function refreshServer() {
  refreshServerStatus();
  refreshModelList();
}

// ---------------------------------------------------------------------------------------------
// Wiring

// modelChanged and targetChanged run after the new choice has been stored.
export function wireHeader({ modelChanged, targetChanged }) {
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
    modelChanged();
  });
  header.target.addEventListener('change', () => {
    savedTarget = header.target.value;
    persistSettings({ target_lang: header.target.value });
    targetChanged();
  });
}
