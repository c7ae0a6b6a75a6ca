// The interface translator's dictionaries as the page defines them, read by running the embedded
// i18n.js in a small sandbox, and the check that texts have entries in every language.

import vm from 'node:vm';

import { EXEMPT } from './exempt.mjs';

// Runs the script with just enough of a window for it to define its tables; answers
// { dicts, rows, norm, languages } (languages: the seven with dictionaries, in LOCALES order).
export function loadDictionaries(source) {
  const sandbox = {
    navigator: { languages: ['en-US'], language: 'en-US' },
    document: { readyState: 'loading', addEventListener() {} },
    queueMicrotask() {},
  };
  sandbox.window = sandbox;
  const context = vm.createContext(sandbox);
  vm.runInContext(String(source), context, { filename: 'i18n.js' });
  const read = (expr) => vm.runInContext(expr, context);
  const languages = Array.from(read('LOCALES')).filter((code) => code !== 'en');
  const rows = Array.from(read('I18N_ROWS'), (row) => Array.from(row));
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
