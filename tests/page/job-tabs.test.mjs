// The Document, Picture and Browse tabs: choosing and translating files, the progress lines, the
// stored picture language and the quick links.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { pageDictionaries, usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const DOC = '/home/u/Report <img src=x>.docx';

async function chooseDocument(ui, path = DOC) {
  ui.bridge.on('pick_pdf_cmd', path);
  await ui.page.click('button[data-tab="tab-document"]');
  await ui.page.click('#doc-pick');
  await ui.until(async () => (await ui.text('#doc-file')) !== 'no file selected', 'file chosen');
}

function barState(ui, selector) {
  return ui.page.locator(selector).evaluate((bar) => ({
    hidden: bar.hidden, value: bar.hasAttribute('value') ? bar.value : null,
  }));
}

describe('document tab', () => {
  test('progress lines move the bar and the status line', async () => {
    await withPage({}, async (ui) => {
      await chooseDocument(ui);
      assert.equal(await ui.text('#doc-file'), 'Report <img src=x>.docx', 'the name is shown as text');
      const held = ui.bridge.hold('translate_document_cmd');
      await ui.page.click('#doc-translate');
      const job = await held.next();
      assert.deepEqual(job.args, { path: DOC, target: 'fr', useVl: true });
      assert.equal(await ui.text('#doc-status'), 'Reading the document…');
      assert.deepEqual(await barState(ui, '#doc-progress'), { hidden: false, value: null }, 'indeterminate');
      assert.equal(await ui.page.isEnabled('#doc-translate'), false);

      const cases = [
        ['VL context: 12 pages read', null, 'Read the document. Translating…'],
        ['page 3/12 (scanned): 21 blocks', 25, 'Translating page 3 of 12…'],
        ['page 7 / 9', 78, 'Translating page 7 of 9…'],
        ['page 2/4 with VL context', 50, 'Translating page 2 of 4…'],
        ['page 1/0', 50, 'Translating page 1 of 0…'],
        ['something else', 50, 'Translating page 1 of 0…'],
      ];
      for (const [line, value, status] of cases) {
        await ui.bridge.emit('doc-progress', line);
        assert.equal((await barState(ui, '#doc-progress')).value, value, line);
        assert.equal(await ui.text('#doc-status'), status, line);
      }

      job.reply('/home/u/Report.fr.docx');
      await ui.until(async () => (await ui.text('#doc-status')) === 'Saved: /home/u/Report.fr.docx', 'saved');
      assert.equal(await ui.page.locator('#doc-status').getAttribute('class'), 'job-status success');
      assert.equal((await barState(ui, '#doc-progress')).value, 100);
      assert.equal(await ui.page.isEnabled('#doc-translate'), true);
      await ui.tick(1500);
      assert.equal((await barState(ui, '#doc-progress')).hidden, true);
    });
  });

  test('a cancelled picker keeps the choice; an error shows markup literally', async () => {
    await withPage({}, async (ui) => {
      await chooseDocument(ui);
      ui.bridge.on('translate_document_cmd', () => { throw '<i>cannot read the PDF</i>'; });
      await ui.page.click('#doc-translate');
      await ui.until(async () => (await ui.text('#doc-status')).startsWith('Error: '), 'error shown');
      assert.equal(await ui.text('#doc-status'), 'Error: <i>cannot read the PDF</i>');
      assert.equal(await ui.page.locator('#doc-status i').count(), 0);

      ui.bridge.on('pick_pdf_cmd', null);
      await ui.page.click('#doc-pick');
      await ui.settle();
      assert.equal(await ui.text('#doc-file'), 'Report <img src=x>.docx');
      assert.equal(await ui.text('#doc-status'), 'Error: <i>cannot read the PDF</i>');
      assert.equal(await ui.page.isEnabled('#doc-translate'), true);

      ui.bridge.on('pick_pdf_cmd', () => { throw 'no portal'; });
      await ui.page.click('#doc-pick');
      await ui.until(async () => (await ui.text('#banner')) === 'PDF picker error: no portal', 'strip');
    });
  });

  test('the fixed words are translated and the file name is not; a missing pair is told without its codes', async () => {
    await withPage({ storage: { 'ov.uiLang': 'de' } }, async (ui) => {
      await ui.page.click('button[data-tab="tab-document"]');
      await ui.tick(0);
      assert.equal(await ui.text('#doc-file'), pageDictionaries().dicts.de['no file selected']);
      ui.bridge.on('pick_pdf_cmd', '/home/u/no file selected');
      await ui.page.click('#doc-pick');
      await ui.until(async () => (await ui.page.locator('#doc-file [data-no-i18n]').count()) === 1, 'file chosen');
      await ui.tick(0);
      assert.equal(await ui.text('#doc-file'), 'no file selected', 'a name that reads like the fixed words stays');

      const errors = [
        ['English -> French is not downloaded on this computer [en>fr]', 'Error: English -> French is not downloaded on this computer'],
        ['cannot read [en>fr] the PDF', 'Error: cannot read [en>fr] the PDF'],
      ];
      for (const [thrown, shown] of errors) {
        ui.bridge.on('translate_document_cmd', () => { throw thrown; });
        await ui.page.click('#doc-translate');
        await ui.until(async () => (await ui.text('#doc-status')) === shown, shown);
      }
    });
  });

  test('a second job within 1.5 s keeps its bar', async () => {
    await withPage({ handlers: { translate_document_cmd: '/o/a.fr.docx' } }, async (ui) => {
      await chooseDocument(ui, '/o/a.docx');
      await ui.page.click('#doc-translate');
      await ui.until(async () => (await ui.text('#doc-status')).startsWith('Saved'), 'first done');
      await ui.tick(1000);
      const held = ui.bridge.hold('translate_document_cmd');
      await ui.page.click('#doc-translate');
      await held.next();
      await ui.tick(1000);
      assert.equal((await barState(ui, '#doc-progress')).hidden, false, 'the first job\'s timer left it alone');
    });
  });
});

describe('picture tab', () => {
  test('an image job, its progress, and the capture', async () => {
    await withPage({ handlers: { pick_image_cmd: '/p/sign.png', screen_translate_cmd: null } }, async (ui) => {
      await ui.page.click('button[data-tab="tab-picture"]');
      const held = ui.bridge.hold('translate_image_cmd');
      await ui.page.click('#pic-pick');
      const job = await held.next();
      assert.deepEqual(job.args, { path: '/p/sign.png', target: 'en', useVl: true });
      assert.equal(await ui.text('#pic-status'), 'Reading sign.png…');
      assert.equal(await ui.page.isEnabled('#pic-pick'), false);
      await ui.bridge.emit('image-progress', 'VL context: 3 blocks read');
      assert.equal(await ui.text('#pic-status'), 'Read the image. Translating…');
      job.fail('no text found in the picture');
      await ui.until(async () => (await ui.text('#pic-status')) === 'Error: no text found in the picture', 'error');
      assert.equal(await ui.page.isEnabled('#pic-pick'), true);

      await ui.page.selectOption('#pic-target', 'de');
      await ui.page.click('#pic-capture');
      await ui.until(() => ui.calls('screen_translate_cmd').length === 1, 'capture');
      assert.deepEqual(ui.calls('screen_translate_cmd'), [{ target: 'de' }]);
    });
  });

  test('a document job and a picture job run side by side, each with its own bar and status', async () => {
    await withPage({ handlers: { pick_image_cmd: '/p/menu.jpg' } }, async (ui) => {
      await chooseDocument(ui, '/d/a.docx');
      const docJob = ui.bridge.hold('translate_document_cmd');
      await ui.page.click('#doc-translate');
      const doc = await docJob.next();
      await ui.page.click('button[data-tab="tab-picture"]');
      const picJob = ui.bridge.hold('translate_image_cmd');
      await ui.page.click('#pic-pick');
      const pic = await picJob.next();

      await ui.bridge.emit('doc-progress', 'page 1/4');
      await ui.bridge.emit('image-progress', 'page 9/9 VL context');
      assert.equal(await ui.text('#doc-status'), 'Translating page 1 of 4…');
      assert.equal(await ui.text('#pic-status'), 'Read the image. Translating…');
      assert.deepEqual(await barState(ui, '#pic-progress'), { hidden: false, value: null }, 'a picture bar has no value');

      pic.reply('/p/menu.fr.jpg');
      await ui.until(async () => (await ui.text('#pic-status')) === 'Saved: /p/menu.fr.jpg', 'picture saved');
      assert.equal(await ui.page.locator('#pic-status').getAttribute('class'), 'job-status success');
      assert.deepEqual(await barState(ui, '#pic-progress'), { hidden: false, value: null }, 'no final value');
      await ui.tick(1500);
      assert.equal((await barState(ui, '#pic-progress')).hidden, true);
      assert.deepEqual(await barState(ui, '#doc-progress'), { hidden: false, value: 25 }, 'the document job runs on');
      assert.equal(await ui.page.isEnabled('#doc-translate'), false);
      doc.reply('/d/a.fr.docx');
      await ui.until(async () => (await ui.text('#doc-status')) === 'Saved: /d/a.fr.docx', 'document saved');
    });
  });

  test('failures of the pickers, the capture and the browser reach the strip with their prefix', async () => {
    const fail = (message) => () => { throw message; };
    const handlers = {
      pick_image_cmd: fail('no portal'),
      screen_translate_cmd: fail('no worker'),
      open_browse_cmd: fail('no browser'),
      open_web_cmd: fail('bad address'),
    };
    await withPage({ handlers }, async (ui) => {
      await ui.page.click('button[data-tab="tab-picture"]');
      await ui.page.locator('#browse-url').evaluate((f) => { f.value = 'https://a.example/'; });
      const cases = [
        ['#pic-pick', 'Image picker error: no portal'],
        ['#pic-capture', 'Screen translate error: no worker'],
        ['#browse-open', 'Browser error: no browser'],
        ['#browse-read', 'Browser error: bad address'],
      ];
      for (const [button, shown] of cases) {
        await ui.page.locator(button).evaluate((b) => b.click());
        await ui.until(async () => (await ui.text('#banner')) === shown, shown);
      }
      assert.equal(await ui.text('#pic-status'), '', 'a picker failure leaves the status line alone');
      assert.deepEqual(ui.calls('translate_image_cmd'), []);
    });
  });

  test('picture_lang is stored and restored, also one only the engine list offers', async () => {
    const engineList = ['en', 'fr', 'sv', 'de'];
    const handlers = {
      get_settings_cmd: () => ({ target_lang: 'ko', picture_lang: 'sv' }),
      engine_languages_cmd: engineList,
    };
    await withPage({ handlers }, async (ui) => {
      await ui.until(async () => (await ui.value('#pic-target')) === 'sv', 'restored once offered');
      const values = (sel) => ui.page.locator(`${sel} option`).evaluateAll((os) => os.map((o) => o.value));
      const inCatalogueOrder = ['en', 'fr', 'de', 'sv'];
      assert.deepEqual(await values('#pic-target'), inCatalogueOrder, 'filtered');
      assert.deepEqual(await values('#doc-target'), inCatalogueOrder, 'filtered');
      assert.equal(await ui.value('#doc-target'), 'fr', 'document target back at French');
      assert.ok(ui.calls('set_settings_cmd').every((c) => c.settings.picture_lang === 'sv'),
        'the restore stores no other picture language');

      await ui.page.click('button[data-tab="tab-picture"]');
      await ui.page.selectOption('#pic-target', 'de');
      await ui.until(() => ui.calls('set_settings_cmd').some((c) => c.settings.picture_lang === 'de'), 'stored');
    });
  });

  test('a filter without the picture language stores the first one it offers', async () => {
    const handlers = { get_settings_cmd: () => ({ picture_lang: 'ru' }), engine_languages_cmd: ['es', 'ko'] };
    await withPage({ handlers }, async (ui) => {
      await ui.until(() => ui.calls('set_settings_cmd').length > 0, 'stored');
      assert.equal(await ui.value('#pic-target'), 'es');
      assert.equal(ui.calls('set_settings_cmd').at(-1).settings.picture_lang, 'es');
    });
  });
});

describe('browse tab', () => {
  test('quick links open the translating browser once; read needs an address', async () => {
    await withPage({ handlers: { open_browse_cmd: null, open_url_cmd: null, open_web_cmd: null } }, async (ui) => {
      assert.equal(await ui.isHidden('#tab-browse'), true);
      assert.equal(await ui.isHidden('button[data-tab="tab-browse"]'), true);
      await ui.page.locator('.browse-link').first().evaluate((b) => b.click());
      await ui.settle();
      const url = await ui.page.locator('.browse-link').first().getAttribute('data-url');
      assert.deepEqual(ui.calls('open_browse_cmd'), [{ url }]);
      assert.deepEqual(ui.calls('open_url_cmd'), []);

      await ui.page.locator('#browse-read').evaluate((b) => b.click());
      await ui.settle();
      assert.equal(await ui.text('#banner'), 'Enter a URL first.');
      assert.deepEqual(ui.calls('open_web_cmd'), []);

      await ui.page.locator('#browse-url').evaluate((f) => { f.value = '  https://a.example/x  '; });
      await ui.page.locator('#browse-lang').evaluate((s) => { s.value = 'ja'; });
      await ui.page.locator('#browse-read').evaluate((b) => b.click());
      await ui.page.locator('#browse-open').evaluate((b) => b.click());
      await ui.settle();
      assert.equal(await ui.text('#banner'), 'Translating the page…');
      assert.deepEqual(ui.calls('open_web_cmd'), [{ url: 'https://a.example/x', target: 'ja' }]);
      assert.deepEqual(ui.calls('open_browse_cmd').at(-1), { url: 'https://a.example/x' });
    });
  });
});
