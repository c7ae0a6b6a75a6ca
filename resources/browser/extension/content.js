// Translates the text of the page in place, and keeps translating what the page adds later.

(() => {
  const SERVER_ORIGINS = ["http://127.0.0.1:8766", "http://localhost:8766"];
  // Pages served by the translation server are translated already.
  if (SERVER_ORIGINS.includes(location.origin)) return;

  const SKIP = new Set([
    "SCRIPT", "STYLE", "NOSCRIPT", "TEMPLATE", "CODE", "PRE", "KBD", "SAMP", "VAR",
    "TEXTAREA", "INPUT", "SELECT", "OPTION", "SVG", "MATH",
  ]);
  const BATCH = 80;
  const LETTER = /\p{L}/u;
  // Each text node we wrote, with the text we put there: a node whose text changes again
  // (the page re-rendered it) is translated again.
  const written = new WeakMap();
  // Nodes whose translation has been asked for and not yet answered.
  const asked = new WeakSet();
  let target = null;
  let pending = false;

  function uiTarget() {
    const tag = (chrome.i18n.getUILanguage() || "en").toLowerCase();
    if (tag === "zh-tw" || tag === "zh-hk" || tag.startsWith("zh-hant")) return "zh-tw";
    return tag.split("-")[0] || "en";
  }

  function pageIsInTarget() {
    const lang = (document.documentElement.lang || "").toLowerCase();
    if (!lang) return false;
    return lang === target || (!target.includes("-") && lang.split("-")[0] === target);
  }

  function skipped(node) {
    for (let el = node.parentElement; el; el = el.parentElement) {
      if (SKIP.has(el.tagName.toUpperCase())) return true;
      if (el.isContentEditable || el.getAttribute("translate") === "no") return true;
    }
    return false;
  }

  function collect(root) {
    const nodes = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
      acceptNode(node) {
        if (asked.has(node) || written.get(node) === node.nodeValue) return NodeFilter.FILTER_REJECT;
        if (!LETTER.test(node.nodeValue) || skipped(node)) return NodeFilter.FILTER_REJECT;
        return NodeFilter.FILTER_ACCEPT;
      },
    });
    while (walker.nextNode()) nodes.push(walker.currentNode);
    return nodes;
  }

  async function translateNodes(nodes) {
    for (let i = 0; i < nodes.length; i += BATCH) {
      const chunk = nodes.slice(i, i + BATCH);
      const sent = chunk.map((n) => n.nodeValue);
      chunk.forEach((n) => asked.add(n));
      let answer;
      try {
        answer = await chrome.runtime.sendMessage({
          type: "orvane-translate", tl: target, texts: sent.map((t) => t.trim()),
        });
      } catch (e) {
        answer = { error: String(e) };
      }
      chunk.forEach((n) => asked.delete(n));
      if (!answer || !Array.isArray(answer.texts)) {
        console.warn("orvane:", answer && answer.error);
        return;
      }
      chunk.forEach((node, k) => {
        // The page may have changed the node while we waited.
        if (node.nodeValue !== sent[k] || typeof answer.texts[k] !== "string") return;
        const lead = sent[k].match(/^\s*/)[0];
        const trail = sent[k].match(/\s*$/)[0];
        const text = lead + answer.texts[k] + trail;
        written.set(node, text);
        node.nodeValue = text;
      });
    }
  }

  function schedule() {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      const nodes = collect(document.body);
      if (nodes.length) translateNodes(nodes);
    }, 600);
  }

  chrome.storage.local.get({ target: "" }).then(({ target: chosen }) => {
    if (chosen === "off") return;
    target = chosen || uiTarget();
    if (!document.body || pageIsInTarget()) return;
    const title = document.querySelector("title");
    translateNodes(collect(document.body).concat(title ? collect(title) : []));
    new MutationObserver(schedule).observe(document.body, {
      childList: true, subtree: true, characterData: true,
    });
  });
})();
