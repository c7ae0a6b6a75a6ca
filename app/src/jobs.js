// The Document, Picture and Browse tabs: translating a PDF or an image into a file beside it,
// with its progress; a screen area; and web pages in the translating browser.

import { OUTSIDE_ADDRESSES } from './addresses.js';
import {
  $, addProgressHandler, basename, errorText, getInvoke, PAIR_MISSING, persistSettings, showBanner, showParts,
} from './shell.js';
import { followEngineLanguages } from './header.js';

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

// The stored picture language, from the settings record read at start-up.
export function restorePictureLang(code) {
  if (Array.from(pic.target.options).some((o) => o.value === code)) {
    pic.target.value = code;
    pendingPictureLang = null;
  } else {
    pendingPictureLang = code;
  }
}

// A stored picture language the first list lacked is taken as soon as a list offers it.
function takePendingPictureLang(options) {
  if (!pendingPictureLang || !options.some((o) => o.value === pendingPictureLang)) return null;
  const code = pendingPictureLang;
  pendingPictureLang = null;
  return code;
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

export function wireDocumentTab() {
  doc.pick.addEventListener('click', pickDocument);
  doc.start.addEventListener('click', translateDocument);
  addProgressHandler('doc-progress', onDocProgress);
  followEngineLanguages(doc.target);
}

export function wirePictureTab() {
  pic.pick.addEventListener('click', pickImage);
  pic.capture.addEventListener('click', captureArea);
  pic.target.addEventListener('change', () => {
    pendingPictureLang = null;
    persistSettings({ picture_lang: pic.target.value });
  });
  addProgressHandler('image-progress', onImageProgress);
  followEngineLanguages(pic.target, takePendingPictureLang);
}

export function wireBrowseTab() {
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
