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
import { loadDictionaries, missingEntries } from './dictionaries.mjs';
import { loadEmbeddedFiles, startPageServer } from './server.mjs';

const START = new Date('2030-01-01T08:00:00Z').getTime();

let browser = null;
let server = null;
let home = null;
let embedded = null;
let dictionaries = null;

// Call once at the top of a test file.
export function usePageSuite() {
  before(async () => {
    embedded = loadEmbeddedFiles();
    dictionaries = await loadDictionaries(embedded.files);
    server = await startPageServer(embedded);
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

// One embedded page file as text ("/main.js").
export function pageFile(name) {
  const body = embedded.files.get(name);
  assert.ok(body, `${name} is embedded`);
  return body.toString('utf8');
}

// The interface dictionaries the page embeds (see dictionaries.mjs); read once the suite has begun.
export function pageDictionaries() {
  assert.ok(dictionaries, 'the dictionaries are read before the first test');
  return dictionaries;
}

// Runs in the page before any page script: while English is in force, reports each text node the
// page adds or changes and each placeholder, title and aria-label it sets, under the interface
// translator's own rules (nothing inside a skipped, fragment or data-only element).
function installTextRecorder() {
  const SKIP = new Set(['SCRIPT', 'STYLE', 'CODE', 'PRE', 'TEXTAREA', 'SELECT', 'OPTION', 'OPTGROUP',
    'TEMPLATE']);
  const ATTRS = ['placeholder', 'title', 'aria-label'];
  const open = (el) => {
    for (let e = el; e; e = e.parentElement) {
      if (SKIP.has(e.tagName) || e.hasAttribute('data-i18n') || e.hasAttribute('data-no-i18n')) return false;
    }
    return true;
  };
  const english = () => !window.OVI18N || window.OVI18N.get() === 'en';
  const texts = [];
  const addTree = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      if (node.data.trim() && node.parentElement && open(node.parentElement)) texts.push(node.data);
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE || (node.parentElement && !open(node.parentElement))) return;
    for (const attr of ATTRS) if (node.hasAttribute(attr)) texts.push(node.getAttribute(attr));
    if (open(node)) for (const child of node.childNodes) addTree(child);
  };
  new MutationObserver((records) => {
    if (!english()) return;
    for (const r of records) {
      if (r.type === 'childList') r.addedNodes.forEach(addTree);
      else if (r.type === 'characterData') addTree(r.target);
      else if (r.target.hasAttribute(r.attributeName) && (!r.target.parentElement || open(r.target.parentElement))) {
        texts.push(r.target.getAttribute(r.attributeName));
      }
    }
    if (texts.length > 0) window.__ovRecordTexts(texts.splice(0));
  }).observe(document, {
    subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ATTRS,
  });
}

// Texts the scripts wrote that they hold as whole string literals, without entries in every
// interface language.
function scriptTextsWithoutEntries(recorded) {
  const sources = ['/main.js', '/addresses.js', '/shell.js', '/header.js', '/text.js', '/smart.js', '/speech.js',
    '/serve-api.js', '/jobs.js', '/voxen.js', '/update.js'].map(pageFile);
  const literal = (text) => sources.some((src) => ['\'', '"', '`'].some((q) => src.includes(q + text + q)));
  return missingEntries(Array.from(recorded).filter(literal), pageDictionaries());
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
  // The settings panel's start-up loads, answered quietly so that no test sees their failures.
  check_models_cmd: { models: [] },
  asr_models_cmd: { apple: {}, whisper: { state: 'whisper' } },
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
// - locale: the browser's language ("en-US" unless named);
// - storage: local storage entries the page finds at its first load;
// - beforeLoad: async (page) => …, run just before the page is opened;
// - colorScheme, reducedMotion: the system appearance the page sees at start (Playwright's media
//   emulation; ui.page.emulateMedia changes it later).
export async function withPage(options, body) {
  const {
    handlers = {}, bare = false, clock = true, delayApiMs = 0, locale = 'en-US', storage = null,
    beforeLoad = null, colorScheme = 'light', reducedMotion = 'no-preference',
  } = options;
  const context = await browser.newContext({
    viewport: { width: 900, height: 500 }, locale, colorScheme, reducedMotion,
  });
  try {
    const page = await context.newPage();
    const recorded = new Set();
    await page.exposeBinding('__ovRecordTexts', (_source, texts) => {
      for (const t of texts) recorded.add(t);
    });
    await page.addInitScript(installTextRecorder);
    if (storage) {
      await page.goto(`${server.url}/seed-storage`);
      await page.evaluate((entries) => {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
    }
    if (beforeLoad) await beforeLoad(page);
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
      // A slow machine may have let the page's clock run past the usual pause point already,
      // or past the next one while this call was on its way: aim further ahead each time.
      for (let attempt = 0, margin = 200; ; attempt += 1, margin *= 4) {
        const now = await page.evaluate(() => Date.now());
        try {
          await page.clock.pauseAt(Math.max(START + 1000, now + margin));
          break;
        } catch (err) {
          if (attempt >= 4 || !/to the past/.test(String(err))) throw err;
        }
      }
      await ui.settle();
    }
    await body(ui);
    ui.assertClean();
    await ui.settle();
    assert.deepEqual(scriptTextsWithoutEntries(recorded), [],
      'texts the scripts wrote without entries in every interface language');
  } finally {
    await context.close();
  }
}
