// Carries the content script's texts to the local translation server. The request is made
// here, from the extension's own origin, because the server is among the extension's host
// permissions; a request from the page itself would be cross-origin.

const SERVER = "http://127.0.0.1:8766/translate";

async function translate(tl, texts) {
  const response = await fetch(SERVER, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ tl, texts }),
  });
  const body = await response.json().catch(() => ({}));
  if (!response.ok || !Array.isArray(body.texts)) {
    return { error: body.error || `translation server answered ${response.status}` };
  }
  return { texts: body.texts };
}

chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || !message || message.type !== "orvane-translate") {
    return false;
  }
  translate(message.tl, message.texts)
    .then(sendResponse)
    .catch((e) => sendResponse({ error: `translation server not reachable: ${e.message || e}` }));
  return true;  // answered asynchronously
});
