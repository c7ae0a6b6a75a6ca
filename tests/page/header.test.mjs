// The header: the settings store, the engine and target pickers, and the server status and model
// list that refresh every 5 seconds.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const optionValues = (ui, selector) => ui.page.locator(`${selector} option`)
  .evaluateAll((options) => options.map((o) => o.value));

describe('settings store', () => {
  test('the saved target is restored when the list offers it', async () => {
    for (const [saved, shown] of [['fr', 'fr'], ['zh-tw', 'zh-tw'], ['xx', 'ko'], [null, 'ko']]) {
      const handlers = { get_settings_cmd: { target_lang: saved, model: null } };
      await withPage({ handlers }, async (ui) => {
        await ui.until(async () => (await ui.value('#target')) === shown, `target ${saved} shows ${shown}`);
      });
    }
  });

  test('a change writes the whole record back, unknown fields included', async () => {
    await withPage({}, async (ui) => {
      await ui.page.selectOption('#target', 'ja');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'settings written');
      assert.deepEqual(ui.calls('set_settings_cmd')[0], {
        settings: { target_lang: 'ja', model: null, theme: 'light', extra_key: 'kept' },
      });
    });
  });

  test('a failed write is shown and the page keeps the change', async () => {
    await withPage({ handlers: { set_settings_cmd: () => { throw 'settings: disk full'; } } }, async (ui) => {
      await ui.page.selectOption('#target', 'ja');
      await ui.until(async () => (await ui.text('#banner')) === 'Settings save error: settings: disk full',
        'error strip');
      await ui.page.selectOption('#target', 'de');
      await ui.until(() => ui.calls('set_settings_cmd').length === 2, 'second write');
      assert.equal(ui.calls('set_settings_cmd')[1].settings.target_lang, 'de');
    });
  });

  test('before the settings are read, a change applies to the page but is not stored', async () => {
    await withPage({ handlers: { get_settings_cmd: () => { throw 'settings unreadable'; } } }, async (ui) => {
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.selectOption('#target', 'ja');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translated');
      assert.equal(ui.calls('translate_cmd')[0].target, 'ja');
      await ui.settle();
      assert.equal(ui.calls('set_settings_cmd').length, 0);
    });
  });
});

describe('engine', () => {
  test('the engine status decides the select and the model picker', async () => {
    const cases = [
      { status: { available: true, ane: true }, engine: 'ane', aneDisabled: false, modelDisabled: true },
      { status: { available: true, ane: false }, engine: 'nimbo', aneDisabled: false, modelDisabled: false },
      { status: { available: false, ane: true }, engine: 'nimbo', aneDisabled: true, modelDisabled: false },
      { status: 'Command engine_status_cmd not found', engine: 'nimbo', aneDisabled: false, modelDisabled: false },
    ];
    for (const c of cases) {
      const handlers = {
        engine_status_cmd: () => { if (typeof c.status === 'string') throw c.status; return c.status; },
      };
      await withPage({ handlers }, async (ui) => {
        const what = JSON.stringify(c.status);
        await ui.until(() => ui.calls('engine_languages_cmd').length === 1, `filter asked (${what})`);
        assert.deepEqual(ui.calls('engine_languages_cmd')[0], { ane: c.engine === 'ane' }, what);
        assert.equal(await ui.value('#engine-sel'), c.engine, what);
        assert.equal(await ui.page.locator('#engine-sel option[value=ane]').evaluate((o) => o.disabled),
          c.aneDisabled, what);
        assert.equal(await ui.page.isDisabled('#model'), c.modelDisabled, what);
      });
    }
  });

  test('an empty language list keeps all 56 targets', async () => {
    await withPage({ handlers: { engine_languages_cmd: [] } }, async (ui) => {
      await ui.until(() => ui.calls('engine_languages_cmd').length === 1, 'filter asked');
      await ui.settle();
      const values = await optionValues(ui, '#target');
      assert.equal(values.length, 56);
      assert.equal(new Set(values).size, 56);
      assert.equal(await ui.value('#target'), 'ko');
    });
  });

  test('switching to the on-device engine narrows the targets and moves off a lost target', async () => {
    const handlers = {
      engine_status_cmd: { available: true, ane: false },
      engine_languages_cmd: ({ ane }) => (ane ? ['de', 'fr', 'en', 'yue'] : []),
    };
    await withPage({ handlers }, async (ui) => {
      await ui.until(() => ui.calls('engine_languages_cmd').length === 1, 'start filter');
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.selectOption('#engine-sel', 'ane');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translated for the new target');
      await ui.settle();
      assert.equal(ui.calls('translate_cmd').length, 1, 'once, by the target\'s own change');
      assert.deepEqual(ui.calls('set_engine_cmd'), [{ ane: true }]);
      assert.equal(await ui.page.isDisabled('#model'), true);
      const groups = await ui.page.locator('#target optgroup').evaluateAll((gs) => gs.map((g) => ({
        label: g.label, options: Array.from(g.children, (o) => `${o.value} ${o.text}`),
      })));
      assert.deepEqual(groups, [
        { label: 'Favorites', options: ['en 🇬🇧 English', 'fr 🇫🇷 French'] },
        { label: 'All languages', options: ['de 🇩🇪 German', 'yue 🇭🇰 Cantonese'] },
      ]);
      assert.equal(await ui.value('#target'), 'en');
      assert.equal(ui.calls('translate_cmd')[0].target, 'en');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'target stored');
      assert.equal(ui.calls('set_settings_cmd')[0].settings.target_lang, 'en');

      await ui.page.selectOption('#target', 'fr');
      await ui.page.selectOption('#engine-sel', 'nimbo');
      await ui.until(() => ui.calls('engine_languages_cmd').length === 3, 'filter for nimbo');
      await ui.settle();
      assert.equal(ui.calls('translate_cmd').length, 2, 'a kept target is not translated again');
      assert.equal(await ui.page.isDisabled('#model'), false);
      assert.equal((await optionValues(ui, '#target')).length, 4, 'an empty list changes nothing');
      assert.equal(await ui.value('#target'), 'fr');
    });
  });

  test('the job tabs\' target lists follow the engine with plain names', async () => {
    const handlers = { engine_status_cmd: { available: true, ane: false } };
    await withPage({ handlers }, async (ui) => {
      await ui.until(() => ui.calls('engine_languages_cmd').length === 1, 'start filter');
      await ui.page.evaluate(() => {
        const watch = (id, selected) => {
          const select = document.getElementById(id);
          select.value = selected;
          select.addEventListener('change', () => { select.dataset.changed = select.value; });
        };
        watch('doc-target', 'fr');
        watch('pic-target', 'ru');
      });
      ui.bridge.on('engine_languages_cmd', ['ko', 'fr', 'bo', 'zh-tw']);
      await ui.page.selectOption('#engine-sel', 'ane');
      await ui.until(async () => (await optionValues(ui, '#doc-target')).length === 4, 'doc list rebuilt');
      const texts = await ui.page.locator('#doc-target option').evaluateAll((os) => os.map((o) => o.text));
      assert.deepEqual(texts, ['Korean', 'French', 'Chinese (Traditional)', 'Tibetan']);
      const state = await ui.page.evaluate(() => ['doc-target', 'pic-target'].map((id) => {
        const s = document.getElementById(id);
        return { value: s.value, changed: s.dataset.changed || null };
      }));
      assert.deepEqual(state, [
        { value: 'fr', changed: null },
        { value: 'ko', changed: 'ko' },
      ]);
    });
  });

  test('a late language list for an engine no longer chosen is ignored', async () => {
    const handlers = { engine_status_cmd: { available: true, ane: false } };
    await withPage({ handlers }, async (ui) => {
      await ui.until(() => ui.calls('engine_languages_cmd').length === 1, 'start filter');
      const held = ui.bridge.hold('engine_languages_cmd');
      await ui.page.selectOption('#engine-sel', 'ane');
      const forAne = await held.next();
      await ui.page.selectOption('#engine-sel', 'nimbo');
      const forNimbo = await held.next();
      forNimbo.reply(['en', 'ko', 'ja']);
      await ui.until(async () => (await optionValues(ui, '#target')).length === 3, 'nimbo list applied');
      forAne.reply(['de']);
      await ui.settle();
      assert.deepEqual(await optionValues(ui, '#target'), ['en', 'ko', 'ja']);
    });
  });
});

describe('server status and models', () => {
  test('an offline server at start is shown, and both are right within 5 s of it coming up', async () => {
    await withPage({}, async (ui) => {
      await ui.until(() => ui.calls('server_status_cmd').length === 1, 'first status');
      await ui.settle();
      assert.equal(await ui.text('#server-status'), '● Nimbo offline');
      assert.equal(await ui.page.getAttribute('#server-status', 'class'), 'status-offline');
      assert.deepEqual(await optionValues(ui, '#model'), [], 'the model select keeps what it holds');

      ui.bridge.on('server_status_cmd', true);
      ui.bridge.on('list_models_cmd', ['qwen3-8b', 'hy-mt1.5-7b', 'Hy-MT-embed', 'hymt-lite', 'bge-hymt']);
      await ui.tick(5000);
      await ui.until(async () => (await ui.text('#server-status')) === '● Nimbo online', 'online');
      assert.equal(await ui.page.getAttribute('#server-status', 'class'), 'status-online');
      await ui.until(async () => (await optionValues(ui, '#model')).length === 2, 'models listed');
      assert.deepEqual(await optionValues(ui, '#model'), ['hy-mt1.5-7b', 'hymt-lite']);
      assert.equal(await ui.value('#model'), 'hy-mt1.5-7b', 'the default model');
      assert.equal(await ui.page.getAttribute('#model option', 'title'),
        'Translation model served by Nimbo on the GPU');

      ui.bridge.on('server_status_cmd', () => { throw 'probe failed'; });
      ui.bridge.on('list_models_cmd', () => { throw 'list models: connection refused'; });
      const asked = ui.calls('list_models_cmd').length;
      await ui.tick(5000);
      await ui.until(async () => (await ui.text('#server-status')) === '● Nimbo offline', 'offline again');
      await ui.until(() => ui.calls('list_models_cmd').length > asked, 'asked again');
      await ui.settle();
      assert.deepEqual(await optionValues(ui, '#model'), ['hy-mt1.5-7b', 'hymt-lite']);
    });
  });

  test('a list without translation models gives the one empty option', async () => {
    const handlers = { list_models_cmd: ['qwen3-8b', 'hy-mt-embedding', 'whisper-large'] };
    await withPage({ handlers }, async (ui) => {
      await ui.until(async () => (await optionValues(ui, '#model')).length === 1, 'model list');
      assert.equal(await ui.text('#model option'), '(no translation models)');
      assert.equal(await ui.value('#model'), '');
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hi'; });
      await ui.page.press('#input', 'Control+Enter');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translated');
      assert.equal(ui.calls('translate_cmd')[0].model, null);
    });
  });

  test('the selection prefers the saved model, then the previous choice, then the default, then the first', async () => {
    const cases = [
      { saved: 'hymt-b', list: ['hymt-a', 'hymt-b'], def: 'hymt-a', want: 'hymt-b' },
      { saved: null, list: ['hymt-a', 'hymt-b'], def: 'hymt-b', want: 'hymt-b' },
      { saved: 'gone', list: ['hymt-a', 'hymt-b'], def: 'other', want: 'hymt-a' },
    ];
    for (const c of cases) {
      const handlers = {
        get_settings_cmd: { target_lang: 'ko', model: c.saved },
        list_models_cmd: c.list,
        default_model_cmd: c.def,
      };
      await withPage({ handlers }, async (ui) => {
        await ui.until(async () => (await optionValues(ui, '#model')).length === 2, 'models');
        assert.equal(await ui.value('#model'), c.want, JSON.stringify(c));
        // The previous selection outranks a default that changes later.
        ui.bridge.on('default_model_cmd', c.list.find((m) => m !== c.want));
        ui.bridge.on('list_models_cmd', [...c.list, 'hymt-c']);
        await ui.tick(5000);
        await ui.until(async () => (await optionValues(ui, '#model')).length === 3, 'refreshed');
        assert.equal(await ui.value('#model'), c.want, `${JSON.stringify(c)} after refresh`);
      });
    }
  });

  test('a model picked by the user is stored, used, and kept across refreshes', async () => {
    const handlers = { list_models_cmd: ['hymt-a', 'hymt-b'], default_model_cmd: 'hymt-a' };
    await withPage({ handlers }, async (ui) => {
      await ui.until(async () => (await ui.value('#model')) === 'hymt-a', 'default chosen');
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.selectOption('#model', 'hymt-b');
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translated again');
      assert.equal(ui.calls('translate_cmd')[0].model, 'hymt-b');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'stored');
      assert.equal(ui.calls('set_settings_cmd')[0].settings.model, 'hymt-b');
      ui.bridge.on('list_models_cmd', ['hymt-a', 'hymt-c', 'hymt-b']);
      await ui.tick(5000);
      await ui.until(async () => (await optionValues(ui, '#model')).length === 3, 'refreshed');
      assert.equal(await ui.value('#model'), 'hymt-b');
    });
  });
});
