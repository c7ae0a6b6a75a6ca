// Text from the selected-text hotkey: Smart mode's choice of target, the Smart mode settings, and
// the keyboard-access notice in the strip.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const NOTICE = 'Press Ctrl+C twice — that needs an X server with XInput 2; this session gives Orvane none '
  + '(Wayland without XWayland, or no XInput 2). Open keyboard settings';
const NO_PAGE = 'no settings page for input monitoring on this desktop';

function settingsWith(extra) {
  return () => ({ target_lang: 'ko', model: null, theme: 'light', ...extra });
}

// Waits until start-up has applied the settings (the mother-tongue list is filled then).
async function settingsLoaded(ui) {
  await ui.until(() => ui.page.locator('#mother-sel option').count(), 'settings applied');
}

async function hintLabels(ui) {
  return ui.page.evaluate(() => {
    const hint = document.querySelector('[data-i18n="smart-hint"]');
    return {
      mother: Array.from(document.querySelectorAll('.smart-mother'), (el) => el.textContent),
      back: document.getElementById('smart-back').textContent,
      data: [hint.dataset.mother, hint.dataset.back],
    };
  });
}

describe('Smart mode picks the target of hotkey text', () => {
  const FR = '🇫🇷 French';
  const DE = '🇩🇪 German';
  const EN = '🇬🇧 English';
  // detected: what detect_lang_cmd answers (a thrown string: it fails); last: last_foreign;
  // writes: each settings write as [last_foreign, target_lang].
  const cases = [
    { name: 'off', smart: false, detected: 'fr', last: null, target: 'ko', detects: false, writes: [], back: '—' },
    { name: 'mother tongue, nothing to go back to', smart: true, detected: 'en', last: null, target: 'ko', writes: [], back: '—' },
    { name: 'mother tongue goes back to the last other', smart: true, detected: 'EN', last: 'de', target: 'de', writes: [['de', 'de']], back: DE },
    { name: 'foreign and offered', smart: true, detected: 'fr', last: null, target: 'en', writes: [['fr', 'ko'], ['fr', 'en']], back: FR },
    { name: 'foreign replaces the last other', smart: true, detected: 'fr', last: 'de', target: 'en', writes: [['fr', 'ko'], ['fr', 'en']], back: FR },
    { name: 'foreign, not offered', smart: true, detected: 'la', last: 'de', target: 'en', writes: [['de', 'en']], back: DE },
    { name: 'undetermined', smart: true, detected: 'auto', last: 'de', target: 'ko', writes: [], back: DE },
    { name: 'empty answer', smart: true, detected: '', last: null, target: 'ko', writes: [], back: '—' },
    { name: 'detection fails', smart: true, detected: { fails: 'detect: boom' }, last: 'de', target: 'ko', writes: [], back: DE },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const handlers = {
        get_settings_cmd: settingsWith({ smart_mode: c.smart, mother_tongue: 'en', last_foreign: c.last }),
        detect_lang_cmd: () => {
          if (typeof c.detected === 'object') throw c.detected.fails;
          return c.detected;
        },
      };
      await withPage({ handlers }, async (ui) => {
        await settingsLoaded(ui);
        await ui.bridge.emit('hotkey-text', ' Le texte copié \n');
        await ui.until(() => ui.calls('translate_cmd').length === 1, 'translation');
        assert.deepEqual(ui.calls('translate_cmd')[0], { text: 'Le texte copié', target: c.target, model: null });
        assert.equal(await ui.value('#input'), ' Le texte copié \n');
        assert.equal(await ui.value('#target'), c.target);
        assert.deepEqual(ui.calls('detect_lang_cmd'), c.detects === false ? [] : [{ text: ' Le texte copié \n' }]);
        const writes = ui.calls('set_settings_cmd').map(({ settings }) => [settings.last_foreign, settings.target_lang]);
        assert.deepEqual(writes, c.writes);
        const labels = await hintLabels(ui);
        assert.deepEqual(labels, { mother: [EN, EN, EN], back: c.back, data: [EN, c.back] });
      });
    });
  }

  test('a newer text overtaking an older one in detection is the only one translated', async () => {
    const handlers = { get_settings_cmd: settingsWith({ smart_mode: true, mother_tongue: 'en' }) };
    await withPage({ handlers }, async (ui) => {
      const detect = ui.bridge.hold('detect_lang_cmd');
      await settingsLoaded(ui);
      await ui.bridge.emit('hotkey-text', 'Hallo Welt');
      const older = await detect.next();
      await ui.bridge.emit('hotkey-text', 'Hello world');
      const newer = await detect.next();
      newer.reply('en');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'newer translated');
      older.reply('de');
      await ui.settle();
      assert.deepEqual(ui.calls('translate_cmd'), [{ text: 'Hello world', target: 'ko', model: null }]);
      assert.equal(await ui.value('#target'), 'ko');
      assert.equal(await ui.value('#input'), 'Hello world');
    });
  });

  test('a payload that is not a string changes nothing', async () => {
    await withPage({}, async (ui) => {
      await settingsLoaded(ui);
      await ui.page.click('.tab-btn[data-tab="tab-about"]');
      for (const payload of [null, 42, { text: 'x' }, ['x']]) await ui.bridge.emit('hotkey-text', payload);
      await ui.settle();
      assert.equal(ui.calls('translate_cmd').length, 0);
      assert.equal(await ui.value('#input'), '');
      assert.equal(await ui.isHidden('#tab-text'), true);
    });
  });

  test('hotkey text shows the Text tab with the text focused', async () => {
    await withPage({}, async (ui) => {
      await settingsLoaded(ui);
      await ui.page.click('.tab-btn[data-tab="tab-about"]');
      await ui.bridge.emit('hotkey-text', 'hello');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translation');
      assert.equal(await ui.isHidden('#tab-text'), false);
      assert.equal(await ui.page.evaluate(() => document.activeElement.id), 'input');
    });
  });
});

describe('Smart mode settings', () => {
  test('the language list copies the target list as the engine narrowed it, flat', async () => {
    // The settings answer only once the engine filter has narrowed the target list.
    let answer;
    const settings = new Promise((resolve) => { answer = resolve; });
    const handlers = {
      engine_status_cmd: { available: true, ane: true },
      engine_languages_cmd: ['fr', 'de', 'en'],
      get_settings_cmd: () => settings,
    };
    await withPage({ handlers }, async (ui) => {
      await ui.until(async () => (await ui.page.locator('#target option').count()) === 3, 'targets narrowed');
      answer({ target_lang: 'fr', smart_mode: true, mother_tongue: 'de' });
      await settingsLoaded(ui);
      const [targets, mothers, groups] = await ui.page.evaluate(() => [
        Array.from(document.querySelectorAll('#target option'), (o) => [o.value, o.text]),
        Array.from(document.querySelectorAll('#mother-sel option'), (o) => [o.value, o.text]),
        document.querySelectorAll('#mother-sel optgroup').length,
      ]);
      assert.deepEqual(mothers, targets);
      assert.equal(groups, 0);
      assert.equal(await ui.value('#mother-sel'), 'de');
      assert.equal(await ui.page.isChecked('#smart-toggle'), true);
    });
  });

  test('a mother tongue not offered leaves the list as it is; unset means English', async () => {
    for (const [mother, expected] of [['xx', 'en'], [undefined, 'en'], ['zh', 'zh']]) {
      const handlers = { get_settings_cmd: settingsWith({ mother_tongue: mother }) };
      await withPage({ handlers }, async (ui) => {
        await settingsLoaded(ui);
        assert.equal(await ui.value('#mother-sel'), expected, String(mother));
        assert.equal(await ui.page.isChecked('#smart-toggle'), false);
      });
    }
  });

  test('the switch and the language are stored; the hint follows the language once written', async () => {
    await withPage({}, async (ui) => {
      const writes = ui.bridge.hold('set_settings_cmd');
      await settingsLoaded(ui);
      await ui.page.click('#settings-btn');
      await ui.page.check('#smart-toggle');
      (await writes.next()).reply(null);
      await ui.page.selectOption('#mother-sel', 'fr');
      const write = await writes.next();
      assert.equal(write.args.settings.mother_tongue, 'fr');
      assert.equal(write.args.settings.smart_mode, true);
      assert.equal(write.args.settings.extra_key, 'kept');
      await ui.settle();
      assert.deepEqual((await hintLabels(ui)).mother[0], '🇬🇧 English', 'redrawn only after the write');
      write.reply(null);
      await ui.until(async () => (await hintLabels(ui)).mother[0] === '🇫🇷 French', 'hint redrawn');
    });
  });

  test('a failing write shows the settings error', async () => {
    const handlers = { set_settings_cmd: () => { throw 'disk full'; } };
    await withPage({ handlers }, async (ui) => {
      await settingsLoaded(ui);
      await ui.page.click('#settings-btn');
      await ui.page.check('#smart-toggle');
      await ui.until(async () => (await ui.text('#banner')) === 'Settings save error: disk full', 'error shown');
    });
  });

  test('the section is shown while a section holding only its title stays hidden', async () => {
    await withPage({}, async (ui) => {
      await ui.page.evaluate(() => {
        const empty = document.createElement('section');
        empty.className = 'settings-section';
        empty.id = 'set-empty';
        empty.innerHTML = '<h3>Smart mode</h3>';
        document.getElementById('settings-panel').append(empty);
      });
      await ui.page.click('#settings-btn');
      assert.equal(await ui.page.isVisible('#set-smart'), true);
      assert.equal(await ui.page.isVisible('#set-empty'), false);
    });
  });
});

describe('keyboard-access notice', () => {
  const noticeShown = async (ui) => !(await ui.isHidden('#banner')) && (await ui.text('#banner')) === NOTICE;

  test('repeated requests give one notice that stays; its button opens the settings or says why not', async () => {
    const handlers = { open_privacy_cmd: () => { throw NO_PAGE; } };
    await withPage({ handlers }, async (ui) => {
      await ui.bridge.emit('hotkey-permission', null);
      await ui.bridge.emit('hotkey-permission', null);
      assert.equal(await ui.page.locator('#banner button').count(), 1);
      await ui.tick(13000);
      assert.ok(await noticeShown(ui));
      assert.equal(await ui.page.evaluate(() => document.getElementById('banner').classList.contains('toast-success')), false);
      await ui.page.click('#banner button');
      await ui.until(async () => (await ui.text('#banner')) === NO_PAGE, 'failure shown');
      assert.deepEqual(ui.calls('open_privacy_cmd'), [{ pane: 'input' }]);
    });
  });

  test('a tab change hides it for good until ready; ready takes it down', async () => {
    await withPage({}, async (ui) => {
      await ui.bridge.emit('hotkey-permission', null);
      await ui.page.click('.tab-btn[data-tab="tab-about"]');
      assert.equal(await ui.isHidden('#banner'), true);
      await ui.bridge.emit('hotkey-permission', null);
      assert.equal(await ui.isHidden('#banner'), true, 'still marked as up: not shown again');
      await ui.bridge.emit('hotkey-ready', null);
      await ui.bridge.emit('hotkey-permission', null);
      assert.ok(await noticeShown(ui), 'shown again after ready');
      await ui.bridge.emit('hotkey-ready', null);
      assert.equal(await ui.isHidden('#banner'), true);
    });
  });

  test('ready after the strip moved on to another error leaves that error', async () => {
    const handlers = { translate_cmd: () => { throw 'model server offline'; } };
    await withPage({ handlers }, async (ui) => {
      await ui.bridge.emit('hotkey-permission', null);
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.press('#input', 'Control+Enter');
      await ui.until(async () => (await ui.text('#banner')) === 'model server offline', 'error shown');
      await ui.bridge.emit('hotkey-ready', null);
      assert.equal(await ui.isHidden('#banner'), false);
      assert.equal(await ui.text('#banner'), 'model server offline');
    });
  });

  test('an event interface that appears a second late is still wired', async () => {
    await withPage({ clock: false, delayApiMs: 1000 }, async (ui) => {
      await ui.until(() => ui.page.evaluate(() => Boolean(window.__ORVANE__)), 'page API', 5000);
      // Sent again until the retrying loop has wired the listener (a repeat changes nothing).
      await ui.until(async () => {
        await ui.bridge.emit('hotkey-permission', null);
        return noticeShown(ui);
      }, 'notice', 5000);
    });
  });
});
