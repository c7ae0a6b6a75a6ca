// Smart mode and the selected-text hotkey: the text the hotkey brings goes to the Text tab and,
// in Smart mode, into the user's own language or back to the last other one; the notice asking for
// keyboard access stands in the strip until the native side has it.

import {
  $, currentSettings, errorText, getInvoke, hideBanner, persistSettings, showBanner, showOffer, stripShows,
  switchTab,
} from './shell.js';
import { langLabel, storeTarget, targetHasOption, targetLang, targetOptions } from './header.js';
import { forgetDictated } from './speech.js';
import { focusSource, run, setSourceText } from './text.js';

const smartToggle = $('smart-toggle');
const motherSelect = $('mother-sel');

// Whether the keyboard-access notice is marked as up, the notice's own element while the strip
// may still show it, and the number of the newest hotkey text.
let hotkeyNoticeUp = false;
let hotkeyNotice = null;
let hotkeySeq = 0;

export function loadSmartSettings(settings) {
  // A copy of the target list as it stands now, flat: the engine filter may have narrowed it.
  motherSelect.replaceChildren(...targetOptions().map((o) => new Option(o.text, o.value)));
  const mother = settings.mother_tongue || 'en';
  if (Array.from(motherSelect.options).some((o) => o.value === mother)) motherSelect.value = mother;
  smartToggle.checked = settings.smart_mode === true;
  updateSmartUI();
}

// The interface translator re-renders the hint and replaces its marked elements, so they are
// looked up afresh each time; it reads the two labels from the paragraph's data attributes.
function updateSmartUI() {
  const settings = currentSettings() || {};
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
  const settings = currentSettings();
  if (!invoke || settings === null || settings.smart_mode !== true) return null;
  const mother = String(settings.mother_tongue || 'en').toLowerCase();
  let answer;
  try {
    answer = await invoke('detect_lang_cmd', { text });
  } catch (_) {
    return null;
  }
  const detected = typeof answer === 'string' ? answer.toLowerCase() : '';
  if (!detected || detected === 'auto') return null;
  if (detected === mother) {
    // The record as it stands now: it may have been saved while the language was detected.
    const lastForeign = currentSettings().last_foreign;
    const back = lastForeign ? String(lastForeign).toLowerCase() : '';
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
  setSourceText(text);
  forgetDictated();
  focusSource();
  const target = await smartTarget(text);
  // A newer text arrived while this one was being detected: translating this one now would
  // send the newer text into the older one's target.
  if (seq !== hotkeySeq) return;
  if (target && target !== targetLang()) storeTarget(target);
  run();
}

// Asks for keyboard access until the native side has it. Built from elements and text, like the
// download offer; it stays until "hotkey-ready", a tab change or a translation hides it.
function onHotkeyPermission() {
  if (hotkeyNoticeUp) return;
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
  showOffer(text, button);
  hotkeyNoticeUp = true;
  hotkeyNotice = button;
}

function onHotkeyReady() {
  if (!hotkeyNoticeUp) return;
  // Only the notice itself is taken down: the strip may show another message by now.
  if (hotkeyNotice && stripShows(hotkeyNotice)) hideBanner();
  hotkeyNoticeUp = false;
  hotkeyNotice = null;
}

export function wireSmartMode() {
  smartToggle.addEventListener('change', () => persistSettings({ smart_mode: smartToggle.checked }));
  motherSelect.addEventListener('change', async () => {
    await persistSettings({ mother_tongue: motherSelect.value });
    updateSmartUI();
  });
}

export const HOTKEY_HANDLERS = Object.freeze({
  'hotkey-text': onHotkeyText,
  'hotkey-permission': onHotkeyPermission,
  'hotkey-ready': onHotkeyReady,
});
