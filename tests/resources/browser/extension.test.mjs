// The translating extension in Debian's Chromium: it sends a page's text to the translation
// server (here on a free port, with a stand-in `ov` that upper-cases) and puts the answer in
// place, also for text the page adds later.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, "../../../resources/browser");
const require = createRequire(path.resolve(here, "../../page/package.json"));
const { chromium } = require("playwright-core");

const FAKE_OV = `#!/usr/bin/python3
import os, sys
with open(os.environ["FAKE_OV_LOG"], "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\\n")
sys.stdout.write(sys.stdin.read().upper() + "\\n")
`;

const PAGES = {
  "/german": `<!DOCTYPE html><html lang="de"><head><title>Seite</title></head><body>
    <p id="first">Guten Morgen</p><pre id="code">bleibt so</pre>
    <script>setTimeout(() => { const p = document.createElement("p"); p.id = "late";
      p.textContent = "Später Text"; document.body.appendChild(p); }, 1500);</script>
    </body></html>`,
  "/english": `<!DOCTYPE html><html lang="en"><body><p id="first">Already English</p></body></html>`,
};

let tmp, site, server, context, log;

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForPort(port) {
  for (let i = 0; i < 100; i++) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => { socket.end(); resolve(true); });
      socket.on("error", () => resolve(false));
    });
    if (up) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing listens on ${port}`);
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-ext-"));
  const port = await freePort();

  // The extension as shipped, pointed at this test's server port.
  const extension = path.join(tmp, "extension");
  fs.cpSync(path.join(source, "extension"), extension, { recursive: true });
  for (const name of fs.readdirSync(extension)) {
    const file = path.join(extension, name);
    fs.writeFileSync(file, fs.readFileSync(file, "utf8").replaceAll("8766", String(port)));
  }

  fs.mkdirSync(path.join(tmp, "bin"));
  fs.writeFileSync(path.join(tmp, "bin/ov"), FAKE_OV, { mode: 0o755 });
  log = path.join(tmp, "ov.log");
  server = spawn("/usr/bin/python3", [path.join(source, "translate_server.py")], {
    stdio: "inherit",
    env: {
      HOME: tmp, PATH: `${tmp}/bin:/usr/bin:/bin`, FAKE_OV_LOG: log,
      OV_TEST_TRANSLATE_PORT: String(port), OV_TEST_OVERRIDES: "1", PYTHONDONTWRITEBYTECODE: "1",
    },
  });
  await waitForPort(port);

  site = http.createServer((req, res) => {
    const page = PAGES[req.url];
    res.writeHead(page ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
    res.end(page || "missing");
  });
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));

  context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--no-first-run", "--lang=en-US",
      `--load-extension=${extension}`, `--disable-extensions-except=${extension}`,
    ],
    ignoreDefaultArgs: ["--disable-extensions", "--disable-component-extensions-with-background-pages"],
  });
});

after(async () => {
  await context?.close();
  server?.kill();
  await new Promise((resolve) => (site ? site.close(resolve) : resolve()));
  fs.rmSync(tmp, { recursive: true, force: true });
});

const siteUrl = (p) => `http://127.0.0.1:${site.address().port}${p}`;
const text = (page, selector) => page.locator(selector).textContent();

test("translates the page's text in place, and text the page adds later", async () => {
  const page = await context.newPage();
  await page.goto(siteUrl("/german"));
  await page.waitForFunction(() => document.getElementById("first").textContent === "GUTEN MORGEN",
    null, { timeout: 20000 });
  assert.equal(await text(page, "#code"), "bleibt so");
  await page.waitForFunction(() => document.getElementById("late")?.textContent === "SPÄTER TEXT",
    null, { timeout: 20000 });
  assert.match(fs.readFileSync(log, "utf8"), /^translate --to en -$/m);
  await page.close();
});

test("leaves a page alone that is already in the target language", async () => {
  const before = fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "";
  const page = await context.newPage();
  await page.goto(siteUrl("/english"));
  await page.waitForTimeout(1500);
  assert.equal(await text(page, "#first"), "Already English");
  assert.equal(fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "", before);
  await page.close();
});
