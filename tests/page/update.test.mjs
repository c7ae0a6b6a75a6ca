// The update bar and the About tab's update rows.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const UPDATE_HANDLERS = {
  update_check_cmd: null,
  update_status_cmd: '',
  update_bar_shown_cmd: null,
  app_version_cmd: '2.7.45',
};

const barState = (ui) => ui.page.evaluate(() => {
  const shown = (id) => !document.getElementById(id).hidden;
  const progress = document.getElementById('update-progress');
  return {
    bar: shown('update-bar'),
    msg: document.getElementById('update-msg').textContent,
    now: shown('update-now'),
    later: shown('update-later'),
    restart: shown('update-restart'),
    progress: shown('update-progress'),
    rate: shown('update-rate') ? document.getElementById('update-rate').textContent : null,
    value: progress.hasAttribute('value') ? [progress.value, progress.max] : null,
  };
});

describe('update bar', () => {
  test('an announcement offers the version; Later hides it for the run; the About check offers again', async () => {
    await withPage({ handlers: UPDATE_HANDLERS }, async (ui) => {
      assert.equal((await barState(ui)).bar, false);
      await ui.bridge.emit('update-available', '2.7.46');
      await ui.settle();
      assert.deepEqual(await barState(ui), {
        bar: true, msg: 'Orvane 2.7.46 is available', now: true, later: true, restart: false,
        progress: false, rate: null, value: null,
      });
      // The bar was hidden before only the first time.
      await ui.bridge.emit('update-available', '2.7.47');
      await ui.settle();
      assert.equal((await barState(ui)).msg, 'Orvane 2.7.47 is available');
      assert.deepEqual(ui.calls('update_bar_shown_cmd'), [{ version: '2.7.46' }]);

      await ui.page.click('#update-later');
      await ui.bridge.emit('update-available', '2.7.48');
      await ui.settle();
      assert.equal((await barState(ui)).bar, false);

      ui.bridge.on('update_check_cmd', '2.7.48');
      await ui.page.evaluate(() => document.querySelector('[data-tab="tab-about"]').click());
      await ui.page.click('#update-check');
      await ui.settle();
      assert.equal((await barState(ui)).msg, 'Orvane 2.7.48 is available');
      await ui.bridge.emit('update-available', '2.7.49');
      await ui.settle();
      assert.equal((await barState(ui)).msg, 'Orvane 2.7.49 is available');
      assert.deepEqual(ui.calls('update_bar_shown_cmd').map((a) => a.version), ['2.7.46', '2.7.48']);
    });
  });

  test('the check at start offers its answer; empty and malformed announcements change nothing', async () => {
    await withPage({ handlers: { ...UPDATE_HANDLERS, update_check_cmd: '2.7.46' } }, async (ui) => {
      await ui.until(async () => (await barState(ui)).bar, 'offered at start');
      assert.equal(ui.calls('update_check_cmd').length, 1);
      await ui.page.click('#update-later');
      await withEmpty(ui);
    });
    await withPage({ handlers: UPDATE_HANDLERS }, withEmpty);

    async function withEmpty(ui) {
      for (const payload of ['', null, 7, { version: '2.7.46' }]) await ui.bridge.emit('update-available', payload);
      await ui.bridge.emit('update-progress', { done: 'lots', total: null });
      await ui.bridge.emit('update-progress', null);
      await ui.settle();
      assert.equal((await barState(ui)).bar, false);
    }
  });

  test('Update now: busy, progress with and without a total, the rate line, then Restart', async () => {
    await withPage({ handlers: UPDATE_HANDLERS }, async (ui) => {
      const install = ui.bridge.hold('update_install_cmd');
      ui.bridge.on('update_restart_cmd', null);
      await ui.bridge.emit('update-available', '2.7.46');
      await ui.settle();
      await ui.page.click('#update-now');
      const held = await install.next();
      assert.deepEqual(await barState(ui), {
        bar: true, msg: 'Downloading the update…', now: false, later: false, restart: false,
        progress: true, rate: '', value: null,
      });
      // An announcement during the download changes nothing.
      await ui.bridge.emit('update-available', '2.7.50');
      await ui.settle();
      assert.equal((await barState(ui)).msg, 'Downloading the update…');

      await ui.tick(4000);
      await ui.bridge.emit('update-progress', { done: 10485760, total: null });
      await ui.settle();
      let state = await barState(ui);
      assert.equal(state.rate, '2.5 MB/s · 10.0 MB');
      assert.equal(state.value, null, 'indeterminate without a total');

      await ui.bridge.emit('update-progress', { done: 5242880, total: 20971520 });
      await ui.settle();
      state = await barState(ui);
      assert.equal(state.rate, '1.3 MB/s · 5.0 / 20.0 MB');
      assert.deepEqual(state.value, [5242880, 20971520]);

      held.reply('2.7.46');
      await ui.settle();
      assert.deepEqual(await barState(ui), {
        bar: true, msg: 'Orvane 2.7.46 is installed', now: false, later: false, restart: true,
        progress: false, rate: null, value: [5242880, 20971520],
      });
      await ui.page.click('#update-restart');
      await ui.settle();
      assert.equal(ui.calls('update_restart_cmd').length, 1);
    });
  });

  test('a failed install says why and offers the buttons again', async () => {
    await withPage({ handlers: UPDATE_HANDLERS }, async (ui) => {
      ui.bridge.on('update_install_cmd', () => { throw 'signature: made with another key'; });
      await ui.bridge.emit('update-available', '2.7.46');
      await ui.settle();
      await ui.page.click('#update-now');
      await ui.settle();
      const state = await barState(ui);
      assert.equal(state.msg, 'Update failed: signature: made with another key');
      assert.deepEqual([state.now, state.later, state.progress, state.rate], [true, true, false, null]);
      // Not busy any more: a new announcement is shown.
      await ui.bridge.emit('update-available', '2.7.47');
      await ui.settle();
      assert.equal((await barState(ui)).msg, 'Orvane 2.7.47 is available');
    });
  });
});

describe('About rows', () => {
  test('the version, the status line every minute and the check button\'s three outcomes', async () => {
    let status = '';
    const handlers = { ...UPDATE_HANDLERS, update_status_cmd: () => status };
    await withPage({ handlers }, async (ui) => {
      assert.equal(await ui.text('#about-version'), 'v2.7.45');
      assert.equal(await ui.text('#update-status'), '');
      status = '2030-01-01 08:00:05 - [ui] 2.7.45: up to date';
      await ui.tick(60000);
      assert.equal(await ui.text('#update-status'), 'Last check: 2030-01-01 08:00:05 - [ui] 2.7.45: up to date');

      await ui.page.evaluate(() => document.querySelector('[data-tab="tab-about"]').click());
      const checks = ui.bridge.hold('update_check_cmd');
      await ui.page.click('#update-check');
      await ui.settle();
      assert.deepEqual(await ui.page.locator('#update-check').evaluate((b) => [b.textContent, b.disabled]),
        ['Checking…', true]);
      (await checks.next()).reply(null);
      await ui.settle();
      assert.equal(await ui.text('#update-check'), 'Up to date');
      await ui.tick(2900);
      assert.equal(await ui.text('#update-check'), 'Up to date');
      await ui.tick(200);
      assert.equal(await ui.text('#update-check'), 'Check for updates');

      await ui.page.click('#update-check');
      (await checks.next()).fail('check error: feed answered 404 Not Found');
      await ui.settle();
      assert.equal(await ui.text('#update-check'), 'Check failed');
      await ui.tick(3000);
      assert.equal(await ui.text('#update-check'), 'Check for updates');

      await ui.page.click('#update-check');
      (await checks.next()).reply('2.7.46');
      await ui.settle();
      assert.deepEqual(await ui.page.locator('#update-check').evaluate((b) => [b.textContent, b.disabled]),
        ['Check for updates', false]);
      assert.equal((await barState(ui)).msg, 'Orvane 2.7.46 is available');
    });
  });

  test('a version that cannot be read leaves the line empty', async () => {
    await withPage({ handlers: { ...UPDATE_HANDLERS, app_version_cmd: () => { throw 'no'; } } }, async (ui) => {
      assert.equal(await ui.text('#about-version'), '');
    });
  });
});
