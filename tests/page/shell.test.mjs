// The page frame: layout, start-up, tabs, the settings panel, the error strip and toast, copying,
// links, and the shared helpers.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { pageServerUrl, usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const visibleSections = (ui) => ui.page.locator('section.tab')
  .evaluateAll((sections) => sections.filter((s) => !s.hidden).map((s) => s.id));
const bannerState = (ui) => ui.page.locator('#banner').evaluate((b) => ({
  hidden: b.hidden, text: b.textContent, toast: b.classList.contains('toast-success'),
}));

describe('layout and start-up', () => {
  test('the document holds the header, tab bar and sections in their places', async () => {
    await withPage({}, async (ui) => {
      const layout = await ui.page.evaluate(() => ({
        body: Array.from(document.body.children, (e) => e.id || e.tagName.toLowerCase())
          .filter((name) => name !== 'script'),
        left: Array.from(document.getElementById('header-left').children, (e) => e.id),
        right: Array.from(document.getElementById('header-right').children, (e) => e.id),
        tabs: Array.from(document.querySelectorAll('#tab-bar > button'),
          (b) => b.dataset.tab || b.id),
        hiddenTabs: Array.from(document.querySelectorAll('.tab-btn[hidden]'), (b) => b.dataset.tab),
        targets: document.getElementById('target').options.length,
        groups: Array.from(document.querySelectorAll('#target optgroup'), (g) => g.label),
        logo: document.getElementById('app-logo').naturalWidth > 0,
        panelHidden: document.getElementById('settings-panel').hidden,
        panelWidth: (() => {
          const panel = document.getElementById('settings-panel');
          panel.hidden = false;
          const width = panel.getBoundingClientRect().width;
          panel.hidden = true;
          return width;
        })(),
      }));
      assert.deepEqual(layout, {
        body: ['header', 'settings-panel', 'tab-bar', 'update-bar', 'tab-text', 'tab-document',
          'tab-picture', 'tab-browse', 'tab-api', 'tab-voxen', 'tab-about', 'lp-first', 'banner'],
        left: ['app-logo', 'app-title', 'detected', 'engine-badge'],
        right: ['engine-sel', 'server-status', 'model', 'target', 'theme-btn', 'settings-btn'],
        tabs: ['tab-text', 'tab-document', 'tab-picture', 'tab-browse', 'tab-api', 'tab-voxen',
          'swap-btn', 'tab-about'],
        hiddenTabs: ['tab-browse'],
        targets: 56,
        groups: ['Favorites', 'All languages'],
        logo: true,
        panelHidden: true,
        panelWidth: 380,
      });
      assert.deepEqual(await visibleSections(ui), ['tab-text']);
      assert.equal(await ui.value('#target'), 'ko');
      assert.equal(await ui.text('#detected'), '…');
      assert.equal(await ui.isHidden('#banner'), true);
      assert.equal(await ui.isHidden('#update-bar'), true);
      assert.equal(await ui.isHidden('#lp-first'), true);
    });
  });

  test('a path the page does not have is not found', async () => {
    for (const path of ['/missing.js', '/src/main.js', '/index.html/x']) {
      const response = await fetch(pageServerUrl() + path);
      assert.equal(response.status, 404, path);
    }
  });

  test('start-up waits for the page API, then reads settings and the server', async () => {
    await withPage({ clock: false, delayApiMs: 1000 }, async (ui) => {
      await ui.until(() => ui.calls('list_models_cmd').length > 0, 'server asked', 5000);
      const order = ui.bridge.calls.map((c) => c.name);
      assert.ok(order.indexOf('get_settings_cmd') < order.indexOf('server_status_cmd'), order.join());
      assert.equal(ui.calls('engine_status_cmd').length, 0, 'asked before the API was there: no effect');
    });
  });

  test('with no native commands at all, the page still works and shows what failed', async () => {
    await withPage({ bare: true }, async (ui) => {
      await ui.until(() => ui.calls('list_models_cmd').length > 0, 'start-up ran');
      assert.equal(await ui.text('#server-status'), '● Nimbo offline');
      await ui.page.locator('#input').evaluate((box) => { box.value = 'hello'; });
      await ui.page.press('#input', 'Control+Enter');
      await ui.until(async () => (await ui.text('#banner')) === 'Command translate_cmd not found', 'strip');
      await ui.page.selectOption('#engine-sel', 'ane');
      await ui.until(() => ui.calls('engine_languages_cmd').length === 2, 'engine switched');
      await ui.tick(5000);
    });
  });
});

describe('tabs and panel', () => {
  test('a tab shows its section alone and hides the strip; the reverse button lives on Text only', async () => {
    await withPage({}, async (ui) => {
      await ui.page.evaluate(async () => (await import('/shell.js')).showBanner('old error'));
      await ui.page.click('.tab-btn[data-tab=tab-document]');
      assert.deepEqual(await visibleSections(ui), ['tab-document']);
      assert.deepEqual(await ui.page.locator('.tab-btn.active').evaluateAll((bs) => bs.map((b) => b.dataset.tab)),
        ['tab-document']);
      assert.equal(await ui.isHidden('#banner'), true);
      const swapVisibility = () => ui.page.locator('#swap-btn').evaluate((b) => getComputedStyle(b).visibility);
      assert.equal(await swapVisibility(), 'hidden');
      await ui.page.click('.tab-btn[data-tab=tab-about]');
      assert.deepEqual(await visibleSections(ui), ['tab-about']);
      await ui.page.click('.tab-btn[data-tab=tab-text]');
      assert.deepEqual(await visibleSections(ui), ['tab-text']);
      assert.equal(await swapVisibility(), 'visible');
    });
  });

  test('the settings panel opens from its button or Ctrl+comma and closes on a click outside', async () => {
    await withPage({}, async (ui) => {
      const open = async () => !(await ui.isHidden('#settings-panel'));
      await ui.page.click('#settings-btn');
      assert.equal(await open(), true);
      await ui.page.click('#set-smart h3');
      assert.equal(await open(), true, 'a click inside keeps it open');
      await ui.page.click('#input');
      assert.equal(await open(), false, 'a click outside closes it');
      await ui.page.keyboard.press('Control+Comma');
      assert.equal(await open(), true);
      await ui.page.keyboard.press('Control+Comma');
      assert.equal(await open(), false);
      await ui.page.click('#settings-btn');
      await ui.page.click('#settings-btn');
      assert.equal(await open(), false, 'the button toggles');
    });
  });
});

describe('strip and toast', () => {
  test('the error strip hides 12 s after it was last shown', async () => {
    await withPage({}, async (ui) => {
      await ui.page.evaluate(async () => (await import('/shell.js')).showBanner('first'));
      await ui.tick(6000);
      await ui.page.evaluate(async () => (await import('/shell.js')).showBanner('second'));
      await ui.tick(11000);
      assert.deepEqual(await bannerState(ui), { hidden: false, text: 'second', toast: false });
      await ui.tick(1000);
      assert.equal((await bannerState(ui)).hidden, true);
    });
  });

  test('the toast is green and hides after 1.2 s; an error shown meanwhile stays', async () => {
    await withPage({}, async (ui) => {
      await ui.page.evaluate(async () => (await import('/shell.js')).flashToast('✓ saved'));
      assert.deepEqual(await bannerState(ui), { hidden: false, text: '✓ saved', toast: true });
      await ui.tick(1199);
      assert.equal((await bannerState(ui)).hidden, false);
      await ui.tick(1);
      assert.deepEqual(await bannerState(ui), { hidden: true, text: '✓ saved', toast: false });

      await ui.page.evaluate(async () => (await import('/shell.js')).flashToast('✓ again'));
      await ui.tick(600);
      await ui.page.evaluate(async () => (await import('/shell.js')).showBanner('failed'));
      await ui.tick(1000);
      assert.deepEqual(await bannerState(ui), { hidden: false, text: 'failed', toast: false });
    });
  });
});

describe('copying', () => {
  test('a double click copies the trimmed box through the bridge clipboard', async () => {
    await withPage({}, async (ui) => {
      const cases = [
        { box: '#input', content: '  hello there \n', copied: 'hello there', toast: '✓ Source copied to clipboard' },
        { box: '#output', content: 'bonjour', copied: 'bonjour', toast: '✓ Translation copied to clipboard' },
        { box: '#input', content: '   ', copied: null, toast: null },
      ];
      for (const c of cases) {
        await ui.tick(2000);
        const before = ui.calls('clipboard.writeText').length;
        await ui.page.locator(c.box).evaluate((box, v) => { box.value = v; }, c.content);
        await ui.page.dblclick(c.box);
        await ui.settle();
        const copies = ui.calls('clipboard.writeText').slice(before);
        assert.deepEqual(copies, c.copied === null ? [] : [{ text: c.copied }], c.box);
        const strip = await bannerState(ui);
        if (c.toast) {
          assert.deepEqual(strip, { hidden: false, text: c.toast, toast: true });
        } else {
          assert.equal(strip.hidden, true, 'blank box: no toast');
        }
      }
    });
  });

  test('when the bridge clipboard fails, the browser copies instead', async () => {
    await withPage({ handlers: { 'clipboard.writeText': () => { throw 'no clipboard'; } } }, async (ui) => {
      await ui.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      await ui.page.locator('#input').evaluate((box) => { box.value = 'fallback text'; });
      await ui.page.dblclick('#input');
      await ui.until(async () => (await bannerState(ui)).toast, 'toast');
      assert.equal(await ui.page.evaluate(() => navigator.clipboard.readText()), 'fallback text');
      assert.equal(await ui.page.locator('.copy-buffer').count(), 0);
    });
  });
});

describe('links', () => {
  test('an element with data-url opens through open_url_cmd, never in the window', async () => {
    await withPage({}, async (ui) => {
      await ui.page.evaluate(() => {
        const button = document.createElement('button');
        button.dataset.url = 'https://example.org/docs';
        const label = document.createElement('span');
        label.id = 'inner';
        label.textContent = 'docs';
        button.appendChild(label);
        const link = document.createElement('a');
        link.id = 'anchor';
        link.href = 'https://example.org/away';
        link.dataset.url = 'https://example.org/away';
        link.textContent = 'away';
        document.getElementById('tab-text').prepend(button, link);
      });
      await ui.page.click('#inner');
      await ui.page.click('#anchor');
      await ui.until(() => ui.calls('open_url_cmd').length === 2, 'both opened');
      assert.deepEqual(ui.calls('open_url_cmd'), [
        { url: 'https://example.org/docs' }, { url: 'https://example.org/away' },
      ]);
      assert.match(ui.page.url(), /\/index\.html$/);
    });
  });

  test('a refused link is shown with its reason', async () => {
    const handlers = { open_url_cmd: () => { throw 'only http and https links can be opened'; } };
    await withPage({ handlers }, async (ui) => {
      await ui.page.evaluate(() => {
        const span = document.createElement('span');
        span.id = 'bad';
        span.dataset.url = 'file:///etc/passwd';
        span.textContent = 'bad';
        document.getElementById('tab-text').prepend(span);
      });
      await ui.page.click('#bad');
      await ui.until(async () => (await bannerState(ui)).text
        === 'Could not open link: only http and https links can be opened', 'strip');
    });
  });
});

test('shared helpers', async () => {
  await withPage({}, async (ui) => {
    const got = await ui.page.evaluate(async () => {
      const { basename } = await import('/shell.js');
      const { CATALOGUE, detectedLabel } = await import('/header.js');
      return {
        detected: ['sv', 'en', 'ZH', 'auto', '', null].map((c) => detectedLabel(c)),
        basename: ['/Users/me/doc.pdf', 'C:\\docs\\a b.txt', 'folder/', 'plain', '', null].map((p) => basename(p)),
        catalogue: [CATALOGUE.length, CATALOGUE[0], CATALOGUE.find((c) => c.value === 'ca'),
          CATALOGUE.find((c) => c.value === 'bo')],
      };
    });
    assert.deepEqual(got, {
      detected: ['SV', '🇬🇧 EN', '🇨🇳 ZH', '🏳️ AUTO', '…', '…'],
      basename: ['doc.pdf', 'a b.txt', 'folder/', 'plain', '', ''],
      catalogue: [56, { value: 'en', text: 'English' }, { value: 'ca', text: 'Catalan' },
        { value: 'bo', text: 'Tibetan' }],
    });
  });
});

test('the policy shows data: images and refuses scripts and styles from another origin', async () => {
  await withPage({ clock: false }, async (ui) => {
    // The same server under another host name is another origin.
    const elsewhere = pageServerUrl().replace('127.0.0.1', 'localhost');
    const got = await ui.page.evaluate(async (other) => {
      const loaded = (el) => new Promise((resolve) => {
        el.addEventListener('load', () => resolve(true));
        el.addEventListener('error', () => resolve(false));
      });
      const img = document.createElement('img');
      img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGA'
        + 'hKmMIQAAAABJRU5ErkJggg==';
      const script = document.createElement('script');
      script.src = `${other}/update.js`;
      const sheet = document.createElement('link');
      sheet.rel = 'stylesheet';
      sheet.href = `${other}/style.css`;
      const outcomes = [loaded(img), loaded(script), loaded(sheet)];
      document.body.append(img, script, sheet);
      const [image, foreignScript, foreignStyle] = await Promise.all(outcomes);
      return { image, width: img.naturalWidth, foreignScript, foreignStyle };
    }, elsewhere);
    assert.deepEqual(got, { image: true, width: 1, foreignScript: false, foreignStyle: false });
    await ui.until(() => ui.bridge.violations.length >= 2, 'violations reported');
    const directives = ui.bridge.violations.map((v) => v.split(' ')[0]).sort();
    assert.deepEqual(directives, ['script-src-elem', 'style-src-elem'], ui.bridge.violations.join('\n'));
    // These two were provoked on purpose; the page itself must still cause none.
    ui.bridge.violations.length = 0;
    ui.errors.length = 0;
  });
});

test('the day palette and the push-button shape', async () => {
  await withPage({}, async (ui) => {
    const got = await ui.page.evaluate(async () => {
      const { flashToast, showBanner } = await import('/shell.js');
      const css = (el) => getComputedStyle(el);
      const banner = document.getElementById('banner');
      const status = document.getElementById('server-status');
      const badge = document.getElementById('engine-badge');
      const primary = document.createElement('button');
      primary.className = 'primary-btn';
      primary.textContent = 'Download';
      document.getElementById('tab-text').append(primary);
      badge.hidden = false;

      showBanner('error');
      const error = [css(banner).backgroundColor, css(banner).color];
      flashToast('done');
      const toast = [css(banner).backgroundColor, css(banner).color];
      status.className = 'status-online';
      const online = css(status).color;
      status.className = 'status-offline';
      const offline = css(status).color;
      const push = (id) => {
        const s = css(document.getElementById(id));
        const gradient = s.backgroundImage.startsWith('linear-gradient');
        return [s.fontSize, s.padding, s.borderTopColor, gradient ? 'gradient' : s.backgroundImage];
      };
      const activeTab = css(document.querySelector('.tab-btn.active'));
      return {
          font: css(document.body).fontFamily,
          boxSizing: css(document.getElementById('input')).boxSizing,
          error,
          toast,
          online,
          offline,
          badge: [css(badge).backgroundColor, css(badge).color, css(badge).borderTopColor],
          primary: [css(primary).backgroundColor, css(primary).color, css(primary).fontWeight],
          tabBar: [css(document.getElementById('tab-bar')).backgroundColor,
            css(document.getElementById('tab-bar')).borderBottomColor],
          activeTab: [activeTab.borderBottomWidth, activeTab.backgroundImage],
          buttons: ['mic-btn', 'speak-btn', 'settings-btn', 'theme-btn'].map(push),
      };
    });
    assert.deepEqual(got, {
      font: '-apple-system, system-ui, sans-serif',
      boxSizing: 'border-box',
      error: ['rgb(253, 226, 225)', 'rgb(138, 28, 18)'],
      toast: ['rgb(226, 247, 232)', 'rgb(20, 99, 43)'],
      online: 'rgb(26, 122, 62)',
      offline: 'rgb(154, 28, 18)',
      badge: ['rgb(255, 243, 214)', 'rgb(138, 90, 0)', 'rgb(240, 215, 154)'],
      primary: ['rgb(255, 153, 0)', 'rgb(255, 255, 255)', '700'],
      tabBar: ['rgb(250, 250, 250)', 'rgb(224, 224, 224)'],
      activeTab: ['2px', 'none'],
      // The header's two symbol buttons are narrower, to leave the header room in every language.
      buttons: [...Array(2).fill(['13px', '5px 12px', 'rgba(0, 0, 0, 0.22)', 'gradient']),
        ...Array(2).fill(['13px', '5px 7px', 'rgba(0, 0, 0, 0.22)', 'gradient'])],
    });
  });
});
