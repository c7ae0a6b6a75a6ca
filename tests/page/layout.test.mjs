// The layout in every interface language: at the window's usual size (900 × 500) every label of
// every tab, of the header (with the off-device badge) and of the settings panel shows whole, and
// at its smallest size (700 × 450) nothing overlaps or leaves the window. The same checks run in
// the real window (tests/e2e).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const LAYOUT = readFileSync(new URL('../support/layout_problems.js', import.meta.url), 'utf8');
const LANGS = ['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko'];

// Each view of the page a user reaches by clicking, as a step on the page.
const VIEWS = [
  ['Text tab, Advanced voice', async (ui) => {
    await ui.page.click('.tab-btn[data-tab="tab-text"]');
    await ui.page.selectOption('#tts-engine', 'qwen');
  }],
  ['Text tab, System voice', (ui) => ui.page.selectOption('#tts-engine', 'apple')],
  ['settings panel', (ui) => ui.page.click('#settings-btn')],
  ['Document tab', async (ui) => {
    await ui.page.click('#settings-btn');
    await ui.page.click('.tab-btn[data-tab="tab-document"]');
  }],
  ['Picture tab', (ui) => ui.page.click('.tab-btn[data-tab="tab-picture"]')],
  ['Serve API tab', async (ui) => {
    await ui.page.click('.tab-btn[data-tab="tab-api"]');
    await ui.page.click('.ai-tile[data-ai="deepl"]');
  }],
  ['Voxen tab', async (ui) => {
    await ui.page.click('.tab-btn[data-tab="tab-voxen"]');
    await ui.page.$$eval('.vox-title[aria-expanded="false"]', (titles) => titles.forEach((t) => t.click()));
  }],
  ['About tab', (ui) => ui.page.click('.tab-btn[data-tab="tab-about"]')],
];

async function problemsInEveryLanguage(ui, cut) {
  const problems = [];
  for (const lang of LANGS) {
    await ui.page.evaluate((code) => OVI18N.set(code), lang);
    for (const [view, open] of VIEWS) {
      await open(ui);
      await ui.tick(0);
      const found = await ui.page.evaluate(`${LAYOUT}\nlayoutProblems({ cut: ${cut} })`);
      problems.push(...found.map((p) => `${lang}, ${view}: ${p}`));
    }
  }
  return problems;
}

// The header at its fullest: a model listed while the server answered, then the server gone
// (the longer status line) and a translation made by an online endpoint (the badge).
const FULL_HEADER = {
  list_models_cmd: ['hy-mt1.5-7b'],
  server_status_cmd: true,
  translate_cmd: () => ({ text: 'Hola', detected_src: 'en', engine: 'Dovrel VPN' }),
};

async function fillHeader(ui) {
  await ui.tick(5000);
  ui.bridge.on('server_status_cmd', false);
  ui.bridge.on('list_models_cmd', () => { throw 'list models: connection refused'; });
  await ui.page.locator('#input').evaluate((box) => { box.value = 'Hello'; });
  await ui.page.press('#input', 'Control+Enter');
  await ui.tick(5000);
  await ui.until(async () => (await ui.text('#engine-badge')) === '☁ Dovrel VPN', 'the badge');
  assert.equal(await ui.text('#server-status'), '● Nimbo offline');
  assert.equal(await ui.value('#model'), 'hy-mt1.5-7b');
}

describe('layout', () => {
  test('at 900 × 500 no label is cut off, the online badge and the status line included, in any of the eight languages', async () => {
    await withPage({ handlers: FULL_HEADER }, async (ui) => {
      await fillHeader(ui);
      assert.deepEqual(await problemsInEveryLanguage(ui, true), []);
    });
  });

  test('at 700 × 450 nothing overlaps or leaves the window, in any of the eight languages', async () => {
    await withPage({ handlers: FULL_HEADER }, async (ui) => {
      await ui.page.setViewportSize({ width: 700, height: 450 });
      await fillHeader(ui);
      assert.deepEqual(await problemsInEveryLanguage(ui, false), []);
    });
  });

  test('the header\'s pickers keep their widths and places when the engine changes and the targets are refiltered', async () => {
    const handlers = {
      ...FULL_HEADER,
      engine_status_cmd: { available: true, ane: false },
      // Nimbo's long list, then the on-device engine's short one.
      engine_languages_cmd: ({ ane }) => (ane ? ['ca', 'en', 'es', 'fr', 'pt']
        : ['zh', 'en', 'fr', 'pt', 'es', 'ja', 'ko', 'de', 'zh-tw', 'my', 'km', 'yue']),
    };
    await withPage({ handlers }, async (ui) => {
      await fillHeader(ui);
      const header = () => ui.page.evaluate(() => {
        const box = (id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return [Math.round(r.left), Math.round(r.width)];
        };
        const left = document.getElementById('header-left').getBoundingClientRect();
        const right = document.getElementById('header-right').getBoundingClientRect();
        return {
          pickers: Object.fromEntries(['engine-sel', 'server-status', 'model', 'target', 'theme-btn', 'settings-btn']
            .map((id) => [id, box(id)])),
          leftClear: left.right <= right.left,
        };
      });
      const pick = async (engine) => {
        const asked = ui.calls('engine_languages_cmd').length;
        await ui.page.selectOption('#engine-sel', engine);
        await ui.until(() => ui.calls('engine_languages_cmd').length === asked + 1, `filter for ${engine}`);
        await ui.settle();
      };
      for (const [width, height] of [[900, 500], [700, 450]]) {
        for (const lang of ['en', 'de']) {
          const what = `${lang} at ${width} × ${height}`;
          await ui.page.setViewportSize({ width, height });
          await ui.page.evaluate((code) => OVI18N.set(code), lang);
          await pick('nimbo');
          const before = await header();
          assert.deepEqual([before.pickers['engine-sel'][1], before.pickers.target[1]], [190, 192], what);
          assert.equal(before.leftClear, true, `${what}: the left part stays clear of the pickers`);
          await pick('ane');
          assert.equal(await ui.page.locator('#target option').count(), 5, what);
          assert.deepEqual(await header(), before, `${what}: on-device`);
          await pick('nimbo');
          assert.deepEqual(await header(), before, `${what}: back to Nimbo`);
        }
      }
    });
  });

  test('package names in the settings panel stay whole; their descriptions wrap between words', async () => {
    const models = { models: [
      { name: 'tesseract-ocr-chi-tra', what: 'Text recognition: Traditional Chinese, for pictures and scanned pages of documents', installed: false },
      { name: 'apertium-eng-spa', what: 'On-device translation: English and Spanish, both ways, without any network', installed: true },
    ] };
    await withPage({ handlers: { check_models_cmd: models } }, async (ui) => {
      await ui.page.click('#settings-btn');
      await ui.until(() => ui.page.locator('#models-list .model-name').count(), 'model list');
      const rows = await ui.page.$$eval('#models-list .model-row', (els) => els.map((row) => {
        const name = row.querySelector('.model-name');
        const desc = row.querySelector('.model-desc');
        // The height of one line of the name's text ("normal" line height is about 1.2 em).
        const line = parseFloat(getComputedStyle(name).fontSize) * 1.25;
        return {
          name: name.textContent,
          oneLine: name.getBoundingClientRect().height < line * 1.5,
          whole: name.scrollWidth <= name.clientWidth,
          wrapped: desc.getBoundingClientRect().height > line * 1.5,
        };
      }));
      assert.deepEqual(rows, [
        { name: 'tesseract-ocr-chi-tra', oneLine: true, whole: true, wrapped: true },
        { name: 'apertium-eng-spa', oneLine: true, whole: true, wrapped: true },
      ]);
    });
  });

  test('resized from 900 × 500 to 700 × 450 and back, every footer control stays in reach and the footers take one row again', async () => {
    await withPage({}, async (ui) => {
      await ui.page.selectOption('#tts-engine', 'qwen');
      const footers = () => ui.page.evaluate(() => {
        const reach = [];
        for (const footer of document.querySelectorAll('.pane-footer')) {
          const f = footer.getBoundingClientRect();
          for (const el of footer.querySelectorAll('button, select')) {
            if (el.hidden) continue;
            const r = el.getBoundingClientRect();
            const inside = r.top >= f.top - 0.5 && r.bottom <= f.bottom + 0.5
              && r.bottom <= window.innerHeight + 0.5 && r.right <= window.innerWidth + 0.5;
            if (!inside) reach.push(el.id);
          }
        }
        return { heights: Array.from(document.querySelectorAll('.pane-footer'), (el) => el.getBoundingClientRect().height), reach };
      });
      const usual = await footers();
      assert.deepEqual(usual.reach, []);
      await ui.page.setViewportSize({ width: 700, height: 450 });
      const small = await footers();
      assert.deepEqual(small.reach, [], 'every control whole and inside the window');
      assert.equal(small.heights[0], small.heights[1]);
      assert.ok(small.heights[1] > usual.heights[1], 'the right footer takes a second line');
      await ui.page.setViewportSize({ width: 900, height: 500 });
      assert.deepEqual(await footers(), usual);
    });
  });

  test('the footers of the two panes share one height, also when one wraps', async () => {
    await withPage({}, async (ui) => {
      await ui.page.setViewportSize({ width: 700, height: 450 });
      await ui.page.evaluate(() => OVI18N.set('de'));
      await ui.page.selectOption('#tts-engine', 'qwen');
      await ui.tick(0);
      const [left, right] = await ui.page.$$eval('.pane-footer', (els) => els.map((el) => {
        const r = el.getBoundingClientRect();
        return { top: r.top, height: r.height };
      }));
      assert.deepEqual(left, right);
      assert.ok(right.height > 42, 'the right footer takes a second line rather than spilling over');
    });
  });
});
