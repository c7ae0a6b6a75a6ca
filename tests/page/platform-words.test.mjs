// Words that say what this computer is: the page runs on Linux, so no text or tooltip it shows or
// writes, in any of its eight interface languages, names the Mac, Apple, macOS or a Mac key; the
// texts that once did say what holds here.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { pageDictionaries, usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const MAC_WORDS = /\bMac\b|Apple|macOS|⌘|\bCmd\b|Neural Engine|Input Monitoring|Qwen/;
const LANGS = ['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko'];

// Every text a person can see or hover in the document as it stands, hidden sections included:
// text nodes, tooltips, placeholders, labels, alternative texts, options and option groups.
function pageTexts() {
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (parent && ['SCRIPT', 'STYLE'].includes(parent.tagName)) continue;
    if (node.data.trim()) found.push(node.data.trim());
  }
  for (const el of document.body.querySelectorAll('[title], [placeholder], [aria-label], [alt], optgroup')) {
    for (const attr of ['title', 'placeholder', 'aria-label', 'alt', 'label']) {
      if (el.hasAttribute(attr)) found.push(el.getAttribute(attr));
    }
  }
  return found;
}

describe('the texts that named the Mac', () => {
  test('say what holds here', async () => {
    // selector, what is read (text or an attribute), the English shown.
    const table = [
      ['#settings-btn', 'title', 'Settings (Ctrl+,)'],
      ['#engine-sel', 'title', 'Translation engine: the on-device engine translates on this computer and keeps the GPU '
        + 'free; Nimbo runs the model on the GPU. The Browse tab and the ov CLI follow this choice.'],
      ['#engine-sel option[value="ane"]', 'text', 'On-device'],
      ['#tts-engine option[value="apple"]', 'text', 'System voice'],
      ['#tts-engine option[value="qwen"]', 'text', 'Advanced'],
      ['#set-smart label.switch-row', 'text', 'Pick the target automatically on Ctrl+C Ctrl+C'],
      ['#set-local-models h3', 'text', 'On this computer'],
      ['#nimbo-dl', 'text', 'Nimbo installer'],
      ['#set-online label', 'text', 'Use our servers when this computer cannot answer'],
      ['#set-langpacks .set-hint', 'text', 'Orvane translates on this computer once a language is downloaded.'],
      ['#lp-first .set-hint', 'text',
        "Tick the languages you translate. The system's package installer downloads them once, then everything runs on this computer."],
      ['.pic-shortcut-hint', 'text', 'Shortcut: Super+Shift+6 for a screen area.'],
      ['label:has(#compat-toggle)', 'text', 'Let other apps translate through this computer'],
      ['label:has(#keep-awake)', 'text', "Don't let this computer sleep"],
      ['#tab-about .about-line', 'text', 'Orvane  Check for updates · offline translation on your own machine. '
        + 'Requires Linux with X11 or XWayland.'],
      ['#tab-about .about-line + .about-status + .about-line', 'text', 'Text, documents and pictures are translated '
        + 'by a model running on this computer. Nothing is sent anywhere unless you switch on the cloud fallback in Settings.'],
    ];
    await withPage({}, async (ui) => {
      for (const [selector, what, english] of table) {
        const shown = await ui.page.locator(selector).first().evaluate((el, w) => (w === 'text'
          ? el.textContent : el.getAttribute(w)), what);
        assert.equal(shown.replace(/\s+/g, ' ').trim(), english.replace(/\s+/g, ' '), selector);
      }
    });
  });

  test('no dictionary value names the Mac, Apple, macOS or a Mac key', () => {
    const { rows } = pageDictionaries();
    const named = rows.flatMap((row) => row.filter((value) => MAC_WORDS.test(value)));
    assert.deepEqual(named, []);
  });

  test('in all eight languages nothing shown or written by the page names them', async () => {
    const handlers = {
      translate_cmd: () => { throw 'English -> Korean is not downloaded on this computer [en>ko]'; },
      prepare_pair_cmd: null,
      engine_status_cmd: { available: true, ane: true },
      langpacks_cmd: { asked: true, langs: [{ code: 'fr', checked: true, ready: false }] },
      asr_models_cmd: { apple: { fr: {} }, whisper: {} },
    };
    for (const lang of LANGS) {
      await withPage({ handlers, storage: { 'ov.uiLang': lang } }, async (ui) => {
        const seen = [];
        const look = async (what) => {
          await ui.tick(0);
          for (const text of await ui.page.evaluate(pageTexts)) if (MAC_WORDS.test(text)) seen.push(`${what}: ${text}`);
        };
        await look('at start');
        // The strip's texts: the missing-pair offer, then what its Download button says.
        await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
        await ui.page.press('#input', 'Control+Enter');
        await ui.until(() => ui.page.locator('#banner button').count(), 'offer');
        await look('pair offer');
        ui.bridge.hold('prepare_pair_cmd');
        await ui.page.click('#banner button');
        await look('pair download');
        // The keyboard-access notice.
        await ui.page.click('.tab-btn[data-tab="tab-text"]');
        await ui.bridge.emit('hotkey-permission', null);
        await look('keyboard notice');
        // The language-pack download and the dictation list's states.
        ui.bridge.hold('prepare_langpacks_cmd');
        await ui.page.click('#settings-btn');
        await ui.page.click('#lp-dl');
        await look('language download');
        // Texts shown outside the document go through the translator one sentence at a time.
        const confirm = await ui.page.evaluate(() => [
          'This computer will stay awake while this is on — no sleep, no screen lock for as long as Orvane is running.',
          'It uses more battery on a laptop. Keep it on?'].map((t) => OVI18N.t(t)));
        for (const text of confirm) if (MAC_WORDS.test(text)) seen.push(`confirmation: ${text}`);
        assert.deepEqual(seen, [], lang);
      });
    }
  });
});
