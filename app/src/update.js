'use strict';
// The update bar and the About tab's version and update rows. The native side announces a new
// version ("update-available"); the bar offers it, downloads it with progress ("update-progress")
// and offers the restart. Texts are only ever set as text.

(() => {
  const UPDATE_STATUS_MS = 60000;
  const CHECK_LABEL_MS = 3000;
  const WIRE_RETRY_MS = 100;
  const WIRE_RETRIES = 20;
  const BYTES_PER_MB = 1048576;
  const CHECK_LABEL = 'Check for updates';

  const el = (id) => document.getElementById(id);
  const bar = el('update-bar');
  const msg = el('update-msg');
  const rate = el('update-rate');
  const progress = el('update-progress');
  const nowBtn = el('update-now');
  const laterBtn = el('update-later');
  const restartBtn = el('update-restart');
  const checkBtn = el('update-check');
  const statusLine = el('update-status');

  let dismissed = false;
  let busy = false;
  let startedAt = 0;
  let checkLabelTimer = null;

  function invoke(name, args) {
    const api = window.__ORVANE__;
    if (!api || typeof api.invoke !== 'function') return Promise.reject('the page API is not there');
    return api.invoke(name, args === undefined ? {} : args);
  }

  function errorText(err) {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  }

  function mb(bytes) {
    return (bytes / BYTES_PER_MB).toFixed(1);
  }

  async function refreshStatus() {
    let line;
    try {
      line = await invoke('update_status_cmd');
    } catch (_) {
      return;
    }
    statusLine.textContent = typeof line === 'string' && line !== '' ? 'Last check: ' + line : '';
  }

  function offer(version) {
    if (busy || typeof version !== 'string' || version === '') return;
    const wasHidden = bar.hidden;
    msg.textContent = 'Orvane ' + version + ' is available';
    nowBtn.hidden = false;
    laterBtn.hidden = false;
    restartBtn.hidden = true;
    progress.hidden = true;
    rate.hidden = true;
    bar.hidden = false;
    if (wasHidden) invoke('update_bar_shown_cmd', { version }).catch(() => {});
    refreshStatus();
  }

  function onProgress(payload) {
    const done = payload && Number.isFinite(payload.done) ? payload.done : null;
    if (done === null) return;
    const total = payload && Number.isFinite(payload.total) ? payload.total : null;
    if (total !== null && total > 0) {
      progress.max = total;
      progress.value = done;
    } else {
      progress.removeAttribute('value');
    }
    const seconds = (Date.now() - startedAt) / 1000;
    let line = '';
    if (seconds > 0.2) line += mb(done / seconds) + ' MB/s · ';
    line += mb(done);
    if (total !== null) line += ' / ' + mb(total);
    rate.textContent = line + ' MB';
  }

  async function updateNow() {
    busy = true;
    nowBtn.hidden = true;
    laterBtn.hidden = true;
    progress.removeAttribute('value');
    progress.hidden = false;
    rate.textContent = '';
    rate.hidden = false;
    startedAt = Date.now();
    msg.textContent = 'Downloading the update…';
    try {
      const version = await invoke('update_install_cmd');
      progress.hidden = true;
      rate.hidden = true;
      restartBtn.hidden = false;
      msg.textContent = 'Orvane ' + version + ' is installed';
    } catch (err) {
      busy = false;
      progress.hidden = true;
      rate.hidden = true;
      nowBtn.hidden = false;
      laterBtn.hidden = false;
      msg.textContent = 'Update failed: ' + errorText(err);
    }
  }

  function later() {
    dismissed = true;
    bar.hidden = true;
  }

  async function checkForUpdates() {
    clearTimeout(checkLabelTimer);
    checkBtn.disabled = true;
    checkBtn.textContent = 'Checking…';
    let version = null;
    let failed = false;
    try {
      version = await invoke('update_check_cmd');
    } catch (_) {
      failed = true;
    }
    checkBtn.disabled = false;
    const found = typeof version === 'string' && version !== '';
    checkBtn.textContent = found ? CHECK_LABEL : (failed ? 'Check failed' : 'Up to date');
    refreshStatus();
    if (found) {
      dismissed = false;
      offer(version);
    } else {
      checkLabelTimer = setTimeout(() => { checkBtn.textContent = CHECK_LABEL; }, CHECK_LABEL_MS);
    }
  }

  function wire(retriesLeft) {
    const api = window.__ORVANE__;
    if (!api || typeof api.listen !== 'function') {
      if (retriesLeft > 0) setTimeout(() => wire(retriesLeft - 1), WIRE_RETRY_MS);
      return;
    }
    api.listen('update-available', (version) => {
      if (!dismissed) offer(version);
    });
    api.listen('update-progress', onProgress);
    invoke('update_check_cmd')
      .then(offer, () => {})
      .then(refreshStatus);
    setInterval(refreshStatus, UPDATE_STATUS_MS);
  }

  nowBtn.addEventListener('click', updateNow);
  laterBtn.addEventListener('click', later);
  // On success the application ends; a restart that cannot happen says why.
  restartBtn.addEventListener('click', () => {
    invoke('update_restart_cmd').catch((err) => { msg.textContent = 'Restart failed: ' + errorText(err); });
  });
  checkBtn.addEventListener('click', checkForUpdates);
  wire(WIRE_RETRIES);
})();
