// Serves the page exactly as the application embeds it: the files and the security policy come from
// the build's embedded-file table (printed by embedded-files-dump), not from the source folder.

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export const BUILD_DIR = path.resolve(process.env.ORVANE_BUILD_DIR || path.join(REPO, 'build'));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Reads the embedded files and the policy from the build: { policy, files: Map(path -> Buffer) }.
export function loadEmbeddedFiles() {
  const dump = path.join(BUILD_DIR, 'bin', 'embedded-files-dump');
  if (!existsSync(dump)) {
    throw new Error(`${dump} is missing: build the project first (ORVANE_BUILD_DIR names the build folder)`);
  }
  const parsed = JSON.parse(execFileSync(dump, { maxBuffer: 64 * 1024 * 1024 }).toString('utf8'));
  if (typeof parsed.policy !== 'string' || !parsed.policy || typeof parsed.files !== 'object') {
    throw new Error('embedded-files-dump printed no policy or no files');
  }
  const files = new Map(Object.entries(parsed.files)
    .map(([key, base64]) => [key, Buffer.from(base64, 'base64')]));
  return { policy: parsed.policy, files };
}

// Starts a server on a free loopback port; answers { url, close }.
export async function startPageServer({ policy, files }) {
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const key = pathname === '/' ? '/index.html' : pathname;
    const body = files.get(key);
    const headers = { 'Content-Security-Policy': policy, 'Cache-Control': 'no-store' };
    if (!body) {
      res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    headers['Content-Type'] = TYPES[path.extname(key)] || 'application/octet-stream';
    res.writeHead(200, headers);
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}
