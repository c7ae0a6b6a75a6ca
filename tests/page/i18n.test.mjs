// The interface translator: choosing the language at start and through the picker, translating
// texts, attributes and fragments from their kept English, texts the page writes later, and the
// dictionaries covering every text of the page.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';

import { missingEntries } from './support/dictionaries.mjs';
import { pageDictionaries, usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const entry = (lang, key) => pageDictionaries().dicts[lang][key];

// Notes every "ov-i18n" the page sends, from before its scripts run.
const recordEvents = (page) => page.addInitScript(() => {
  window.__ovEvents = [];
  window.addEventListener('ov-i18n', (e) => window.__ovEvents.push(e.detail.lang));
});

const state = (ui) => ui.page.evaluate(() => ({
  lang: window.OVI18N.get(),
  stored: localStorage.getItem('ov.uiLang'),
  picker: document.getElementById('ui-lang').value,
  htmlLang: document.documentElement.lang,
  events: window.__ovEvents,
}));

const answering = (answer) => ({
  system_language_cmd: () => { if (answer instanceof Error) throw answer.message; return answer; },
});

describe('tags and keys', () => {
  test('norm and matchTag', async () => {
    await withPage({}, async (ui) => {
      const norms = [
        ['  Audio\u00a0file\u2026  ', 'Audio file...'],
        ['\u2018a\u2019 \u201cb\u201d', '\'a\' "b"'],
        ['no answer \u2014 check \u2013 key', 'no answer - check - key'],
        ['a \n\t b', 'a b'],
      ];
      for (const [text, want] of norms) assert.equal(await ui.page.evaluate((t) => OVI18N.norm(t), text), want);
      const tags = [
        ['fr-FR', 'fr'], ['zh-Hant-TW', 'zh-Hant'], ['zh-Hans-SG', 'zh-Hans'], ['de-DE', 'de'],
        ['ZH-hk', 'zh-Hant'], ['fr_CA', 'fr'], ['zh_TW', 'zh-Hant'], ['zh', 'zh-Hans'],
        ['zh-Hans-MO', 'zh-Hant'], ['zh-CN', 'zh-Hans'], ['zh-XX', null], ['', null], ['C', null],
        ['pt-BR', null], ['EN-us', 'en'], ['ja-JP', 'ja'], ['ko-KR', 'ko'], ['es-419', 'es'],
      ];
      for (const [tag, want] of tags) assert.equal(await ui.page.evaluate(async (t) => (await import('/i18n.js')).matchTag(t), tag), want, tag);
    });
  });
});

describe('choosing the language', () => {
  test('at start: the stored choice, else the browser, then the system command while on auto', async () => {
    const fail = new Error('system language: unavailable');
    const cases = [
      // stored, browser locale, command answer → language, stored after, picker, events
      [null, 'fr-FR', fail, 'fr', 'auto', 'auto', []],
      [null, 'en-US', 'de-DE', 'de', 'auto', 'auto', ['de']],
      ['auto', 'fr-FR', 'fr-FR', 'fr', 'auto', 'auto', []],
      [null, 'pt-BR', 'zh_TW', 'zh-Hant', 'auto', 'auto', ['zh-Hant']],
      [null, 'pt-BR', 'C', 'en', 'auto', 'auto', []],
      ['ja', 'fr-FR', 'de-DE', 'ja', 'ja', 'ja', []],
      ['en', 'fr-FR', 'de-DE', 'en', 'en', 'en', []],
      ['klingon', 'de-DE', fail, 'de', 'klingon', 'auto', []],
    ];
    for (const [stored, locale, answer, lang, after, picker, events] of cases) {
      const storage = stored === null ? null : { 'ov.uiLang': stored };
      await withPage({ locale, storage, handlers: answering(answer), beforeLoad: recordEvents }, async (ui) => {
        await ui.tick(0);
        const what = `${stored} ${locale} ${answer}`;
        assert.deepEqual(await state(ui), { lang, stored: after, picker, htmlLang: lang, events }, what);
        const asked = ui.calls('system_language_cmd').length;
        assert.equal(asked, stored === null || stored === 'auto' || stored === 'klingon' ? 1 : 0, what);
      });
    }
  });

  test('set: auto follows the browser, a known code is stored, anything else gives English', async () => {
    const cases = [['auto', 'fr', 'auto'], ['de', 'de', 'de'], ['en', 'en', 'en'], ['pt', 'en', 'en'],
      ['zh-hans', 'en', 'en'], ['constructor', 'en', 'en']];
    await withPage({ locale: 'fr-FR', beforeLoad: recordEvents }, async (ui) => {
      for (const [code, lang, stored] of cases) {
        await ui.page.evaluate(() => { window.__ovEvents.length = 0; });
        await ui.page.evaluate((c) => OVI18N.set(c), code);
        const now = await state(ui);
        assert.deepEqual([now.lang, now.stored, now.htmlLang, now.events], [lang, stored, lang, [lang]], code);
        assert.equal(await ui.text('[data-tab="tab-text"]'), lang === 'en' ? 'Text' : entry(lang, 'Text'));
      }
    });
  });

  test('the picker sets the language; a late system answer never undoes the pick', async () => {
    await withPage({ locale: 'en-US', handlers: { system_language_cmd: null } }, async (ui) => {
      const held = ui.bridge.hold('system_language_cmd');
      await ui.page.reload();
      await ui.tick(0);
      const call = await held.next();
      await ui.page.locator('#settings-btn').click();
      await ui.page.selectOption('#ui-lang', 'ja');
      call.reply('de-DE');
      await ui.settle();
      await ui.tick(0);
      assert.deepEqual(await state(ui), { lang: 'ja', stored: 'ja', picker: 'ja', htmlLang: 'ja', events: undefined });
      assert.equal(await ui.page.getAttribute('#settings-btn', 'title'), '設定 (Ctrl+,)');
      await ui.page.selectOption('#ui-lang', 'auto');
      assert.equal((await state(ui)).lang, 'en');
      assert.equal(await ui.page.getAttribute('#settings-btn', 'title'), 'Settings (Ctrl+,)');
    });
  });

  test('a storage that cannot be read or written: no choice, and the pick holds for this run', async () => {
    const broken = (method) => (page) => page.addInitScript((m) => {
      Storage.prototype[m] = () => { throw new Error('storage unavailable'); };
    }, method);
    await withPage({ locale: 'de-DE', beforeLoad: broken('getItem') }, async (ui) => {
      await ui.tick(0);
      assert.equal(await ui.page.evaluate(() => OVI18N.get()), 'de');
      assert.equal(await ui.value('#ui-lang'), 'auto');
    });
    await withPage({ locale: 'de-DE', beforeLoad: broken('setItem') }, async (ui) => {
      await ui.page.evaluate(() => OVI18N.set('ko'));
      assert.equal(await ui.page.evaluate(() => OVI18N.get()), 'ko');
      assert.equal(await ui.value('#ui-lang'), 'ko');
      assert.equal(await ui.text('[data-tab="tab-picture"]'), entry('ko', 'Picture'));
    });
  });
});

// A Smart mode hint as the settings panel writes it, for pages where that section is not built yet.
const SMART_HINT = 'Anything that is <em>not</em> <b class="smart-mother">English</b> is translated into '
  + '<b class="smart-mother">English</b>. Text already in <b class="smart-mother">English</b> goes back to '
  + 'the last other language you used (<b id="smart-back">none yet</b>).';

async function addFixture(ui, html) {
  await ui.page.evaluate((h) => {
    const div = document.createElement('div');
    div.id = 'fixture';
    div.innerHTML = h;
    document.body.append(div);
  }, html);
  await ui.tick(0);
}

const setLang = async (ui, code) => { await ui.page.evaluate((c) => OVI18N.set(c), code); };

describe('translating the page', () => {
  test('French, German, French again: texts, attributes and fragments from their kept English', async () => {
    await withPage({}, async (ui) => {
      await addFixture(ui, `<p><span id="spaced">  Later </span><b>x</b></p>
        <p id="hint" data-i18n="smart-hint">${SMART_HINT}</p>
        <div data-no-i18n><span id="data">Download</span></div><code id="code">Download</code>`);
      const shown = () => ui.page.evaluate(() => ({
        spaced: document.getElementById('spaced').textContent,
        title: document.getElementById('settings-btn').title,
        placeholder: document.getElementById('input').placeholder,
        hint: document.getElementById('hint').textContent,
        engineTitle: document.getElementById('engine-sel').title,
        option: document.querySelector('#target option[value="fr"]').text,
        picker: document.querySelector('#ui-lang option[value="de"]').text,
        untouched: [document.getElementById('data').textContent, document.getElementById('code').textContent],
      }));
      const english = await shown();
      for (const lang of ['fr', 'de', 'fr', 'en']) {
        await setLang(ui, lang);
        const now = await shown();
        const t = (key) => (lang === 'en' ? key : entry(lang, key));
        assert.equal(now.spaced, `  ${t('Later')} `, lang);
        assert.equal(now.title, t('Settings (Ctrl+,)'));
        assert.equal(now.placeholder, lang === 'en' ? english.placeholder
          : entry(lang, 'Type or paste text, or load an audio file...'));
        assert.equal(now.engineTitle, lang === 'en' ? english.engineTitle
          : entry(lang, 'Translation engine: the on-device engine translates on this computer and keeps the GPU free; Nimbo runs the model on the GPU. The Browse tab and the ov CLI follow this choice.'));
        assert.deepEqual([now.option, now.picker, now.untouched], [english.option, english.picker, english.untouched]);
        const hintWant = lang === 'en' ? english.hint
          : t('smart-hint').replace(/<[^>]+>/g, '').replaceAll('{mother}', 'English').replace('{back}', 'none yet');
        assert.equal(now.hint, hintWant, lang);
      }
    });
  });

  test('a text or title a script changes in place is the new English', async () => {
    await withPage({ storage: { 'ov.uiLang': 'de' } }, async (ui) => {
      await ui.page.evaluate(() => {
        document.getElementById('speak-btn').title = 'Copy failed';
        document.querySelector('[data-tab="tab-about"]').firstChild.data = 'Later';
      });
      await ui.tick(0);
      // The translator redraws on its own timer; under load that may land after the tick.
      await ui.until(async () => { await ui.tick(10); return (await ui.text('[data-tab="tab-about"]')) === entry('de', 'Later'); },
        'redrawn').catch(() => {});
      assert.equal(await ui.page.getAttribute('#speak-btn', 'title'), entry('de', 'Copy failed'));
      assert.equal(await ui.text('[data-tab="tab-about"]'), entry('de', 'Later'));
      await setLang(ui, 'ja');
      assert.equal(await ui.page.getAttribute('#speak-btn', 'title'), entry('ja', 'Copy failed'));
      assert.equal(await ui.text('[data-tab="tab-about"]'), entry('ja', 'Later'));
    });
  });

  test('texts the page writes later show translated', async () => {
    const pairMissing = {
      translate_cmd: () => { throw 'English -> Korean is not downloaded on this computer [en>ko]'; },
      prepare_pair_cmd: null,
    };
    const offerPair = async (ui) => {
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.press('#input', 'Control+Enter');
      await ui.until(() => ui.page.locator('#banner button').count(), 'offer');
    };
    const flows = [
      ['server online', { server_status_cmd: true }, async (ui) => {
        await ui.tick(5000);
        return [['#server-status', '● Nimbo online']];
      }],
      ['copy toast', {}, async (ui) => {
        await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
        await ui.page.dblclick('#input');
        await ui.until(async () => !(await ui.isHidden('#banner')), 'toast');
        return [['#banner', '✓ Source copied to clipboard']];
      }],
      ['missing pair', pairMissing, async (ui) => {
        await offerPair(ui);
        return [['#banner button', 'Download'], ['#banner span', 'English -> Korean is not downloaded on this computer']];
      }],
      ['download clicked', pairMissing, async (ui) => {
        await offerPair(ui);
        ui.bridge.hold('prepare_pair_cmd');
        await ui.page.click('#banner button');
        return [['#banner', 'The system\'s package installer is open: confirm the download.']];
      }],
    ];
    for (const [what, handlers, flow] of flows) {
      for (const lang of ['de', 'ja']) {
        await withPage({ handlers, storage: { 'ov.uiLang': lang } }, async (ui) => {
          const expected = await flow(ui);
          await ui.tick(0);
          for (const [selector, english] of expected) {
            const want = entry(lang, english) ?? english;
            // The translator redraws on its own timer; under load that may land after the tick.
            await ui.until(async () => { await ui.tick(10); return (await ui.text(selector)) === want; }, `${what} in ${lang}`)
              .catch(() => {});
            assert.equal(await ui.text(selector), want, `${what} in ${lang}`);
          }
        });
      }
    }
  });
});

describe('the Smart mode hint', () => {
  test('its labels follow data-mother and data-back in English and in German', async () => {
    await withPage({}, async (ui) => {
      await addFixture(ui, `<p id="hint" data-i18n="smart-hint">${SMART_HINT}</p>`);
      const hint = () => ui.page.evaluate(() => {
        const p = document.getElementById('hint');
        return {
          mothers: Array.from(p.querySelectorAll('b.smart-mother'), (b) => b.textContent),
          back: Array.from(p.querySelectorAll('#smart-back'), (b) => b.textContent),
          bold: p.querySelectorAll('b').length,
          text: p.textContent,
        };
      });
      const label = async (mother, back) => {
        await ui.page.evaluate(([m, b]) => {
          const p = document.getElementById('hint');
          p.setAttribute('data-mother', m);
          p.setAttribute('data-back', b);
        }, [mother, back]);
        await ui.tick(0);
        // The translator redraws on its own timer, which a loaded machine may not have set by the
        // first tick: the clock moves on until it has run.
        await ui.until(async () => { await ui.tick(10); return (await hint()).mothers[0] === mother; }, 'the hint redrawn');
      };
      await label('🇫🇷 French', '🇩🇪 German');
      let now = await hint();
      assert.deepEqual([now.mothers, now.back], [Array(3).fill('🇫🇷 French'), ['🇩🇪 German']]);
      assert.match(now.text, /^Anything that is not 🇫🇷 French is translated into/);
      await setLang(ui, 'de');
      await label('🇰🇷 Korean', '<b>bold</b>');
      now = await hint();
      const german = entry('de', 'smart-hint').replace(/<[^>]+>/g, '');
      assert.equal(now.text, german.replaceAll('{mother}', '🇰🇷 Korean').replace('{back}', '<b>bold</b>'));
      assert.deepEqual([now.mothers.length, now.back, now.bold], [3, ['<b>bold</b>'], 4]);
    });
  });
});

describe('texts that are not keys', () => {
  test('"constructor" and "__proto__" in the strip are shown as they are', async () => {
    for (const message of ['constructor', '__proto__', 'toString']) {
      await withPage({ storage: { 'ov.uiLang': 'de' }, handlers: { translate_cmd: () => { throw message; } } }, async (ui) => {
        await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
        await ui.page.press('#input', 'Control+Enter');
        await ui.until(async () => (await ui.text('#banner')) === message, message);
        await ui.tick(0);
        assert.equal(await ui.text('#banner'), message);
        assert.equal(await ui.page.evaluate((m) => OVI18N.t(m), message), message);
      });
    }
  });
});

// The helper scripts whose fixed texts the page shows as they wrote them, and how the native side
// runs each for the page.
const SCRIPTS = fileURLToPath(new URL('../../resources/scripts/', import.meta.url));
const PYTHON = process.env.OV_PYTHON || '/usr/bin/python3';
const runScript = (...args) => JSON.parse(execFileSync(PYTHON, args, { cwd: SCRIPTS, encoding: 'utf8' }));
const scriptPageTexts = (module) => runScript('-c',
  `import json, ${module}; print(json.dumps(list(${module}.PAGE_TEXTS)))`);

describe('completeness', () => {
  test('the fixed texts of the model check and the dictation status have entries and show translated', async () => {
    const modelTexts = scriptPageTexts('install_models');
    const asrTexts = scriptPageTexts('asr_models');
    // What the scripts print is what they declare: the declaration cannot fall behind the output.
    const check = runScript('install_models.py', '--check');
    assert.deepEqual(check.models.map((m) => m.what).filter((w) => !modelTexts.includes(w)), []);
    const status = runScript('asr_models.py', '--status');
    const reasons = [status.whisper, ...Object.values(status.apple)].map((r) => r.reason)
      .filter((r) => r && !r.startsWith('install '));
    assert.deepEqual(reasons.filter((r) => !asrTexts.includes(r)), []);
    assert.deepEqual(missingEntries([...modelTexts, ...asrTexts], pageDictionaries()), []);

    const handlers = { check_models_cmd: check, asr_models_cmd: status };
    await withPage({ handlers, storage: { 'ov.uiLang': 'fr' } }, async (ui) => {
      await ui.until(() => ui.page.locator('#models-list .model-row').count(), 'model list');
      await ui.tick(0);
      const shown = await ui.page.evaluate(() => ({
        whats: Array.from(document.querySelectorAll('#models-list .model-what'), (el) => el.textContent),
        reason: document.querySelector('#asr-list .asr-reason').textContent,
      }));
      const fr = (key) => pageDictionaries().dicts.fr[key];
      assert.deepEqual(shown, { whats: check.models.map((m) => fr(m.what)), reason: fr(status.whisper.reason) });
    });
  });

  test('every text and attribute of the markup, hidden sections included, has entries', async () => {
    await withPage({}, async (ui) => {
      const texts = await ui.page.evaluate(() => {
        const SKIP = new Set(['SCRIPT', 'STYLE', 'CODE', 'PRE', 'TEXTAREA', 'SELECT', 'OPTION', 'OPTGROUP',
          'TEMPLATE']);
        const found = [];
        // An element's own attributes count when its ancestors are open (a select's title does).
        const walk = (el) => {
          for (const attr of ['placeholder', 'title', 'aria-label']) {
            if (el.hasAttribute(attr)) found.push(el.getAttribute(attr));
          }
          if (SKIP.has(el.tagName) || el.hasAttribute('data-no-i18n')) return;
          if (el.hasAttribute('data-i18n')) {
            found.push(el.getAttribute('data-i18n'));
            return;
          }
          for (const child of el.childNodes) {
            if (child.nodeType === Node.TEXT_NODE && child.data.trim()) found.push(child.data);
            else if (child.nodeType === Node.ELEMENT_NODE) walk(child);
          }
        };
        walk(document.body);
        return found;
      });
      assert.ok(texts.includes('Settings (Ctrl+,)') && texts.includes('Interface language'), 'the walk reached the page');
      assert.deepEqual(missingEntries(texts, pageDictionaries()), []);
    });
  });
});
