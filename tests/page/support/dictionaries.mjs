// The interface translator's dictionaries as the page defines them, read by running the embedded
// i18n.js in a small sandbox, and the check that texts have entries in every language.

import vm from 'node:vm';

import { EXEMPT } from './exempt.mjs';

// i18n.js imports each language's file by a default import; the sandbox runs it as a script, with
// those names bound to the files' entries (loaded as the modules they are) and its exports kept
// as plain declarations.
const IMPORT = /^import (\w+) from '\.\/([\w/.-]+)';$/gm;
const EXPORT = /^export (?=(?:async )?function |const |let |class )/gm;

async function importModule(files, key) {
  const body = files.get(key);
  if (!body) throw new Error(`i18n.js imports ${key}, which is not embedded`);
  return import(`data:text/javascript;base64,${Buffer.from(body).toString('base64')}`);
}

// Runs the script with just enough of a window for it to define its tables; answers
// { dicts, rows, norm, languages } (languages: the seven with dictionaries, in LOCALES order; rows:
// [key, value in each of them], one a key). `files` maps embedded paths ("/i18n.js") to contents.
// Every language's file must hold the same keys in the same order: anything else is an error here.
export async function loadDictionaries(files) {
  const source = String(files.get('/i18n.js'));
  const sandbox = {
    navigator: { languages: ['en-US'], language: 'en-US' },
    document: { readyState: 'loading', addEventListener() {} },
    queueMicrotask() {},
  };
  sandbox.window = sandbox;
  for (const [, name, file] of source.matchAll(IMPORT)) {
    sandbox[name] = (await importModule(files, `/${file}`)).default;
  }
  const context = vm.createContext(sandbox);
  const script = `'use strict';\n${source.replace(IMPORT, '').replace(EXPORT, '')}`;
  vm.runInContext(script, context, { filename: 'i18n.js' });
  const read = (expr) => vm.runInContext(expr, context);
  const languages = Array.from(read('LOCALES')).filter((code) => code !== 'en');
  const entries = read('ENTRIES');
  const lists = languages.map((code) => {
    if (!Array.isArray(entries[code])) throw new Error(`no entries for ${code}`);
    return entries[code];
  });
  const rows = lists[0].map((first, i) => [first[0], ...lists.map((list, l) => {
    const entry = list[i];
    if (!Array.isArray(entry) || entry[0] !== first[0]) {
      throw new Error(`${languages[l]} entry ${i} is ${JSON.stringify(entry && entry[0])}, not ${JSON.stringify(first[0])}`);
    }
    return entry[1];
  })]);
  lists.forEach((list, l) => {
    if (list.length !== rows.length) throw new Error(`${languages[l]} holds ${list.length} entries, not ${rows.length}`);
  });
  return { dicts: sandbox.OVI18N_DICTS, rows, norm: read('norm'), languages };
}

// For each text that is neither exempt nor a key of all seven dictionaries: "text" (lacks fr, de).
export function missingEntries(texts, { dicts, norm, languages }) {
  const own = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);
  const problems = [];
  for (const text of new Set(Array.from(texts, (t) => norm(t)))) {
    if (!text || EXEMPT.has(text)) continue;
    const lacking = languages.filter((code) => !own(dicts[code], text));
    if (lacking.length > 0) problems.push(`${JSON.stringify(text)} (lacks ${lacking.join(', ')})`);
  }
  return problems;
}
