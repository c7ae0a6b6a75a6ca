// The Text tab: translation as the user types, stale replies, errors with the download offer for a
// missing language pair, and reversing the direction.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const NOT_DOWNLOADED = 'English -> Korean is not downloaded on this computer [en>ko]';

// Puts text in the input box without an input event (so no typing timer runs) and presses Ctrl+Enter.
async function translateNow(ui, text) {
  await ui.page.locator('#input').evaluate((box, t) => { box.value = t; }, text);
  await ui.page.press('#input', 'Control+Enter');
}

describe('typing', () => {
  test('three quick keystrokes send one request, 400 ms after the last', async () => {
    await withPage({}, async (ui) => {
      await ui.type('abc');
      await ui.tick(399);
      assert.equal(ui.calls('translate_cmd').length, 0);
      await ui.tick(1);
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'one request');
      assert.deepEqual(ui.calls('translate_cmd'), [{ text: 'abc', target: 'ko', model: null }]);
      await ui.until(async () => (await ui.value('#output')) === 'T(abc)', 'translation shown');
      assert.equal(await ui.text('#detected'), '🇬🇧 EN');
      assert.equal(await ui.page.isEnabled('#speak-btn'), true);
      await ui.tick(1000);
      assert.equal(ui.calls('translate_cmd').length, 1);
    });
  });

  test('Ctrl+Enter sends at once and the pending timer still sends its own request', async () => {
    await withPage({}, async (ui) => {
      await ui.type('abc');
      await ui.page.press('#input', 'Control+Enter');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'immediate request');
      assert.equal(await ui.value('#input'), 'abc', 'the key adds no line break');
      await ui.tick(400);
      await ui.until(() => ui.calls('translate_cmd').length === 2, 'timer request');
    });
  });

  test('text is trimmed, and blank text clears the result without sending', async () => {
    await withPage({}, async (ui) => {
      await translateNow(ui, '  hello \n');
      await ui.until(async () => (await ui.value('#output')) === 'T(hello)', 'translation shown');
      await translateNow(ui, '   ');
      await ui.until(async () => (await ui.value('#output')) === '', 'output cleared');
      assert.equal(ui.calls('translate_cmd').length, 1);
      assert.equal(ui.calls('translate_cmd')[0].text, 'hello');
      assert.equal(await ui.text('#detected'), '…');
      assert.equal(await ui.page.isEnabled('#speak-btn'), false);
    });
  });
});

describe('stale replies', () => {
  test('a reply or failure to an older request that lands after the newer one is dropped', async () => {
    await withPage({}, async (ui) => {
      const held = ui.bridge.hold('translate_cmd');
      await translateNow(ui, 'first');
      const older = await held.next();
      await translateNow(ui, 'second');
      const newer = await held.next();
      assert.equal(older.args.text, 'first');
      newer.reply({ text: 'NEW', detected_src: 'fr', engine: 'local' });
      await ui.until(async () => (await ui.value('#output')) === 'NEW', 'newer reply shown');
      older.reply({ text: 'OLD', detected_src: 'de', engine: 'Cloud' });
      await ui.settle();
      assert.equal(await ui.value('#output'), 'NEW');
      assert.equal(await ui.text('#detected'), '🇫🇷 FR');
      assert.equal(await ui.isHidden('#engine-badge'), true);
    });
  });

  test('an older failure after a newer request shows nothing', async () => {
    await withPage({}, async (ui) => {
      const held = ui.bridge.hold('translate_cmd');
      await translateNow(ui, 'first');
      const older = await held.next();
      await translateNow(ui, 'second');
      await held.next();
      older.fail('local server: connection refused');
      await ui.settle();
      assert.equal(await ui.isHidden('#banner'), true);
    });
  });

  test('clearing the input while a reply is on its way leaves the output empty', async () => {
    await withPage({}, async (ui) => {
      const held = ui.bridge.hold('translate_cmd');
      await translateNow(ui, 'hello');
      const pending = await held.next();
      await ui.page.fill('#input', '');
      await ui.tick(400);
      pending.reply({ text: 'bonjour', detected_src: 'en', engine: 'local' });
      await ui.settle();
      assert.equal(await ui.value('#output'), '');
      assert.equal(await ui.text('#detected'), '…');
    });
  });
});

test('the off-device badge shows only for engines other than the local ones', async () => {
  const cases = [
    { engine: 'local', badge: null },
    { engine: 'ane', badge: null },
    { engine: '', badge: null },
    { engine: 'Cloud EU', badge: '☁ Cloud EU' },
  ];
  await withPage({}, async (ui) => {
    for (const [i, c] of cases.entries()) {
      ui.bridge.on('translate_cmd', () => ({ text: 'x', detected_src: 'en', engine: c.engine }));
      await translateNow(ui, `case ${i}`);
      await ui.until(() => ui.calls('translate_cmd').length === i + 1, JSON.stringify(c.engine));
      await ui.settle();
      const hidden = await ui.isHidden('#engine-badge');
      assert.equal(hidden, c.badge === null, `badge hidden for ${JSON.stringify(c.engine)}`);
      if (c.badge) assert.equal(await ui.text('#engine-badge'), c.badge);
    }
  });
});

describe('errors', () => {
  test('a failed translation disables Speak and keeps the last translation, its source and badge', async () => {
    const cases = [
      { why: 'a plain error', error: 'model `hy-mt` is not served by the local server',
        strip: 'model `hy-mt` is not served by the local server' },
      { why: 'a pair not downloaded', error: NOT_DOWNLOADED,
        strip: 'English -> Korean is not downloaded on this computer' },
    ];
    for (const c of cases) {
      await withPage({}, async (ui) => {
        ui.bridge.on('translate_cmd', () => ({ text: 'un', detected_src: 'fr', engine: 'Cloud EU' }));
        await translateNow(ui, 'one');
        await ui.until(async () => (await ui.value('#output')) === 'un', `${c.why}: first translation`);
        ui.bridge.on('translate_cmd', () => { throw c.error; });
        await translateNow(ui, 'two');
        await ui.until(async () => !(await ui.isHidden('#banner')), `${c.why}: strip shown`);
        assert.equal(await ui.page.locator('#banner').evaluate((b) => (b.querySelector('span') || b).textContent), c.strip, c.why);
        assert.deepEqual(await ui.page.evaluate(() => ({
          output: document.getElementById('output').value,
          detected: document.getElementById('detected').textContent,
          badge: document.getElementById('engine-badge').hidden ? null : document.getElementById('engine-badge').textContent,
          speak: !document.getElementById('speak-btn').disabled,
          reverse: !document.getElementById('swap-btn').disabled,
        })), { output: 'un', detected: '🇫🇷 FR', badge: '☁ Cloud EU', speak: false, reverse: true }, c.why);
        // The source kept is the one the reverse button goes back to.
        ui.bridge.on('translate_cmd', ({ text }) => ({ text: `back: ${text}`, detected_src: 'ko', engine: 'local' }));
        await ui.page.click('#swap-btn');
        assert.equal(await ui.value('#target'), 'fr', c.why);
        await ui.until(async () => (await ui.value('#output')) === 'back: un', `${c.why}: reversed`);
      });
    }
  });

  test('a plain error shows in the red strip for 12 s', async () => {
    await withPage({ handlers: { translate_cmd: () => { throw 'local server: connection refused'; } } }, async (ui) => {
      await translateNow(ui, 'one');
      await ui.until(async () => !(await ui.isHidden('#banner')), 'strip shown');
      assert.equal(await ui.text('#banner'), 'local server: connection refused');
      assert.equal(await ui.page.locator('#banner').evaluate((b) => b.classList.contains('toast-success')), false);
      await ui.tick(11900);
      assert.equal(await ui.isHidden('#banner'), false);
      await ui.tick(100);
      assert.equal(await ui.isHidden('#banner'), true);
    });
  });

  test('a new translation hides the strip', async () => {
    await withPage({ handlers: { translate_cmd: () => { throw 'boom'; } } }, async (ui) => {
      await translateNow(ui, 'one');
      await ui.until(async () => !(await ui.isHidden('#banner')), 'strip shown');
      ui.bridge.hold('translate_cmd');
      await translateNow(ui, 'two');
      await ui.until(async () => ui.isHidden('#banner'), 'strip hidden');
    });
  });

  for (const prepare of ['answers', 'fails']) {
    test(`a missing pair is offered for download until acted on (prepare ${prepare})`, async () => {
      await withPage({ handlers: { translate_cmd: () => { throw NOT_DOWNLOADED; } } }, async (ui) => {
        await translateNow(ui, 'hello');
        await ui.until(async () => !(await ui.isHidden('#banner')), 'offer shown');
        assert.equal(await ui.text('#banner span'), 'English -> Korean is not downloaded on this computer');
        assert.equal(await ui.text('#banner button'), 'Download');
        await ui.tick(13000);
        assert.equal(await ui.isHidden('#banner'), false, 'the offer has no time limit');

        const held = ui.bridge.hold('prepare_pair_cmd');
        ui.bridge.on('translate_cmd', ({ text }) => ({ text: `ok ${text}`, detected_src: 'en', engine: 'ane' }));
        await ui.page.click('#banner button');
        const call = await held.next();
        assert.deepEqual(call.args, { src: 'en', tgt: 'ko' });
        assert.equal(await ui.text('#banner'), "The system's package installer is open: confirm the download.");
        assert.equal(ui.calls('translate_cmd').length, 1, 'no retry before the download answered');
        if (prepare === 'answers') call.reply([{ state: 'ready' }]); else call.fail('prepare failed');
        await ui.until(async () => (await ui.value('#output')) === 'ok hello', 'translated again');
        assert.equal(await ui.isHidden('#banner'), true);
      });
    });
  }

  test('the strip shows untrusted text as text, never as markup', async () => {
    const evil = '<img src=x onerror="document.title=1"><b>bold</b>';
    await withPage({ handlers: { translate_cmd: () => { throw evil; } } }, async (ui) => {
      await translateNow(ui, 'x');
      await ui.until(async () => (await ui.text('#banner')) === evil, 'strip text');
      assert.equal(await ui.page.locator('#banner img, #banner b').count(), 0);
    });
  });
});

describe('reverse direction', () => {
  test('moves the translation up and translates back into the detected language', async () => {
    await withPage({}, async (ui) => {
      ui.bridge.on('translate_cmd', ({ text, target }) => ({
        text: target === 'ko' ? ` 안녕 (${text}) \n` : `back: ${text}`,
        detected_src: target === 'ko' ? 'EN' : 'ko',
        engine: 'local',
      }));
      assert.equal(await ui.page.isEnabled('#swap-btn'), false);
      await translateNow(ui, 'hello');
      await ui.until(() => ui.page.isEnabled('#swap-btn'), 'reverse enabled');
      await ui.page.click('#swap-btn');
      assert.equal(await ui.value('#input'), '안녕 (hello)');
      assert.equal(await ui.value('#target'), 'en');
      assert.equal(await ui.page.evaluate(() => document.activeElement.id), 'input');
      await ui.until(() => ui.calls('translate_cmd').length === 2, 'translated back');
      assert.deepEqual(ui.calls('translate_cmd')[1], { text: '안녕 (hello)', target: 'en', model: null });
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'target stored');
      assert.equal(ui.calls('set_settings_cmd')[0].settings.target_lang, 'en');
      await ui.until(async () => (await ui.value('#output')) === 'back: 안녕 (hello)', 'back translation');
    });
  });

  test('stays disabled when there is nothing sensible to reverse', async () => {
    const cases = [
      { why: 'source auto', reply: { text: 'x', detected_src: 'auto', engine: 'local' }, guarded: true },
      { why: 'source equals target', reply: { text: 'x', detected_src: 'ko', engine: 'local' }, guarded: false },
      { why: 'source not offered', reply: { text: 'x', detected_src: 'xx', engine: 'local' }, guarded: true },
      { why: 'no source', reply: { text: 'x', detected_src: null, engine: 'local' }, guarded: true },
      { why: 'blank output', reply: { text: '  \n ', detected_src: 'en', engine: 'local' }, guarded: true },
    ];
    await withPage({}, async (ui) => {
      for (const [i, c] of cases.entries()) {
        ui.bridge.on('translate_cmd', () => c.reply);
        await translateNow(ui, `case ${i}`);
        await ui.until(() => ui.calls('translate_cmd').length === i + 1, c.why);
        await ui.settle();
        assert.equal(await ui.page.isEnabled('#swap-btn'), false, c.why);
        if (c.guarded) {
          await ui.page.evaluate(async () => (await import('/text.js')).reverseDirection());
          assert.equal(await ui.value('#input'), `case ${i}`, `${c.why}: reversing anyway changes nothing`);
        }
      }
    });
  });
});

test('picking an engine stores it, then refilters the targets; a target the engine keeps is not translated again', async () => {
  const handlers = {
    engine_status_cmd: { available: true, ane: true },
    engine_languages_cmd: ({ ane }) => (ane ? ['en', 'ko', 'fr'] : ['en', 'ko', 'fr', 'de']),
  };
  await withPage({ handlers }, async (ui) => {
    await ui.until(() => ui.calls('engine_languages_cmd').length === 1, 'start filter');
    await translateNow(ui, 'hello');
    await ui.until(async () => (await ui.value('#output')) === 'T(hello)', 'translated');
    const engineSet = ui.bridge.hold('set_engine_cmd');
    for (const [engine, ane] of [['nimbo', false], ['ane', true]]) {
      await ui.page.selectOption('#engine-sel', engine);
      const stored = await engineSet.next();
      assert.deepEqual(stored.args, { ane }, engine);
      assert.equal(ui.calls('engine_languages_cmd').length, ane ? 2 : 1, `${engine}: filtered only once stored`);
      stored.reply(null);
      await ui.until(() => ui.calls('engine_languages_cmd').at(-1).ane === ane
        && ui.calls('engine_languages_cmd').length === (ane ? 3 : 2), `${engine}: filter asked`);
      await ui.settle();
      assert.equal(await ui.value('#target'), 'ko', engine);
      assert.equal(ui.calls('translate_cmd').length, 1, `${engine}: not translated again`);
      assert.equal(await ui.value('#output'), 'T(hello)', engine);
    }
  });
});

test('the target select stores the new target and translates again', async () => {
  await withPage({}, async (ui) => {
    await ui.page.fill('#input', 'hello');
    await ui.page.selectOption('#target', 'de');
    await ui.until(() => ui.calls('translate_cmd').length === 1, 'translation');
    assert.equal(ui.calls('translate_cmd')[0].target, 'de');
    await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'stored');
    assert.equal(ui.calls('set_settings_cmd')[0].settings.target_lang, 'de');
  });
});

test('page helpers for language labels', async () => {
  await withPage({}, async (ui) => {
    const got = await ui.page.evaluate(async () => {
      const { langLabel, targetHasOption } = await import('/header.js');
      return {
        none: langLabel(''),
        offered: langLabel('de'),
        unknown: langLabel('xx'),
        has: targetHasOption('zh-tw'),
        hasNot: targetHasOption('xx'),
      };
    });
    assert.deepEqual(got, { none: '—', offered: '🇩🇪 German', unknown: 'XX', has: true, hasNot: false });
  });
});
