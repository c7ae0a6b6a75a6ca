// The Text tab's translation flow: translating as the user types, the offer to download a
// language pair the on-device engine lacks, reversing the direction, and copying either box.

import {
  $, copyAndSay, errorText, getInvoke, hideBanner, onTabSwitch, PAIR_MISSING, setStripText, showBanner, showOffer,
} from './shell.js';
import { chooseTarget, modelChoice, setEngineBadge, showDetected, targetHasOption, targetLang } from './header.js';

const TYPING_MS = 400;

const swapBtn = $('swap-btn');
const inputBox = $('input');
const outputBox = $('output');

let typingTimer = null;
let translateSeq = 0;
let lastDetectedSrc = null;

// Tells whether there is a translation to speak; given by the page's start-up.
let showSpeakable = () => {};

export function setSourceText(text) {
  inputBox.value = text;
}

export function focusSource() {
  inputBox.focus();
}

export function translationText() {
  return outputBox.value;
}

function schedule() {
  clearTimeout(typingTimer);
  typingTimer = setTimeout(run, TYPING_MS);
}

export async function run() {
  const seq = ++translateSeq;
  const text = inputBox.value.trim();
  if (!text) {
    outputBox.value = '';
    showDetected(null);
    showSpeakable(false);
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
      target: targetLang(),
      model: modelChoice() || null,
    });
  } catch (err) {
    if (seq !== translateSeq) return;
    translationFailed(errorText(err));
    return;
  }
  if (seq !== translateSeq) return;
  const translated = reply && typeof reply.text === 'string' ? reply.text : '';
  outputBox.value = translated;
  showDetected(reply && reply.detected_src);
  setEngineBadge(reply && reply.engine);
  showSpeakable(translated !== '');
  lastDetectedSrc = (reply && reply.detected_src) || null;
  updateSwapUI();
}

// The last translation stays on screen with its source and engine, so the user can still read
// and reverse it; only speaking waits for a translation that worked.
function translationFailed(message) {
  showSpeakable(false);
  const missing = PAIR_MISSING.exec(message);
  if (missing) {
    offerPairDownload(missing[1], missing[2], missing[3]);
  } else {
    showBanner(message);
  }
}

// Shows the error with a Download button for the missing pair; the offer stays until acted on.
function offerPairDownload(message, src, tgt) {
  const text = document.createElement('span');
  text.textContent = message;
  const button = document.createElement('button');
  button.className = 'primary-btn banner-btn';
  button.textContent = 'Download';
  button.addEventListener('click', async () => {
    setStripText("The system's package installer is open: confirm the download.");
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
  showOffer(text, button);
}

function reverseSource() {
  const src = lastDetectedSrc ? String(lastDetectedSrc).toLowerCase() : '';
  if (!src || src === 'auto') return null;
  if (outputBox.value.trim() === '' || !targetHasOption(src)) return null;
  return src;
}

function updateSwapUI() {
  const src = reverseSource();
  swapBtn.disabled = !src || src === targetLang();
}

export function reverseDirection() {
  const src = reverseSource();
  if (!src) return;
  inputBox.value = outputBox.value.trim();
  chooseTarget(src);
  inputBox.focus();
}

// A new target: the reverse button may no longer apply, and the text is translated again.
export function targetChanged() {
  updateSwapUI();
  run();
}

function wireCopy(box, label) {
  box.addEventListener('dblclick', () => copyAndSay(box.value.trim(), label));
}

// speakable(yes) enables or disables speaking the translation.
export function wireTextTab({ speakable }) {
  showSpeakable = speakable;
  inputBox.addEventListener('input', schedule);
  inputBox.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      run();
    }
  });
  wireCopy(inputBox, 'Source');
  wireCopy(outputBox, 'Translation');
  swapBtn.addEventListener('click', reverseDirection);
  // The reverse button lives on the Text tab only.
  onTabSwitch((id) => swapBtn.classList.toggle('invisible', id !== 'tab-text'));
}
