// The settings panel's sections: the model server, the optional models and their install, the
// account box and its sign-in by polling, the online switch, the on-device languages and their
// first-run card, the dictation list and the speech folder.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { withPage, usePageSuite } from './support/harness.mjs';

usePageSuite();

const SIGNED_OUT = { signed_in: false, email: '', plan: '', online_enabled: false };
const SIGNED_IN = { signed_in: true, email: 'ana@example.org', plan: 'gold', online_enabled: true };

// The panel's commands answering quietly, on top of the harness's defaults.
const PANEL = Object.freeze({
  get_backend_cmd: { base_url: 'http://localhost:8000/v1', api_key: 'sk-old', model: 'hy-mt1.5-7b' },
  set_backend_cmd: null,
  check_models_cmd: { models: [] },
  account_status_cmd: SIGNED_OUT,
  langpacks_cmd: { asked: true, langs: [] },
  asr_models_cmd: { apple: {}, whisper: { state: 'whisper' } },
});

const withPanel = (handlers, body) => withPage({ handlers: { ...PANEL, ...handlers } }, body);

// Opens the panel as the user does (the language list is asked for 50 ms later).
async function openPanel(ui) {
  await ui.page.click('#settings-btn');
  await ui.tick(50);
}

const message = (ui, selector) => ui.page.locator(selector).evaluate((el) => ({
  text: el.textContent,
  cls: ['ok', 'err'].filter((c) => el.classList.contains(c)).join(' '),
}));

// Each row of a model-style list as "mark|name|description", with "+ok" for the class.
const modelRows = (ui, selector) => ui.page.locator(`${selector} .model-row`).evaluateAll((rows) => rows.map(
  (r) => Array.from(r.children, (c) => c.textContent).join('|') + (r.classList.contains('ok') ? ' +ok' : ''),
));

const lpRows = (ui, selector) => ui.page.locator(`${selector} .lp-row`).evaluateAll((rows) => rows.map((r) => ({
  code: r.querySelector('input').value,
  checked: r.querySelector('input').checked,
  name: r.querySelector('.lp-name').textContent,
  ready: r.querySelector('.lp-ready') !== null,
})));

const fails = (text) => () => { throw text; };

describe('start', () => {
  test('the panel\'s loads start once the settings are read, none waiting for a failing one', async () => {
    const handlers = {
      get_settings_cmd: { target_lang: 'ko', tts_output_dir: '' },
      get_backend_cmd: fails('backend unreadable'),
      account_status_cmd: fails('account server down'),
    };
    await withPanel(handlers, async (ui) => {
      await ui.until(() => ui.calls('asr_models_cmd').length === 1, 'dictation asked');
      await ui.until(() => ui.calls('check_models_cmd').length === 1, 'models asked');
      assert.equal(await ui.text('#tts-dir'), '~/Downloads');
      assert.equal(await ui.value('#nimbo-url'), '');
      assert.equal(await ui.isHidden('#acct-out'), false);
    });
    await withPanel({}, async (ui) => {
      await ui.until(async () => (await ui.value('#nimbo-url')) === 'http://localhost:8000/v1', 'backend shown');
      assert.equal(await ui.value('#nimbo-key'), 'sk-old');
      assert.equal(await ui.text('#tts-dir'), '~/Downloads', 'no folder in the settings record');
    });
  });

  test('the installer link opens the configured address in the browser', async () => {
    await withPanel({ open_url_cmd: null }, async (ui) => {
      await openPanel(ui);
      assert.equal(await ui.page.locator('#set-local-models a').count(), 1);
      await ui.page.click('#nimbo-dl');
      await ui.until(() => ui.calls('open_url_cmd').length === 1, 'link opened');
      const urls = ui.calls('open_url_cmd').map((c) => c.url);
      const configured = await ui.page.evaluate(async () => [(await import('/addresses.js')).OUTSIDE_ADDRESSES.nimboInstaller]);
      assert.deepEqual(urls, configured);
      for (const url of urls) assert.match(url, /^https:\/\/[^/]+\.invalid\//);
    });
  });
});

describe('Nimbo backend', () => {
  test('Save & test stores the trimmed fields and reports the server in the section and header', async () => {
    const cases = [
      { set: null, status: true, msg: { text: '✓ connected', cls: 'ok' }, header: '● Nimbo online', reload: true },
      { set: fails('config error: disk full'), status: true, msg: { text: 'config error: disk full', cls: 'err' },
        header: '● Nimbo online', reload: false },
      { set: null, status: false, msg: { text: '✗ no answer — check URL / key', cls: 'err' },
        header: '● Nimbo offline', reload: false },
      { set: null, status: fails('status: broken'), msg: { text: 'status: broken', cls: 'err' },
        header: '● Nimbo offline', reload: false },
    ];
    await withPanel({}, async (ui) => {
      await ui.until(() => ui.calls('list_models_cmd').length === 1, 'start-up found the server offline');
      ui.bridge.on('list_models_cmd', ['hy-mt1.5-7b']);
      await openPanel(ui);
      await ui.until(async () => (await ui.value('#nimbo-url')) !== '', 'backend loaded');
      await ui.page.fill('#nimbo-url', '  http://127.0.0.1:9000/v1 ');
      await ui.page.fill('#nimbo-key', ' sk-new\t');
      for (const c of cases) {
        const what = JSON.stringify(c.msg);
        ui.bridge.on('set_backend_cmd', c.set);
        ui.bridge.on('server_status_cmd', c.status);
        const listsBefore = ui.calls('list_models_cmd').length;
        const setsBefore = ui.calls('set_backend_cmd').length;
        await ui.page.click('#nimbo-save');
        await ui.until(async () => (await message(ui, '#nimbo-msg')).text !== 'Saving…'
          && !(await ui.page.isDisabled('#nimbo-save')), `save ended (${what})`);
        await ui.settle();
        assert.deepEqual(await message(ui, '#nimbo-msg'), c.msg);
        assert.equal(await ui.text('#server-status'), c.header, what);
        assert.equal(ui.calls('list_models_cmd').length > listsBefore, c.reload, what);
        assert.deepEqual(ui.calls('set_backend_cmd')[setsBefore].backend.base_url, 'http://127.0.0.1:9000/v1');
        assert.deepEqual(ui.calls('set_backend_cmd')[setsBefore].backend.api_key, 'sk-new');
      }
      // The first save found the server offline at start (no model yet); the reload filled the select.
      assert.deepEqual(ui.calls('set_backend_cmd').map((c) => c.backend.model),
        ['', 'hy-mt1.5-7b', 'hy-mt1.5-7b', 'hy-mt1.5-7b']);
    });
  });

  test('the button is disabled while saving, and the key never reaches the console', async () => {
    await withPanel({ server_status_cmd: true }, async (ui) => {
      const logged = [];
      ui.page.on('console', (msg) => logged.push(msg.text()));
      await openPanel(ui);
      const held = ui.bridge.hold('set_backend_cmd');
      await ui.page.fill('#nimbo-key', 'sk-secret-123');
      await ui.page.click('#nimbo-save');
      const call = await held.next();
      assert.deepEqual(await message(ui, '#nimbo-msg'), { text: 'Saving…', cls: '' });
      assert.equal(await ui.page.isDisabled('#nimbo-save'), true);
      call.fail('config error: read-only file system');
      await ui.until(async () => !(await ui.page.isDisabled('#nimbo-save')), 'enabled again');
      assert.deepEqual(await message(ui, '#nimbo-msg'), { text: 'config error: read-only file system', cls: 'err' });
      assert.ok(!logged.some((line) => line.includes('sk-secret-123')), logged.join('\n'));
    });
  });
});

describe('optional models', () => {
  // Opens the panel once one model is found missing and clicks install; answers the held call.
  async function startInstall(ui) {
    await openPanel(ui);
    await ui.until(async () => (await ui.text('#models-install')) === 'Download & install 1 missing model', 'check');
    const held = ui.bridge.hold('install_models_cmd');
    await ui.page.click('#models-install');
    return held.next();
  }

  test('the check fills the list and labels the install button', async () => {
    const models = (n, missing) => Array.from({ length: n }, (_, i) => ({
      name: `m${i}`, what: `model ${i}`, installed: i >= missing,
    }));
    const cases = [
      { reply: { models: models(3, 3) }, rows: ['○|m0|model 0', '○|m1|model 1', '○|m2|model 2'],
        label: 'Download & install 3 missing models', disabled: false },
      { reply: fails('could not check the models: no python'),
        list: 'Could not check the models: could not check the models: no python',
        label: 'Download & install 3 missing models', disabled: false },
      { reply: { models: models(2, 0) }, rows: ['✓|m0|model 0 +ok', '✓|m1|model 1 +ok'],
        label: 'All local models installed', disabled: true },
      { reply: { status: 'ok' }, list: 'Could not check the models: the reply holds no model list',
        label: 'All local models installed', disabled: true },
      { reply: { models: [...models(2, 1), { what: 'no name' }, null] }, rows: ['○|m0|model 0', '✓|m1|model 1 +ok'],
        label: 'Download & install 1 missing model', disabled: false },
    ];
    await withPanel({}, async (ui) => {
      for (const c of cases) {
        const what = JSON.stringify(c.reply);
        ui.bridge.on('check_models_cmd', c.reply);
        await ui.page.evaluate(async () => (await import('/settings.js')).refreshModels());
        if (c.rows) assert.deepEqual(await modelRows(ui, '#models-list'), c.rows, what);
        else assert.equal(await ui.text('#models-list'), c.list, what);
        assert.equal(await ui.text('#models-install'), c.label, what);
        assert.equal(await ui.page.isDisabled('#models-install'), c.disabled, what);
      }
    });
  });

  test('progress lines move the bar and label the button; other lines are ignored', async () => {
    const cases = [
      ['PROGRESS 1/4 unpacking', 25, 'unpacking'],
      ['PROGRESS 2/5', 40, 'Installing…'],
      ['PROGRESS 2/5 fetching weights', 40, 'fetching weights'],
      ['PROGRESS 0/0 counting', 40, 'counting'],
      ['Traceback (most recent call last):', 40, 'counting'],
      ['PROGRESS 9/5 done', 100, 'done'],
    ];
    await withPanel({}, async (ui) => {
      for (const [line, value, label] of cases) {
        await ui.bridge.emit('models-progress', line);
        assert.equal(await ui.page.locator('#models-progress').evaluate((b) => b.value), value, line);
        assert.equal(await ui.text('#models-install'), label, line);
      }
    });
  });

  test('an install refreshes the list and hides the bar 1.5 s after it ends', async () => {
    await withPanel({ check_models_cmd: { models: [{ name: 'voices', what: 'voices', installed: false }] } }, async (ui) => {
      const install = await startInstall(ui);
      const bar = () => ui.page.locator('#models-progress').evaluate((b) => ({ hidden: b.hidden, position: b.position }));
      assert.deepEqual(await bar(), { hidden: false, position: -1 }, 'indeterminate while nothing is counted');
      assert.equal(await ui.page.isDisabled('#models-install'), true);
      ui.bridge.on('check_models_cmd', { models: [{ name: 'voices', what: 'voices', installed: true }] });
      install.reply('installed 1 package');
      await ui.until(async () => (await ui.text('#models-install')) === 'All local models installed', 'refreshed');
      assert.deepEqual(await modelRows(ui, '#models-list'), ['✓|voices|voices +ok']);
      await ui.tick(1400);
      assert.equal((await bar()).hidden, false);
      await ui.tick(100);
      assert.equal((await bar()).hidden, true);
    });
  });

  test('a failed install is shown in the strip and the button reads its label from before', async () => {
    await withPanel({ check_models_cmd: { models: [{ name: 'voices', what: 'voices', installed: false }] } }, async (ui) => {
      const install = await startInstall(ui);
      await ui.bridge.emit('models-progress', 'PROGRESS 1/2 fetching weights');
      install.fail('needs root: run sudo apt-get install espeak-ng');
      await ui.until(async () => !(await ui.page.isDisabled('#models-install')), 'enabled again');
      assert.equal(await ui.text('#models-install'), 'Download & install 1 missing model');
      assert.equal(await ui.text('#banner'), 'Model install failed: needs root: run sudo apt-get install espeak-ng');
      await ui.tick(1500);
      assert.equal(await ui.isHidden('#models-progress'), true);
    });
  });
});

describe('account', () => {
  test('renderAccount shows the state it is given', async () => {
    const cases = [
      { state: { ...SIGNED_OUT, online_enabled: true },
        shown: { out: true, in: false, toggle: { checked: true, disabled: true } } },
      { state: { ...SIGNED_IN, plan: 'GOLD' },
        shown: { out: false, in: true, email: 'ana@example.org', plan: '🥇 Gold', classes: ['plan-gold'],
          toggle: { checked: true, disabled: false } } },
      { state: { ...SIGNED_IN, plan: 'bronze', online_enabled: false },
        shown: { out: false, in: true, email: 'ana@example.org', plan: '🥉 Bronze', classes: ['plan-bronze'],
          toggle: { checked: false, disabled: false } } },
      { state: { ...SIGNED_IN, plan: '' },
        shown: { out: false, in: true, email: 'ana@example.org', plan: 'Free', classes: ['plan-free'],
          toggle: { checked: true, disabled: false } } },
      { state: { ...SIGNED_IN, plan: 'gold plus', email: '' },
        shown: { out: false, in: true, email: '—', plan: 'Gold plus', classes: [],
          toggle: { checked: true, disabled: false } } },
      { state: null,
        shown: { out: false, in: true, email: '—', plan: 'Gold plus', classes: [],
          toggle: { checked: true, disabled: false } } },
    ];
    await withPanel({}, async (ui) => {
      for (const c of cases) {
        const shown = await ui.page.evaluate(async (state) => {
          (await import('/settings.js')).renderAccount(state);
          const el = (id) => document.getElementById(id);
          const toggle = el('online-toggle');
          const view = { out: !el('acct-out').hidden, in: !el('acct-in').hidden,
            toggle: { checked: toggle.checked, disabled: toggle.disabled } };
          if (view.in) {
            view.email = el('acct-email').textContent;
            view.plan = el('acct-plan').textContent;
            view.classes = Array.from(el('acct-plan').classList).filter((c) => c.startsWith('plan-'));
          }
          return view;
        }, c.state);
        assert.deepEqual(shown, c.shown, JSON.stringify(c.state));
      }
    });
  });

  test('a browser sign-in polls every 2 s until the account answers', async () => {
    let polls = 0;
    const handlers = {
      account_signin_start_cmd: { flow: 'f-1', url: 'https://accounts.invalid/signin?flow=f-1' },
      open_url_cmd: null,
      account_signin_poll_cmd: () => (++polls === 3 ? SIGNED_IN : null),
    };
    await withPanel(handlers, async (ui) => {
      await openPanel(ui);
      await ui.page.click('#signin-browser');
      await ui.until(async () => (await ui.text('#acct-msg')) === 'Finish signing in in your browser…', 'browser opened');
      assert.deepEqual(ui.calls('open_url_cmd'), [{ url: 'https://accounts.invalid/signin?flow=f-1' }]);
      for (let i = 1; i <= 2; i++) {
        await ui.tick(1999);
        assert.equal(ui.calls('account_signin_poll_cmd').length, i - 1, 'not before 2 s');
        await ui.tick(1);
        await ui.until(() => ui.calls('account_signin_poll_cmd').length === i, `poll ${i}`);
        assert.equal(await ui.page.isDisabled('#signin-browser'), true, 'disabled throughout');
      }
      await ui.tick(2000);
      await ui.until(async () => !(await ui.isHidden('#acct-in')), 'signed in');
      assert.deepEqual(ui.calls('account_signin_poll_cmd'), [{ flow: 'f-1' }, { flow: 'f-1' }, { flow: 'f-1' }]);
      assert.equal(await ui.text('#acct-email'), 'ana@example.org');
      assert.deepEqual(await message(ui, '#acct-msg'), { text: '', cls: '' });
      assert.equal(await ui.page.isDisabled('#signin-browser'), false);
      await ui.tick(10000);
      assert.equal(ui.calls('account_signin_poll_cmd').length, 3, 'polling ended');
    });
  });

  test('a sign-in that fails on the way shows the error and frees the button', async () => {
    const cases = [
      { what: 'expired', polls: 1, error: 'this sign-in expired, start again',
        handlers: { open_url_cmd: null, account_signin_poll_cmd: fails('this sign-in expired, start again') } },
      { what: 'browser refused', polls: 0, error: 'only http and https addresses open',
        handlers: { open_url_cmd: fails('only http and https addresses open'), account_signin_poll_cmd: null } },
      { what: 'server down', polls: 0, error: 'could not reach the account server: timeout',
        handlers: { account_signin_start_cmd: fails('could not reach the account server: timeout') } },
    ];
    for (const c of cases) {
      const handlers = { account_signin_start_cmd: { flow: 'f-2', url: 'https://accounts.invalid/s' }, ...c.handlers };
      await withPanel(handlers, async (ui) => {
        await openPanel(ui);
        await ui.page.click('#signin-browser');
        await ui.tick(2000);
        await ui.until(async () => (await message(ui, '#acct-msg')).cls === 'err', c.what);
        assert.deepEqual(await message(ui, '#acct-msg'), { text: c.error, cls: 'err' }, c.what);
        assert.equal(await ui.page.isDisabled('#signin-browser'), false, c.what);
        await ui.tick(4000);
        assert.equal(ui.calls('account_signin_poll_cmd').length, c.polls, c.what);
      });
    }
  });

  test('after 150 empty polls the sign-in gives up', async () => {
    const handlers = {
      account_signin_start_cmd: { flow: 'f-3', url: 'https://accounts.invalid/s' },
      open_url_cmd: null,
      account_signin_poll_cmd: null,
    };
    await withPanel(handlers, async (ui) => {
      await openPanel(ui);
      await ui.page.click('#signin-browser');
      await ui.until(() => ui.calls('open_url_cmd').length === 1, 'browser opened');
      for (let i = 1; i <= 150; i++) {
        await ui.page.clock.runFor(2000);
        await ui.until(() => ui.calls('account_signin_poll_cmd').length === i, `poll ${i}`);
        if (i === 149) assert.equal(await ui.page.isDisabled('#signin-browser'), true);
      }
      await ui.until(async () => (await message(ui, '#acct-msg')).cls === 'err', 'gave up');
      assert.equal(await ui.text('#acct-msg'), 'Sign-in did not finish. Click Sign in, then use your password.');
      assert.equal(await ui.page.isDisabled('#signin-browser'), false);
      assert.equal(await ui.isHidden('#acct-out'), false);
      await ui.tick(4000);
      assert.equal(ui.calls('account_signin_poll_cmd').length, 150);
    });
  });

  test('both sign-outs say what they do, send no arguments and show the answer', async () => {
    const cases = [
      ['#acct-logout', 'account_logout_cmd', 'Signing out…'],
      ['#acct-logout-all', 'account_logout_all_cmd', 'Signing out everywhere…'],
    ];
    for (const [button, command, working] of cases) {
      await withPanel({ account_status_cmd: SIGNED_IN }, async (ui) => {
        await openPanel(ui);
        await ui.until(async () => !(await ui.isHidden('#acct-in')), 'signed in at start');
        const held = ui.bridge.hold(command);
        await ui.page.click(button);
        let call = await held.next();
        assert.deepEqual(call.args, {});
        assert.deepEqual(await message(ui, '#acct-msg'), { text: working, cls: '' }, command);
        assert.equal(await ui.page.isDisabled(button), true, command);
        call.fail('config error: disk full');
        await ui.until(async () => (await message(ui, '#acct-msg')).cls === 'err', `${command} failed`);
        assert.equal(await ui.text('#acct-msg'), 'config error: disk full');
        assert.equal(await ui.page.isDisabled(button), false);

        await ui.page.click(button);
        call = await held.next();
        call.reply(SIGNED_OUT);
        await ui.until(async () => !(await ui.isHidden('#acct-out')), `${command} signed out`);
        assert.deepEqual(await message(ui, '#acct-msg'), { text: '', cls: '' });
        assert.equal(await ui.page.isDisabled('#online-toggle'), true);
      });
    }
  });

  test('the online switch sends its position; a failure is shown and the position kept', async () => {
    const state = { ...SIGNED_IN, online_enabled: false };
    await withPanel({ account_status_cmd: state, set_online_enabled_cmd: ({ enabled }) => ({ ...state, online_enabled: enabled }) },
      async (ui) => {
        await openPanel(ui);
        await ui.until(async () => !(await ui.page.isDisabled('#online-toggle')), 'switch usable');
        await ui.page.click('#online-toggle');
        await ui.until(() => ui.calls('set_online_enabled_cmd').length === 1, 'sent');
        assert.deepEqual(ui.calls('set_online_enabled_cmd'), [{ enabled: true }]);
        ui.bridge.on('set_online_enabled_cmd', fails('config error: disk full'));
        await ui.page.click('#online-toggle');
        await ui.until(async () => (await ui.text('#banner')) === 'Could not change the online setting: config error: disk full',
          'strip');
        assert.deepEqual(ui.calls('set_online_enabled_cmd')[1], { enabled: false });
        assert.equal(await ui.page.isChecked('#online-toggle'), false);
      });
  });
});

describe('translation languages', () => {
  // In English the names sort otherwise than the codes (es Spanish after fi Finnish).
  const LANGS = [
    { code: 'fr', checked: false, ready: false },
    { code: 'es', checked: true, ready: true },
    { code: 'en', checked: false, ready: false },
    { code: 'zh', checked: true, ready: false },
    { code: 'fi', checked: true, ready: false },
    { code: 'not a tag', checked: false, ready: false },
    { code: 7, checked: true },
    null,
  ];

  test('the list shows ticked languages first, then by name, codes the platform rejects as they are', async () => {
    await withPanel({ langpacks_cmd: { asked: true, langs: LANGS } }, async (ui) => {
      const answered = await ui.page.evaluate(async () => (await import('/settings.js')).lpRender(document.getElementById('lp-list')));
      const names = await ui.page.evaluate(() => {
        const n = new Intl.DisplayNames([navigator.language], { type: 'language' });
        return { es: n.of('es'), fi: n.of('fi'), zh: n.of('zh-Hans'), fr: n.of('fr'), en: n.of('en') };
      });
      const byName = (a, b) => new Intl.Collator().compare(a.name, b.name);
      const expected = [
        ...[{ code: 'es', checked: true, name: names.es, ready: true },
          { code: 'fi', checked: true, name: names.fi, ready: false },
          { code: 'zh', checked: true, name: names.zh, ready: false }].sort(byName),
        ...[{ code: 'fr', checked: false, name: names.fr, ready: false },
          { code: 'en', checked: false, name: names.en, ready: false },
          { code: 'not a tag', checked: false, name: 'not a tag', ready: false }].sort(byName),
      ];
      assert.deepEqual(await lpRows(ui, '#lp-list'), expected);
      assert.equal(answered.asked, true);
      assert.deepEqual(answered.langs.map((l) => l.code).sort(), ['en', 'es', 'fi', 'fr', 'not a tag', 'zh']);
    });
  });

  test('a web view language that is no language tag (the C locale) names the languages in English', async () => {
    await withPanel({}, async (ui) => {
      const names = await ui.page.evaluate(async () => {
        const { lpName } = await import('/settings.js');
        Object.defineProperty(Navigator.prototype, 'language', { get: () => 'C' });
        const english = new Intl.DisplayNames(['en'], { type: 'language' });
        return { shown: [lpName('fr'), lpName('zh-tw')], english: [english.of('fr'), english.of('zh-Hant')] };
      });
      assert.deepEqual(names.shown, names.english);
    });
  });

  test('Download stores the ticked languages and words the outcome', async () => {
    const cases = [
      { button: '#lp-dl', reply: [], sent: [], msg: 'Languages ready.' },
      { button: '#lp-all', reply: [{ state: 'installed' }], sent: ['en', 'fr'], msg: 'Languages ready.' },
      { button: '#lp-dl', reply: [{ state: 'installed' }, { state: 'declined', package: 'apertium-en-fr' }],
        sent: ['en', 'fr'], msg: 'Some languages are not downloaded yet. Click Download again to finish.' },
      { button: '#lp-dl', reply: [{ state: 'failed' }], sent: ['en', 'fr'],
        msg: 'Some languages are not downloaded yet. Click Download again to finish.' },
      { button: '#lp-dl', error: 'the on-device helper is missing from this install', sent: ['en', 'fr'],
        msg: 'the on-device helper is missing from this install', rendered: false },
      { button: '#lp-dl', reply: { state: 'installed' }, sent: ['en', 'fr'],
        msg: 'Some languages are not downloaded yet. Click Download again to finish.' },
    ];
    // The fake keeps the choice as the native side does, so the redrawn list shows it ticked.
    let stored = [];
    const langpacks = () => ({
      asked: true, langs: ['en', 'fr'].map((code) => ({ code, checked: stored.includes(code), ready: false })),
    });
    await withPanel({ langpacks_cmd: langpacks }, async (ui) => {
      await openPanel(ui);
      await ui.until(async () => (await lpRows(ui, '#lp-list')).length === 2, 'list shown');
      for (const c of cases) {
        const what = `${c.button} ${JSON.stringify(c.reply ?? c.error)}`;
        const held = ui.bridge.hold('prepare_langpacks_cmd');
        const renders = ui.calls('langpacks_cmd').length;
        await ui.page.click(c.button);
        const call = await held.next();
        assert.deepEqual(call.args, { langs: c.sent }, what);
        stored = call.args.langs;
        assert.equal(await ui.text('#lp-msg'), "The system's package installer is open: confirm the download for each language.", what);
        if (c.error) call.fail(c.error);
        else call.reply(c.reply);
        await ui.until(async () => (await ui.text('#lp-msg')) === c.msg, what);
        await ui.settle();
        assert.equal(ui.calls('langpacks_cmd').length > renders, c.rendered !== false, `${what}: rendered again`);
      }
    });
  });

  test('the panel\'s list is filled at start, and again 50 ms after each click on the settings button', async () => {
    const packs = { asked: true, langs: [{ code: 'de', checked: true, ready: true }, { code: 'fr', checked: false, ready: false }] };
    await withPanel({ langpacks_cmd: packs }, async (ui) => {
      await ui.until(() => ui.calls('langpacks_cmd').length === 1, 'filled at start');
      await ui.page.keyboard.press('Control+Comma');
      assert.equal(await ui.isHidden('#settings-panel'), false);
      assert.deepEqual((await lpRows(ui, '#lp-list')).map((r) => `${r.code} ${r.checked} ${r.ready}`),
        ['de true true', 'fr false false']);
      await ui.page.keyboard.press('Control+Comma');
      await ui.tick(100);
      assert.equal(ui.calls('langpacks_cmd').length, 1, 'Ctrl+comma asks nothing');
      await ui.page.click('#settings-btn');
      await ui.tick(49);
      assert.equal(ui.calls('langpacks_cmd').length, 1);
      await ui.tick(1);
      await ui.until(() => ui.calls('langpacks_cmd').length === 2, 'rendered again');
    });
  });

  test('a ✓ marks exactly the languages the reply calls ready, in the first-run card and in the panel', async () => {
    const langs = [
      { code: 'en', checked: true, ready: true },
      { code: 'fr', checked: true, ready: false },
      { code: 'es', checked: false, ready: false },
      { code: 'ca', checked: false, ready: true },
    ];
    const handlers = { engine_status_cmd: { available: true, ane: true }, langpacks_cmd: { asked: false, langs } };
    await withPanel(handlers, async (ui) => {
      await ui.until(async () => !(await ui.isHidden('#lp-first')), 'card shown');
      await ui.until(async () => (await lpRows(ui, '#lp-list')).length === 4, 'panel filled');
      const marks = async (list) => Object.fromEntries((await lpRows(ui, list)).map((r) => [r.code, r.ready]));
      const expected = { en: true, fr: false, es: false, ca: true };
      assert.deepEqual(await marks('#lp-first-list'), expected);
      assert.deepEqual(await marks('#lp-list'), expected);
    });
  });

  test('the first-run card comes up only while no choice is stored and the helper is there', async () => {
    const some = [{ code: 'en', checked: true, ready: false }];
    const cases = [
      { what: 'no helper', engine: { available: false, ane: false }, packs: { asked: false, langs: some }, shown: false },
      { what: 'status fails', engine: fails('engine status: broken'), packs: { asked: false, langs: some }, shown: false },
      { what: 'already asked', engine: { available: true, ane: true }, packs: { asked: true, langs: some }, shown: false },
      { what: 'no languages', engine: { available: true, ane: true }, packs: { asked: false, langs: [] }, shown: false },
      { what: 'no list', engine: { available: true, ane: true }, packs: { asked: false }, shown: false },
      { what: 'first run', engine: { available: true, ane: false }, packs: { asked: false, langs: some }, shown: true },
    ];
    for (const c of cases) {
      await withPanel({ engine_status_cmd: c.engine, langpacks_cmd: c.packs }, async (ui) => {
        await ui.until(() => ui.calls('engine_status_cmd').length === 2, `${c.what}: engine asked`);
        await ui.settle();
        assert.equal(await ui.isHidden('#lp-first'), !c.shown, c.what);
        if (c.shown) assert.deepEqual((await lpRows(ui, '#lp-first-list')).map((r) => r.code), ['en']);
      });
    }
  });

  test('the card hides at Later with no call, and 1.2 s after a finished download', async () => {
    const handlers = {
      engine_status_cmd: { available: true, ane: true },
      langpacks_cmd: { asked: false, langs: [{ code: 'en', checked: true, ready: false }] },
    };
    await withPanel(handlers, async (ui) => {
      await ui.until(async () => !(await ui.isHidden('#lp-first')), 'card shown');
      const before = ui.bridge.calls.length;
      await ui.page.click('#lp-first-later');
      assert.equal(await ui.isHidden('#lp-first'), true);
      await ui.settle();
      assert.deepEqual(ui.bridge.calls.slice(before), []);
    });
    await withPanel({ ...handlers, prepare_langpacks_cmd: [{ state: 'declined' }] }, async (ui) => {
      await ui.until(async () => !(await ui.isHidden('#lp-first')), 'card shown');
      await ui.page.click('#lp-first-dl');
      await ui.until(async () => (await ui.text('#lp-first-msg')).startsWith('Some languages'), 'not done');
      await ui.tick(5000);
      assert.equal(await ui.isHidden('#lp-first'), false, 'stays while languages are missing');
      ui.bridge.on('prepare_langpacks_cmd', []);
      await ui.page.click('#lp-first-all');
      await ui.until(async () => (await ui.text('#lp-first-msg')) === 'Languages ready.', 'done');
      assert.deepEqual(ui.calls('prepare_langpacks_cmd').at(-1), { langs: ['en'] });
      await ui.tick(1100);
      assert.equal(await ui.isHidden('#lp-first'), false);
      await ui.tick(100);
      assert.equal(await ui.isHidden('#lp-first'), true);
    });
  });
});

describe('dictation languages', () => {
  test('one row per code in code order, then Whisper; states worded', async () => {
    const cases = [
      { reply: {
        apple: {
          fr: { state: 'downloading', pct: 40 },
          de: { state: 'failed', reason: 'no network' },
          ja: {},
          en: { state: 'installed', reason: 'ignored' },
          es: { state: 'paused-by-user' },
        },
      },
      rows: (n) => [`○|${n.de}|failed — no network`, `✓|${n.en}|installed +ok`, `○|${n.es}|paused-by-user`,
        `○|${n.fr}|downloading 40%`, `○|${n.ja}|not on this computer`, '○|Whisper — all other languages|not on this computer'] },
      { reply: { apple: { 'not a tag': { state: 'queued' } }, whisper: { state: 'whisper', reason: 'fallback' } },
        rows: () => ['○|not a tag|queued', '○|Whisper — all other languages|via Whisper'] },
      { reply: fails('unexpected reply from asr_models.py: empty input'),
        text: 'unexpected reply from asr_models.py: empty input' },
    ];
    await withPanel({}, async (ui) => {
      const names = await ui.page.evaluate(() => {
        const n = new Intl.DisplayNames([navigator.language], { type: 'language' });
        return Object.fromEntries(['de', 'en', 'es', 'fr', 'ja'].map((c) => [c, n.of(c)]));
      });
      for (const c of cases) {
        ui.bridge.on('asr_models_cmd', c.reply);
        await ui.page.evaluate(async () => (await import('/settings.js')).refreshAsr());
        if (c.rows) assert.deepEqual(await modelRows(ui, '#asr-list'), c.rows(names));
        else assert.equal(await ui.text('#asr-list'), c.text);
      }
    });
  });

  test('the list refreshes every 3 s while the panel is open, one call at a time', async () => {
    await withPanel({}, async (ui) => {
      await ui.until(() => ui.calls('asr_models_cmd').length === 1, 'asked at start');
      const asked = () => ui.calls('asr_models_cmd').length;
      await ui.tick(3000);
      assert.equal(asked(), 1, 'panel closed');
      const held = ui.bridge.hold('asr_models_cmd');
      await openPanel(ui);
      await ui.tick(2950);
      const slow = await held.next();
      await ui.tick(3000);
      assert.equal(asked(), 2, 'a tick finding one pending is skipped');
      slow.reply({ apple: {} });
      await ui.settle();
      await ui.tick(3000);
      assert.equal(asked(), 3);
      (await held.next()).reply({ apple: {} });
      await ui.page.click('#settings-btn');
      await ui.tick(6000);
      assert.equal(asked(), 3, 'closing the panel stops the refresh');
    });
  });
});

describe('speech folder', () => {
  test('a chosen folder is shown and stored; a cancel changes nothing; a failure is shown', async () => {
    const settings = { target_lang: 'ko', tts_output_dir: '/home/ana/Downloads', other: 1 };
    await withPanel({ get_settings_cmd: settings }, async (ui) => {
      await ui.until(async () => (await ui.text('#tts-dir')) === '/home/ana/Downloads', 'folder at start');
      await openPanel(ui);
      const cases = [
        { pick: '/home/ana/Spoken words', shown: '/home/ana/Spoken words', stored: '/home/ana/Spoken words' },
        { pick: null, shown: '/home/ana/Spoken words', stored: null },
        { pick: fails('no folder dialog on this desktop'), shown: '/home/ana/Spoken words', stored: null,
          banner: 'Folder picker error: no folder dialog on this desktop' },
      ];
      for (const c of cases) {
        ui.bridge.on('pick_folder_cmd', c.pick);
        const writes = ui.calls('set_settings_cmd').length;
        await ui.page.click('#tts-dir-btn');
        await ui.until(() => ui.calls('pick_folder_cmd').length > 0, 'picker asked');
        await ui.settle();
        assert.equal(await ui.text('#tts-dir'), c.shown);
        const written = ui.calls('set_settings_cmd').slice(writes);
        assert.deepEqual(written, c.stored === null ? []
          : [{ settings: { ...settings, tts_output_dir: c.stored } }]);
        if (c.banner) assert.equal(await ui.text('#banner'), c.banner);
      }
    });
  });
});

describe('untrusted text', () => {
  test('text from outside is shown literally, never as markup', async () => {
    const evil = '<img src=x onerror="document.title=\'owned\'">';
    const handlers = {
      get_settings_cmd: { target_lang: 'ko', tts_output_dir: evil },
      account_status_cmd: { signed_in: true, email: evil, plan: evil, online_enabled: false },
      check_models_cmd: { models: [{ name: evil, what: evil, installed: false }] },
      asr_models_cmd: { apple: {}, whisper: { state: 'failed', reason: evil } },
      set_backend_cmd: fails(evil),
    };
    await withPanel(handlers, async (ui) => {
      await openPanel(ui);
      await ui.until(async () => (await ui.text('#acct-email')) === evil, 'account shown');
      await ui.until(async () => (await modelRows(ui, '#models-list')).length === 1, 'models shown');
      await ui.until(async () => (await ui.text('#asr-list')).includes('failed'), 'dictation shown');
      await ui.page.click('#nimbo-save');
      await ui.until(async () => (await ui.text('#nimbo-msg')) === evil, 'error shown');
      assert.equal(await ui.text('#tts-dir'), evil);
      assert.equal(await ui.text('#acct-plan'), evil.charAt(0).toUpperCase() + evil.slice(1).toLowerCase());
      assert.deepEqual(await modelRows(ui, '#models-list'), [`○|${evil}|${evil}`]);
      assert.deepEqual(await modelRows(ui, '#asr-list'), [`○|Whisper — all other languages|failed — ${evil}`]);
      assert.equal(await ui.page.evaluate(() => document.querySelector('#settings-panel img')), null);
      assert.notEqual(await ui.page.title(), 'owned');
    });
  });
});
