// A recording stand-in for the native page bridge (window.__ORVANE__). Calls from the page travel
// to this test process, which answers them from a per-test table of handlers, can hold answers
// back, and can push events to the page's listeners.

// Runs in the page before any page script. It must not use eval: the page's policy applies.
function installPageSide({ delayMs }) {
  const listeners = new Map();
  const call = (name, args) => window.__ovFakeCall(name, args === undefined ? {} : args)
    .then((answer) => (answer.ok ? answer.value : Promise.reject(answer.error)));
  const api = {
    invoke: (name, args) => call(name, args),
    listen(name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      return () => listeners.get(name).delete(handler);
    },
    clipboard: { writeText: (text) => call('clipboard.writeText', { text }).then(() => undefined) },
  };
  Object.defineProperty(window, '__ovFakeEmit', {
    value(name, payload) {
      for (const handler of Array.from(listeners.get(name) || [])) {
        try {
          handler(payload);
        } catch (err) {
          console.error(err);
        }
      }
    },
  });
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__ovPolicyViolation(`${e.violatedDirective} blocked ${e.blockedURI || '(inline)'}`
      + ` at ${e.sourceFile}:${e.lineNumber}`);
  }, true);
  const install = () => { window.__ORVANE__ = api; };
  if (delayMs > 0) setTimeout(install, delayMs); else install();
}

// A reply the test sends later: bridge.hold(name) queues calls as Held entries.
class Held {
  constructor(args) {
    this.args = args;
    this.promise = new Promise((resolve, reject) => { this.resolve = resolve; this.reject = reject; });
  }

  reply(value) { this.resolve(value); }

  fail(message) { this.reject(message); }
}

export class FakeBridge {
  // handlers: { commandName: value | (args) => value | Promise }. A handler that throws or rejects
  // (with a string) makes the page's call reject with that string. Unknown names are answered
  // "Command {name} not found", as the native dispatcher does.
  constructor(handlers = {}) {
    this.handlers = new Map(Object.entries(handlers));
    this.calls = [];
    this.violations = [];
    this.page = null;
    this.heldQueues = new Map();
  }

  async attach(page, { delayMs = 0 } = {}) {
    this.page = page;
    await page.exposeBinding('__ovFakeCall', (_source, name, args) => this.answer(name, args));
    await page.exposeBinding('__ovPolicyViolation', (_source, text) => { this.violations.push(text); });
    await page.addInitScript(installPageSide, { delayMs });
  }

  on(name, handler) {
    this.handlers.set(name, handler);
    this.heldQueues.delete(name);
  }

  // From now on calls of `name` wait until the test answers them; next() yields each in turn.
  hold(name) {
    const queue = { items: [], waiters: [] };
    this.heldQueues.set(name, queue);
    this.handlers.set(name, (args) => {
      const held = new Held(args);
      const waiter = queue.waiters.shift();
      if (waiter) waiter(held); else queue.items.push(held);
      return held.promise;
    });
    return {
      next: () => new Promise((resolve) => {
        const item = queue.items.shift();
        if (item) resolve(item); else queue.waiters.push(resolve);
      }),
    };
  }

  async answer(name, args) {
    this.calls.push({ name, args });
    if (!this.handlers.has(name)) return { ok: false, error: `Command ${name} not found` };
    const handler = this.handlers.get(name);
    try {
      const value = typeof handler === 'function' ? await handler(args) : handler;
      return { ok: true, value: value === undefined ? null : value };
    } catch (err) {
      return { ok: false, error: typeof err === 'string' ? err : String(err && err.message) };
    }
  }

  callsOf(name) {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  emit(name, payload) {
    return this.page.evaluate(([n, p]) => window.__ovFakeEmit(n, p), [name, payload]);
  }
}
