// The compatibility API as real client libraries see it: the official DeepL client for Node and
// the MCP SDK's client over streamable HTTP and over standard input and output. The server runs
// from this checkout as the application starts it, translating through the on-device route
// (Apertium's English → Spanish pair), so no model server is involved.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import * as deepl from 'deepl-node';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const CHECKOUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const SCRIPT = path.join(CHECKOUT, 'resources', 'scripts', 'compat_api.py');
const BUILD_BIN = path.join(CHECKOUT, 'build', 'bin');
const PYTHON = process.env.OV_PYTHON || '/usr/bin/python3';
const KEY = '5f0c2a9e-7d41-4b3a-9e62-0d8c1f4a7b35:fx';
const SENTENCES = ['The house is big.', 'I like the blue car.', 'We are going to the beach today.'];

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

let home;
let port;
let server;
let serverErrors = '';
let base;

// What the process's children see: the throwaway HOME holds the configuration (on-device route
// on, no model server), and the build folder is not on PATH.
before(async () => {
  home = mkdtempSync(path.join(os.tmpdir(), 'orvane-clients-'));
  mkdirSync(path.join(home, '.config', 'orvane'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'orvane', 'config.toml'),
    'base_url = "http://127.0.0.1:9/v1"\napi_key = "none"\nmodel = "none"\n\n[targets]\nes = "Spanish"\n\n[ane]\nenabled = true\n', { mode: 0o600 });
  process.env.HOME = home;
  process.env.PATH = (process.env.PATH || '/usr/bin:/bin').split(':').filter((d) => path.resolve(d) !== BUILD_BIN).join(':');

  port = await freePort();
  base = `http://127.0.0.1:${port}`;
  // As the application starts it: the interpreter and the script, the key only in the
  // environment, its tools folder first on PATH, a process group of its own.
  server = spawn(PYTHON, [SCRIPT, '--host', '127.0.0.1'], {
    env: { ...process.env, OV_COMPAT_KEY: KEY, OV_COMPAT_PORT: String(port), PATH: `${BUILD_BIN}:${process.env.PATH}` },
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  server.stderr.on('data', (chunk) => { serverErrors += chunk; });
  for (let i = 0; ; i++) {
    try {
      const usage = await fetch(`${base}/v2/usage`, { headers: { Authorization: `DeepL-Auth-Key ${KEY}` } });
      if (usage.ok) break;
    } catch (_) { /* not listening yet */ }
    if (i >= 200 || server.exitCode !== null) assert.fail(`the server did not start: ${serverErrors}`);
    await new Promise((r) => setTimeout(r, 50));
  }
});

after(async () => {
  if (server && server.exitCode === null) {
    const ended = new Promise((r) => server.once('exit', r));
    process.kill(-server.pid, 'SIGTERM');
    await ended;
  }
  if (home) rmSync(home, { recursive: true, force: true });
});

describe('DeepL client', () => {
  test('translates one text and a list, each item as if alone, and reads the usage', async () => {
    const translator = new deepl.Translator(KEY, { serverUrl: base, maxRetries: 0 });
    const single = await translator.translateText(SENTENCES[0], 'en', 'es');
    assert.equal(single.detectedSourceLang, 'en');
    assert.match(single.text, /casa/i);
    const alone = [];
    for (const sentence of SENTENCES) alone.push((await translator.translateText(sentence, 'en', 'es')).text);
    const batch = await translator.translateText(SENTENCES, 'en', 'es');
    assert.deepEqual(batch.map((r) => r.text), alone);

    const usage = await translator.getUsage();
    assert.ok(usage.character.count >= [...SENTENCES[0]].length + 2 * SENTENCES.join('').length,
      `usage counts what was translated (${usage.character.count})`);
    assert.equal(usage.character.limit, 1000000000000);
  });

  test('a wrong key is an AuthorizationError', async () => {
    const translator = new deepl.Translator('00000000-0000-0000-0000-000000000000:fx', { serverUrl: base, maxRetries: 0 });
    await assert.rejects(translator.translateText('Hello', 'en', 'es'), deepl.AuthorizationError);
  });
});

// Connects, lists the tools and calls "translate-text" once.
async function useTools(transport) {
  const client = new Client({ name: 'orvane-client-test', version: '1.0.0' });
  await client.connect(transport);
  try {
    const { tools } = await client.listTools();
    const tool = tools.find((t) => t.name === 'translate-text');
    assert.ok(tool, 'the tool is listed');
    assert.deepEqual([...tool.inputSchema.required].sort(), ['target_lang', 'text']);
    assert.ok(tool.inputSchema.properties.source_lang, 'source_lang is offered');
    const result = await client.callTool({
      name: 'translate-text', arguments: { text: SENTENCES[1], target_lang: 'es', source_lang: 'en' },
    });
    assert.equal(result.isError ?? false, false, JSON.stringify(result));
    assert.match(result.content[0].text, /coche/i);
    return client.getServerVersion();
  } finally {
    await client.close();
  }
}

describe('MCP SDK client', () => {
  test('over streamable HTTP with the key as a bearer token, then in the address alone', async () => {
    const bearer = new StreamableHTTPClientTransport(new URL(`${base}/mcp`), {
      requestInit: { headers: { Authorization: `Bearer ${KEY}` } },
    });
    assert.equal((await useTools(bearer)).name, 'orvane');
    const inAddress = new StreamableHTTPClientTransport(new URL(`${base}/mcp?auth_key=${encodeURIComponent(KEY)}`));
    assert.equal((await useTools(inAddress)).name, 'orvane');
  });

  test('a wrong key is refused before any method runs', async () => {
    const transport = new StreamableHTTPClientTransport(new URL(`${base}/mcp`), {
      requestInit: { headers: { Authorization: 'Bearer wrong' } },
    });
    const client = new Client({ name: 'orvane-client-test', version: '1.0.0' });
    await assert.rejects(client.connect(transport));
  });

  test('over standard input and output, started from the command record with the default environment', async () => {
    // The record the Serve API tab shows for desktop AI clients.
    const record = { args: [SCRIPT, '--mcp-stdio'], command: PYTHON };
    const transport = new StdioClientTransport({ command: record.command, args: record.args, stderr: 'pipe' });
    assert.equal((await useTools(transport)).name, 'orvane');
  });
});
