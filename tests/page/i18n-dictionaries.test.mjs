// The interface dictionaries as data: the same keys everywhere, keys in their normalised form, real
// values in the right script, and the symbols, placeholders and literals of each key kept.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { loadDictionaries } from './support/dictionaries.mjs';
import { loadEmbeddedFiles } from './support/server.mjs';

const { dicts, rows, norm, languages } = await loadDictionaries(loadEmbeddedFiles().files);
const FRAGMENTS = new Set(['smart-hint', 'nimbo-shared', 'deepl-key', 'browse-hint']);
const own = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

// Words that are spelled the same in that language as in English.
const SAME = {
  fr: new Set(['Document', 'Hindi', 'Forum']),
  es: new Set(['experimental', 'Hindi']),
  de: new Set(['Text', 'Status', 'Server', 'Hindi', 'Forum']),
};

// Text that stays as written inside a translation.
const LITERALS = ['Ctrl+,', 'Ctrl+C', 'Super+Shift+6', '~/.config/orvane/config.toml', ':fx', 'Nimbo', 'Orvane',
  'Voxen', 'WhatsApp', 'Telegram', 'DeepL', 'Papago', 'ChatGPT', 'MCP', 'claude_desktop_config.json',
  'Whisper', 'Dovrel VPN', 'Free Mobile', 'SMS', 'GPU', 'Linux', 'X11', 'XWayland', 'XInput 2', '#1', '24/7',
  'Settings › Developer › Edit Config', 'Settings › Apps & Connectors › Create', '{mother}', '{back}', 'xx',
  '/to-french'];

const leadingSymbols = (text) => text.match(/^[^\p{L}\p{N}({]*/u)[0];
const SCRIPTS = {
  'zh-Hans': /\p{Script=Han}/u, 'zh-Hant': /\p{Script=Han}/u,
  ja: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u, ko: /\p{Script=Hangul}/u,
};

test('all seven dictionaries hold the same keys, each once and in its normalised form', () => {
  assert.deepEqual(languages, ['fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko']);
  const keys = rows.map((r) => r[0]);
  assert.deepEqual(keys.filter((k, i) => keys.indexOf(k) !== i), [], 'keys given twice');
  for (const code of languages) assert.deepEqual(Object.keys(dicts[code]).sort(), [...keys].sort(), code);
  assert.deepEqual(keys.filter((k) => !FRAGMENTS.has(k) && norm(k) !== k), [], 'keys not normalised');
  assert.ok(Object.isFrozen(dicts) && languages.every((code) => Object.isFrozen(dicts[code])), 'frozen');
});

test('every value is a real translation in its own script', () => {
  const problems = [];
  for (const row of rows) {
    languages.forEach((code, i) => {
      const value = row[i + 1];
      if (typeof value !== 'string' || !value.trim()) problems.push(`${code} ${row[0]}: empty`);
      else if (value === row[0] && !(SAME[code] && SAME[code].has(value))) problems.push(`${code} ${row[0]}: English copy`);
      else if (SCRIPTS[code] && !SCRIPTS[code].test(value)) problems.push(`${code} ${row[0]}: not in its script`);
    });
  }
  assert.deepEqual(problems, []);
});

test('Traditional and Simplified Chinese keep to their own characters', () => {
  const simplifiedOnly = /[们这设语译载录为时与]/;
  const traditionalOnly = /[們這設語譯載錄為時與]/;
  const bad = (code, re) => Object.entries(dicts[code]).filter(([, v]) => re.test(v)).map(([k, v]) => `${k}: ${v}`);
  assert.deepEqual(bad('zh-Hant', simplifiedOnly), []);
  assert.deepEqual(bad('zh-Hans', traditionalOnly), []);
});

test('every value keeps its key\'s leading symbols, trailing ellipsis, placeholders and literals', () => {
  const problems = [];
  for (const row of rows) {
    const key = row[0];
    if (FRAGMENTS.has(key)) continue;
    const lead = leadingSymbols(key);
    const literals = LITERALS.filter((l) => key.includes(l));
    languages.forEach((code, i) => {
      const value = row[i + 1];
      if (lead && !value.startsWith(lead)) problems.push(`${code} ${key}: leading ${lead}`);
      if (key.endsWith('...') && !/(\.\.\.|…)$/.test(value)) problems.push(`${code} ${key}: ellipsis`);
      for (const l of literals) if (!value.includes(l)) problems.push(`${code} ${key}: ${l}`);
    });
  }
  assert.deepEqual(problems, []);
});

test('keys that no page test can record are present', () => {
  const keys = ['✓ Source copied to clipboard', '✓ Translation copied to clipboard',
    '✓ Command copied to clipboard', '✓ Address copied to clipboard', '✓ Voicemail email copied to clipboard',
    'This computer will stay awake while this is on - no sleep, no screen lock for as long as Orvane is running.',
    'It uses more battery on a laptop. Keep it on?', 'smart-hint', 'nimbo-shared', 'deepl-key'];
  for (const code of languages) assert.deepEqual(keys.filter((k) => !own(dicts[code], k)), [], code);
});

test('fragments hold inline markup only, keep their code elements and their placeholders', () => {
  const TAG = /<[^>]*>/g;
  const ALLOWED = /^<(?:\/(?:em|b|code|span)|(?:em|b|code|span)(?: (?:class|data-url)="[^"<>]*")*)>$/;
  const CODES = { 'smart-hint': [], 'nimbo-shared': ['ov'], 'deepl-key': [':fx'] };
  const codes = (html) => Array.from(html.matchAll(/<code>([^<]*)<\/code>/g), (m) => m[1]);
  for (const [name, english] of Object.entries(CODES)) {
    for (const code of languages) {
      const value = dicts[code][name];
      for (const tag of value.match(TAG) || []) assert.match(tag, ALLOWED, `${code} ${name}`);
      assert.equal(value.replace(TAG, '').includes('<'), false, `${code} ${name}: stray <`);
      assert.deepEqual(codes(value), english, `${code} ${name}: code elements`);
      if (name === 'smart-hint') {
        assert.ok(value.includes('{mother}'), `${code} smart-hint: {mother}`);
        assert.equal(value.split('{back}').length, 2, `${code} smart-hint: one {back}`);
      }
    }
  }
});
