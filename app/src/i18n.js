// Interface languages: shows the English page in the user's chosen interface language. Knows
// nothing of the other scripts: it translates whatever the page shows, including texts they write
// later, by keeping each node's English the first time it sees it and looking that English up.
// The dictionaries, one file per language, are in i18n/.
//
// Rules the page's other scripts keep so that this works:
// - change a text by replacing an element's text (never edit a text node in place);
// - never decide anything on a text read back from the page: it may be translated;
// - mark elements that only ever show data (addresses, versions, paths, counts) data-no-i18n;
// - put a flag, code or count beside a fixed text in a node of its own;
// - texts shown outside the document (dialogs) go through OVI18N.t, one call per sentence.

import de from './i18n/de.js';
import es from './i18n/es.js';
import fr from './i18n/fr.js';
import ja from './i18n/ja.js';
import ko from './i18n/ko.js';
import zhHans from './i18n/zh-Hans.js';
import zhHant from './i18n/zh-Hant.js';

const LOCALES = Object.freeze(['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko']);

// Elements whose text is never translated: code, user input, model output, option lists.
const SKIP = new Set(['SCRIPT', 'STYLE', 'CODE', 'PRE', 'TEXTAREA', 'SELECT', 'OPTION', 'OPTGROUP',
  'TEMPLATE']);

// The form a text takes as a dictionary key: typographic quotes, dashes, ellipses and runs of
// white space folded, so that a key matches however the page happens to write it.
function norm(text) {
  return String(text)
    .replace(/\u00a0/g, ' ')
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, '-')
    .replace(/\u2026/g, '...')
    .replace(/\s+/g, ' ')
    .trim();
}

// A language tag ("fr-FR", "zh_TW", "zh-Hans-SG") as one of LOCALES, or null. Traditional Chinese
// is recognised first, so a tag naming both (zh-Hans-MO) reads as Traditional.
export function matchTag(tag) {
  if (typeof tag !== 'string') return null;
  const t = tag.replace(/_/g, '-');
  const lower = t.toLowerCase();
  if (lower.startsWith('zh')) {
    if (/hant|tw|hk|mo/.test(lower)) return 'zh-Hant';
    if (/hans|cn|sg/.test(lower) || lower === 'zh') return 'zh-Hans';
    return null;
  }
  const primary = lower.split('-')[0];
  return ['fr', 'es', 'de', 'ja', 'ko', 'en'].includes(primary) ? primary : null;
}

// The interface language the browser's own languages suggest; English when none is ours.
function resolveSystem() {
  const candidates = [];
  try {
    if (Array.isArray(navigator.languages)) candidates.push(...navigator.languages);
    candidates.push(navigator.language);
    candidates.push(new Intl.DateTimeFormat().resolvedOptions().locale);
  } catch (_) {
    // Whatever was gathered before the failure still counts.
  }
  for (const tag of candidates) {
    const lang = matchTag(tag);
    if (lang) return lang;
  }
  return 'en';
}

(() => {
  const STORE_KEY = 'ov.uiLang';
  const PICKER = 'ui-lang';
  const ATTRS = [['placeholder', '__ovEnPh', '__ovOutPh'], ['title', '__ovEnTi', '__ovOutTi'],
    ['aria-label', '__ovEnAr', '__ovOutAr']];
  // Attributes whose changes call for a run besides the translated ones: the Smart mode labels
  // that the "smart-hint" fragment shows.
  const WATCHED = ['placeholder', 'title', 'aria-label', 'data-mother', 'data-back'];

  let lang = 'en';
  // "auto", a code, or null when nothing has been chosen; kept here too, so that a storage that
  // cannot be written still holds the choice for this run.
  let choice = null;
  let observer = null;
  let pending = null;

  const own = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

  function dict() {
    const dicts = window.OVI18N_DICTS;
    return lang !== 'en' && dicts && own(dicts, lang) ? dicts[lang] : null;
  }

  // The entry for a key in the language in force, or undefined. Only a dictionary's own entries
  // count: "constructor" or "__proto__" on the page is a text like any other.
  function entry(key) {
    const d = dict();
    return d && own(d, key) ? d[key] : undefined;
  }

  function t(key) {
    const value = entry(norm(key));
    return value === undefined ? key : value;
  }

  function readChoice() {
    try {
      return window.localStorage.getItem(STORE_KEY);
    } catch (_) {
      return null; // An unreadable storage counts as no choice.
    }
  }

  function storeChoice(value) {
    choice = value;
    try {
      window.localStorage.setItem(STORE_KEY, value);
    } catch (_) {
      // The choice holds for this run only.
    }
  }

  // The element and all its ancestors may be translated (none skipped or marked).
  function open(el) {
    for (let e = el; e; e = e.parentElement) {
      if (SKIP.has(e.tagName) || e.hasAttribute('data-i18n') || e.hasAttribute('data-no-i18n')) return false;
    }
    return true;
  }

  // ---- Fragments -------------------------------------------------------------------------

  const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
  const escapeText = (s) => String(s).replace(/[&<>]/g, (c) => ESCAPES[c]);

  function parse(html) {
    const tpl = document.createElement('template');
    tpl.innerHTML = html;
    return tpl.content;
  }

  // Values of a fragment's placeholders: the Smart mode labels that the hint carries as
  // attributes, else the texts of the English elements that stand for them.
  function smartLabels(el, english) {
    const mother = english.querySelector('.smart-mother');
    const back = english.querySelector('.smart-back, #smart-back');
    return {
      mother: el.getAttribute('data-mother') ?? (mother ? mother.textContent : ''),
      back: el.getAttribute('data-back') ?? (back ? back.textContent : ''),
    };
  }

  function renderFragment(el) {
    const name = el.getAttribute('data-i18n');
    const english = parse(el.__ovEnHtml);
    const labels = smartLabels(el, english);
    for (const m of english.querySelectorAll('.smart-mother')) m.textContent = labels.mother;
    for (const b of english.querySelectorAll('.smart-back, #smart-back')) b.textContent = labels.back;
    const value = entry(name);
    if (value === undefined) {
      const holder = document.createElement('div');
      holder.append(english);
      return holder.innerHTML;
    }
    // A placeholder becomes the English's own element holding the label, so the names stand out
    // as in English and scripts find the same elements in every language.
    const asElement = (selector, label) => {
      const model = english.querySelector(selector);
      if (!model) return escapeText(label);
      const copy = model.cloneNode(false);
      copy.textContent = label;
      return copy.outerHTML;
    };
    let firstBack = true;
    return value
      .replace(/\{mother\}/g, () => asElement('.smart-mother', labels.mother))
      .replace(/\{back\}/g, () => {
        // Ids are unique: only the first {back} carries the English element.
        const html = firstBack ? asElement('.smart-back, #smart-back', labels.back) : escapeText(labels.back);
        firstBack = false;
        return html;
      });
  }

  function applyFragments(body) {
    for (const el of body.querySelectorAll('[data-i18n]')) {
      if (el.__ovEnHtml === undefined) el.__ovEnHtml = el.innerHTML;
      const state = [lang, el.getAttribute('data-mother'), el.getAttribute('data-back')].join('\u0000');
      if (el.__ovFragState === state) continue;
      const html = renderFragment(el);
      el.__ovFragState = state;
      if (el.innerHTML !== html) el.innerHTML = html;
    }
  }

  // ---- Text nodes and attributes ---------------------------------------------------------

  // The text to show for an English text: the translation with the English's surrounding white
  // space, so that words beside other elements keep their spacing.
  function translated(english) {
    const value = entry(norm(english));
    if (value === undefined) return english;
    const lead = english.match(/^\s*/)[0];
    const trail = english.slice(lead.length).match(/\s*$/)[0];
    return lead + value + trail;
  }

  function applyTexts(body) {
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode(node) {
        if (node.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
        if (SKIP.has(node.tagName) || node.hasAttribute('data-i18n') || node.hasAttribute('data-no-i18n')) {
          return NodeFilter.FILTER_REJECT;
        }
        return NodeFilter.FILTER_SKIP;
      },
    });
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim()) continue;
      // A text the translator did not write is a new English original.
      if (node.__ovEn === undefined || node.data !== node.__ovOut) node.__ovEn = node.data;
      const shown = translated(node.__ovEn);
      node.__ovOut = shown;
      if (node.data !== shown) node.data = shown;
    }
  }

  function applyAttributes(body) {
    for (const el of body.querySelectorAll('[placeholder], [title], [aria-label]')) {
      if (el.parentElement && !open(el.parentElement)) continue;
      for (const [attr, keep, out] of ATTRS) {
        if (!el.hasAttribute(attr)) continue;
        const current = el.getAttribute(attr);
        if (el[keep] === undefined || current !== el[out]) el[keep] = current;
        const shown = translated(el[keep]);
        el[out] = shown;
        if (current !== shown) el.setAttribute(attr, shown);
      }
    }
  }

  function applyAll() {
    const body = document.body;
    if (!body) return;
    if (document.documentElement.lang !== lang) document.documentElement.lang = lang;
    try {
      applyFragments(body);
      applyTexts(body);
      applyAttributes(body);
    } finally {
      // Our own changes are not news: drop what the observer saw while we applied.
      if (observer) observer.takeRecords();
    }
  }

  // ---- Choosing ---------------------------------------------------------------------------

  function announce() {
    window.dispatchEvent(new CustomEvent('ov-i18n', { detail: { lang } }));
  }

  function showPicker() {
    const picker = document.getElementById(PICKER);
    if (picker) picker.value = choice === null || choice === 'auto' ? 'auto' : lang;
  }

  function set(code) {
    if (code === 'auto') {
      lang = resolveSystem();
    } else {
      const dicts = window.OVI18N_DICTS;
      lang = typeof code === 'string' && dicts && own(dicts, code) ? code : 'en';
    }
    storeChoice(code === 'auto' ? 'auto' : lang);
    applyAll();
    showPicker();
    announce();
  }

  // The system's language, asked of the native side once: it knows the user's languages even
  // where the web view does not. A late answer never undoes a choice made meanwhile.
  function askSystem() {
    const api = window.__ORVANE__;
    if (!api || typeof api.invoke !== 'function') return;
    let call;
    try {
      call = api.invoke('system_language_cmd', {});
    } catch (_) {
      return;
    }
    Promise.resolve(call).then((answer) => {
      if (choice !== null && choice !== 'auto') return;
      const mapped = matchTag(answer);
      if (!mapped || mapped === lang) return;
      lang = mapped;
      applyAll();
      showPicker();
      announce();
    }, () => { /* The browser's languages stay in force. */ });
  }

  function schedule() {
    if (pending !== null) return;
    pending = setTimeout(() => {
      pending = null;
      applyAll();
    }, 0);
  }

  function start() {
    const stored = readChoice();
    // A code we do not know (left by another version, or edited by hand) means follow the system.
    choice = stored === null ? null : LOCALES.includes(stored) ? stored : 'auto';
    lang = choice !== null && choice !== 'auto' ? choice : resolveSystem();
    if (stored === null) storeChoice('auto');
    applyAll();
    if (document.body && typeof MutationObserver === 'function') {
      observer = new MutationObserver(schedule);
      observer.observe(document.body, {
        subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: WATCHED,
      });
    }
    const picker = document.getElementById(PICKER);
    if (picker) {
      showPicker();
      picker.addEventListener('change', () => set(picker.value || 'auto'));
    }
    if (choice === null || choice === 'auto') askSystem();
  }

  window.OVI18N = Object.freeze({
    set,
    get: () => lang,
    norm,
    locales: LOCALES,
    t,
    applyAll,
  });

  // Starts once the other modules have wired the page: modules run after the document has been
  // parsed (the state is then "interactive"), all of them before DOMContentLoaded.
  if (document.readyState === 'complete') {
    queueMicrotask(start);
  } else {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  }
})();

// ---- Dictionaries ------------------------------------------------------------------------------

// Each language's entries, [English key or fragment name, value], by the codes of LOCALES.
const ENTRIES = { fr, es, de, 'zh-Hans': zhHans, 'zh-Hant': zhHant, ja, ko };

// The dictionaries, frozen once built: nothing from outside becomes an entry.
window.OVI18N_DICTS = (() => {
  const dicts = Object.create(null);
  for (const code of LOCALES.slice(1)) {
    const dict = Object.create(null);
    for (const [key, value] of ENTRIES[code]) dict[key] = value;
    dicts[code] = Object.freeze(dict);
  }
  return Object.freeze(dicts);
})();
