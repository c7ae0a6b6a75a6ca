// Drives the real page in Debian's Chromium: one browser and one page server per test file, a fresh
// browser context, fake bridge and (optionally) fake clock per test. Every test ends by checking
// that the page caused no security-policy violation and no uncaught error.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

import { FakeBridge } from './bridge.mjs';
import { loadEmbeddedFiles, startPageServer } from './server.mjs';

const START = new Date('2030-01-01T08:00:00Z').getTime();

let browser = null;
let server = null;
let home = null;

// Call once at the top of a test file.
export function usePageSuite() {
  before(async () => {
    server = await startPageServer(loadEmbeddedFiles());
    home = mkdtempSync(path.join(os.tmpdir(), 'orvane-page-'));
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--no-first-run'],
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, '.config'),
        XDG_CACHE_HOME: path.join(home, '.cache'),
        XDG_DATA_HOME: path.join(home, '.local', 'share'),
      },
    });
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });
}

export function pageServerUrl() {
  return server.url;
}

// What the native side answers when a test says nothing else: settings on record, no on-device
// helper, the model server offline.
export const BASE_HANDLERS = Object.freeze({
  get_settings_cmd: () => ({ target_lang: 'ko', model: null, theme: 'light', extra_key: 'kept' }),
  set_settings_cmd: null,
  engine_status_cmd: { available: false, ane: false },
  engine_languages_cmd: [],
  set_engine_cmd: null,
  server_status_cmd: false,
  list_models_cmd: () => { throw 'list models: connection refused'; },
  default_model_cmd: 'hy-mt1.5-7b',
  translate_cmd: ({ text }) => ({ text: `T(${text})`, detected_src: 'en', engine: 'local' }),
  'clipboard.writeText': null,
});

class PageUnderTest {
  constructor(page, bridge, clock) {
    this.page = page;
    this.bridge = bridge;
    this.clock = clock;
    this.errors = [];
  }

  // Advances the page's fake clock, firing due timers, then lets the bridge's answers land.
  async tick(ms) {
    assert.ok(this.clock, 'tick needs the fake clock');
    await this.page.clock.runFor(ms);
    await this.settle();
  }

  // Gives calls already made a moment to travel to the fake bridge and their answers to land, so
  // that a test can also check that something did NOT happen.
  async settle() {
    for (let i = 0; i < 3; i++) {
      await this.page.evaluate(() => new Promise((r) => queueMicrotask(r)));
      await new Promise((r) => setTimeout(r, 15));
    }
  }

  // Waits (in real time) until fn() is truthy; answers its value.
  async until(fn, what = 'condition', timeoutMs = 3000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await fn();
      if (last) return last;
      if (Date.now() > deadline) assert.fail(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await new Promise((r) => setTimeout(r, 15));
    }
  }

  text(selector) {
    return this.page.locator(selector).textContent();
  }

  value(selector) {
    return this.page.locator(selector).inputValue();
  }

  isHidden(selector) {
    return this.page.locator(selector).evaluate((el) => el.hidden);
  }

  // Types into the input box as a user would (one input event per character).
  async type(text) {
    await this.page.locator('#input').pressSequentially(text);
  }

  calls(name) {
    return this.bridge.callsOf(name);
  }

  assertClean() {
    assert.deepEqual(this.bridge.violations, [], 'security-policy violations');
    assert.deepEqual(this.errors, [], 'console policy errors and uncaught page errors');
  }
}

// Opens the page with a fresh fake bridge and runs body(ui). Options:
// - handlers: command answers, merged over BASE_HANDLERS unless `bare` (then every other command
//   is unknown, as before the native side implements it);
// - clock: fake timers, paused right after load (default true);
// - delayApiMs: the bridge appears only that many milliseconds after the page starts;
// - colorScheme, reducedMotion: the system appearance the page sees at start (Playwright's media
//   emulation; ui.page.emulateMedia changes it later).
export async function withPage(options, body) {
  const {
    handlers = {}, bare = false, clock = true, delayApiMs = 0, colorScheme = 'light',
    reducedMotion = 'no-preference',
  } = options;
  const context = await browser.newContext({ viewport: { width: 900, height: 500 }, colorScheme, reducedMotion });
  try {
    const page = await context.newPage();
    const bridge = new FakeBridge(bare ? handlers : { ...BASE_HANDLERS, ...handlers });
    const ui = new PageUnderTest(page, bridge, clock);
    page.on('console', (msg) => {
      if (/Content Security Policy|Refused to/i.test(msg.text())) ui.errors.push(msg.text());
    });
    page.on('pageerror', (err) => ui.errors.push(`uncaught: ${err.message}`));
    await bridge.attach(page, { delayMs: delayApiMs });
    if (clock) await page.clock.install({ time: START });
    await page.goto(`${server.url}/index.html`);
    if (clock) {
      await page.clock.pauseAt(START + 1000);
      await ui.settle();
    }
    await body(ui);
    ui.assertClean();
  } finally {
    await context.close();
  }
}
