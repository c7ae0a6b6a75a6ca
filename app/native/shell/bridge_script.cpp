#include "shell/bridge_script.hpp"

namespace shell {

// window.__ORVANE__:
//   invoke(name, args)        -> Promise of the command's JSON result; rejects with the plain
//                                error string.
//   listen(name, handler)     -> a function that ends the subscription; the handler receives
//                                each event's payload.
//   clipboard.writeText(text) -> Promise, resolved once the text is on the clipboard.
// The native side delivers events through _emit. The object is frozen and cannot be replaced.
const std::string_view bridge_script = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.orvane;
  if (!channel || window.__ORVANE__) return;

  // A native error reaches the page as an Error; callers expect the plain string.
  const plainError = (error) => {
    throw (error instanceof Error ? error.message : String(error));
  };

  const send = (message) => {
    try {
      return channel.postMessage(message).catch(plainError);
    } catch (error) {
      return Promise.reject(error instanceof Error ? error.message : String(error));
    }
  };

  // Bytes travel as one base64 string: as an array of numbers they cost the native side about
  // sixty times their size in memory and seconds per megabyte.
  const base64 = (bytes) => {
    const chunks = [];
    for (let at = 0; at < bytes.length; at += 0x8000) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000)));
    }
    return btoa(chunks.join(''));
  };

  function invoke(name, args) {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { op: 'invoke', name: String(name), base64: base64(bytes) };
    } else {
      let json;
      try {
        json = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        return Promise.reject(error instanceof Error ? error.message : String(error));
      }
      message = { op: 'invoke', name: String(name), args: json === undefined ? 'null' : json };
    }
    return send(message).then((text) => JSON.parse(text));
  }

  const listeners = new Map();

  function listen(name, handler) {
    const key = String(name);
    if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
    // A wrapper per call: the same handler listening twice is two subscriptions.
    const entry = (payload) => handler(payload);
    let set = listeners.get(key);
    if (!set) listeners.set(key, (set = new Set()));
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && listeners.get(key) === set) listeners.delete(key);
    };
  }

  function emit(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  const clipboard = Object.freeze({
    writeText: (text) => send({ op: 'clipboard-write', text: String(text) }).then(() => undefined),
  });

  const api = { invoke, listen, clipboard };
  Object.defineProperty(api, '_emit', { value: emit });
  Object.defineProperty(window, '__ORVANE__', { value: Object.freeze(api), enumerable: true });
})();
)JS";

}  // namespace shell
