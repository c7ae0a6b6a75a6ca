// Day and night: the theme in force against the system's appearance, the theme button and row,
// the style sheet's colours by day and night, and reduced motion.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';
import { BUILD_DIR } from './support/server.mjs';

usePageSuite();

const settingsWith = (theme) => ({ get_settings_cmd: () => ({ target_lang: 'ko', model: null, theme }) });

const themeState = (ui) => ui.page.evaluate(() => ({
  dark: document.body.classList.contains('dark'),
  button: document.getElementById('theme-btn').textContent,
  select: document.getElementById('theme-sel').value,
}));

describe('theme', () => {
  test('the stored theme and the system appearance decide the body, the button and the row', async () => {
    const cases = [
      // [stored, system, dark, select]
      ['light', 'dark', false, 'light'],
      ['dark', 'light', true, 'dark'],
      ['auto', 'light', false, 'auto'],
      ['auto', 'dark', true, 'auto'],
      [null, 'dark', false, 'light'],
      ['sepia', 'dark', false, 'light'],
    ];
    for (const [stored, system, dark, select] of cases) {
      await withPage({ handlers: settingsWith(stored), colorScheme: system }, async (ui) => {
        await ui.until(() => ui.calls('get_settings_cmd').length === 1, 'settings read');
        await ui.settle();
        assert.deepEqual(await themeState(ui), { dark, button: dark ? '☀' : '☾', select },
          `${stored} on a ${system} system`);
      });
    }
  });

  test('"auto" follows the system at once; "dark" and "light" ignore it', async () => {
    for (const [stored, follows] of [['auto', true], ['dark', false], ['light', false]]) {
      await withPage({ handlers: settingsWith(stored), colorScheme: 'light' }, async (ui) => {
        await ui.until(() => ui.calls('get_settings_cmd').length === 1, 'settings read');
        await ui.settle();
        const before = (await themeState(ui)).dark;
        await ui.page.emulateMedia({ colorScheme: 'dark' });
        await ui.settle();
        assert.equal((await themeState(ui)).dark, follows ? true : before, stored);
        await ui.page.emulateMedia({ colorScheme: 'light' });
        await ui.settle();
        assert.equal((await themeState(ui)).dark, follows ? false : before, stored);
      });
    }
  });

  test('the button and the row store the theme', async () => {
    await withPage({ handlers: settingsWith('auto'), colorScheme: 'dark' }, async (ui) => {
      await ui.until(() => ui.calls('get_settings_cmd').length === 1, 'settings read');
      await ui.settle();
      // Dark through "auto": the button switches to day.
      await ui.page.click('#theme-btn');
      await ui.settle();
      assert.deepEqual(await themeState(ui), { dark: false, button: '☾', select: 'light' });
      await ui.page.click('#theme-btn');
      await ui.settle();
      assert.deepEqual(await themeState(ui), { dark: true, button: '☀', select: 'dark' });
      await ui.page.click('#settings-btn');
      await ui.page.selectOption('#theme-sel', 'auto');
      await ui.settle();
      assert.deepEqual(ui.calls('set_settings_cmd').map((c) => c.settings.theme), ['light', 'dark', 'auto']);
      // The whole record travels, not only the theme.
      assert.equal(ui.calls('set_settings_cmd')[2].settings.target_lang, 'ko');
    });
  });
});

// The colour a computed background resolves to: the first ancestor with an opaque one.
function pageColours() {
  const parse = (c) => (c.match(/[\d.]+/g) || []).map(Number);
  const background = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const [r, g, b, a = 1] = parse(getComputedStyle(e).backgroundColor);
      if (a > 0.5 && getComputedStyle(e).backgroundImage === 'none') return [r, g, b];
      if (getComputedStyle(e).backgroundImage !== 'none' && e.tagName !== 'PROGRESS') {
        // Buttons with a gradient: take its first colour stop.
        const stop = parse(getComputedStyle(e).backgroundImage.replace(/^[^(]*\(/, ''));
        if (stop.length >= 3) return stop.slice(0, 3);
      }
    }
    return [255, 255, 255];
  };
  const luminance = ([r, g, b]) => {
    const lin = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const low = [];
  for (const el of document.querySelectorAll('body *')) {
    if (['SCRIPT', 'OPTION', 'OPTGROUP', 'CANVAS', 'PROGRESS'].includes(el.tagName)) continue;
    const own = Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    const rect = el.getBoundingClientRect();
    if (!own || rect.width === 0 || rect.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
    const style = getComputedStyle(el);
    if (Number(style.opacity) < 1 || el.closest('[disabled]')) continue;  // disabled controls are dimmed on purpose
    // White bold text on the accent is the primary buttons' fixed look, the same by day and night.
    if (el.classList.contains('primary-btn')) continue;
    const ratio = contrast(parse(style.color).slice(0, 3), background(el));
    if (ratio < 3) low.push(`${el.id || el.className || el.tagName}: ${ratio.toFixed(2)}`);
  }
  return low;
}

describe('style by day and night', () => {
  test('the stated colours by day and by night, and no text below contrast 3', async () => {
    const colour = (ui, selector, prop) => ui.page.locator(selector).evaluate((e, p) => getComputedStyle(e)[p], prop);
    const expected = {
      light: { body: 'rgb(255, 255, 255)', tabBar: 'rgb(250, 250, 250)', bar: 'rgb(250, 250, 250)',
        badge: 'rgb(255, 243, 214)', strip: 'rgb(253, 226, 225)', online: 'rgb(26, 122, 62)' },
      dark: { body: 'rgb(28, 28, 30)', tabBar: 'rgb(36, 36, 38)', bar: 'rgb(36, 36, 38)',
        badge: 'rgb(58, 46, 18)', strip: null, online: null },
    };
    mkdirSync(path.join(BUILD_DIR, 'test-artifacts'), { recursive: true });
    for (const theme of ['light', 'dark']) {
      await withPage({ handlers: {
        ...settingsWith(theme), server_status_cmd: true, app_version_cmd: '2.7.45', update_check_cmd: '2.7.46',
        update_status_cmd: '', update_bar_shown_cmd: null,
      } }, async (ui) => {
        await ui.until(async () => (await themeState(ui)).dark === (theme === 'dark'), `${theme} applied`);
        await ui.until(async () => !(await ui.isHidden('#update-bar')), 'update bar shown');
        await ui.page.evaluate(() => {
          const badge = document.getElementById('engine-badge');
          badge.textContent = '☁ Online';
          badge.hidden = false;
        });
        const got = {
          body: await colour(ui, 'body', 'backgroundColor'),
          tabBar: await colour(ui, '#tab-bar', 'backgroundColor'),
          bar: await colour(ui, '#update-bar', 'backgroundColor'),
          badge: await colour(ui, '#engine-badge', 'backgroundColor'),
          strip: await colour(ui, '#banner', 'backgroundColor'),
          online: await colour(ui, '#server-status', 'color'),
        };
        for (const [key, value] of Object.entries(expected[theme])) {
          if (value !== null) assert.equal(got[key], value, `${theme} ${key}`);
        }
        assert.equal(await colour(ui, '#update-now', 'backgroundColor'), 'rgb(255, 153, 0)', 'accent button');
        assert.equal(await colour(ui, 'body', 'color'), theme === 'dark' ? 'rgb(228, 228, 230)' : 'rgb(29, 29, 31)');

        // Every visible text, on the Text tab, the About tab and in the settings panel.
        const low = [];
        low.push(...await ui.page.evaluate(pageColours));
        await ui.page.evaluate(() => document.querySelector('[data-tab="tab-about"]').click());
        low.push(...await ui.page.evaluate(pageColours));
        await ui.page.screenshot({ path: path.join(BUILD_DIR, 'test-artifacts', `page-${theme}.png`) });
        await ui.page.click('#settings-btn');
        await ui.page.evaluate(() => {
          const banner = document.getElementById('banner');
          banner.textContent = 'An error';
          banner.hidden = false;
        });
        low.push(...await ui.page.evaluate(pageColours));
        assert.deepEqual(low, [], `${theme}: text below contrast 3`);
      });
    }
  });

  test('drop-downs, Serve API tiles and snippets follow the theme, not the system; the accent marks the open tile and the ranks', async () => {
    const cases = [
      // [theme, system, dark colours]
      ['light', 'dark', false],
      ['dark', 'light', true],
    ];
    for (const [theme, system, dark] of cases) {
      await withPage({ handlers: settingsWith(theme), colorScheme: system }, async (ui) => {
        await ui.until(async () => (await themeState(ui)).dark === dark, `${theme} applied`);
        await ui.page.click('.tab-btn[data-tab="tab-api"]');
        await ui.page.click('.ai-tile[data-ai="deepl"]');
        await ui.page.click('.tab-btn[data-tab="tab-voxen"]');
        await ui.page.$$eval('.vox-title', (titles) => titles.forEach((t) => t.click()));
        await ui.until(() => ui.page.locator('#vox-langs .lang-btn').count(), 'language grid');
        await ui.page.locator('#vox-langs .lang-btn').first().click();
        const got = await ui.page.evaluate(() => {
          const style = (selector) => getComputedStyle(document.querySelector(selector));
          return {
            select: style('#target').backgroundColor,
            appearance: style('#target').appearance,
            tile: style('.ai-tile[aria-selected="false"]').backgroundColor,
            snippet: style('#snip-deepl').backgroundColor,
            openTile: style('.ai-tile[aria-selected="true"]').borderTopColor,
            rank: style('#vox-langs .lang-btn.on .rank').color,
            deeplLogo: style('.ai-tile[data-ai="deepl"] .ai-logo').backgroundColor,
          };
        });
        assert.deepEqual(got, {
          select: dark ? 'rgb(44, 44, 46)' : 'rgb(255, 255, 255)',
          appearance: 'none',
          tile: dark ? 'rgb(42, 42, 46)' : 'rgb(255, 255, 255)',
          snippet: dark ? 'rgb(31, 31, 35)' : 'rgb(244, 244, 246)',
          openTile: 'rgb(255, 153, 0)',
          rank: 'rgb(255, 153, 0)',
          // DeepL's navy mark: on the day tile as it is, on a light square at night.
          deeplLogo: dark ? 'rgb(232, 237, 243)' : 'rgba(0, 0, 0, 0)',
        }, `${theme} on a ${system} system`);
      });
    }
  });

  test('with reduced motion nothing animates and the waiting bar stands still in the accent', async () => {
    for (const reducedMotion of ['no-preference', 'reduce']) {
      await withPage({ reducedMotion, handlers: {
        update_check_cmd: '2.7.46', update_status_cmd: '', update_bar_shown_cmd: null,
        update_install_cmd: () => new Promise(() => {}),
      } }, async (ui) => {
        await ui.until(async () => !(await ui.isHidden('#update-bar')), 'update bar shown');
        await ui.page.click('#update-now');
        await ui.page.evaluate(() => document.getElementById('mic-btn').classList.add('recording'));
        const state = await ui.page.evaluate(() => ({
          running: document.getAnimations().length,
          bar: getComputedStyle(document.getElementById('update-progress')).backgroundColor,
          image: getComputedStyle(document.getElementById('update-progress')).backgroundImage,
        }));
        if (reducedMotion === 'reduce') {
          assert.deepEqual(state, { running: 0, bar: 'rgb(255, 153, 0)', image: 'none' });
        } else {
          assert.ok(state.running >= 2, 'the sliding bar and the pulse run');
          assert.match(state.image, /gradient/);
        }
      });
    }
  });
});
