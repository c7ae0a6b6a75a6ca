// What is wrong with the page's layout as it stands, for tests in a browser and in the real
// window alike (a plain script: it only defines functions).
//
// layoutProblems({ cut }) answers a list of sentences:
// - "cut off: …" (only with cut true): a label, button, heading or drop-down whose text does not
//   fit its box (clipped, ellipsised or spilling over its edge);
// - "outside the window: …": a shown element reaching past the window's left or right edge;
// - "overlap: … / …": two shown children of one row that cover each other;
// - "out of its row: …": a child of a row reaching past that row's left or right edge (a footer
//   spilling into the other pane).
//
// The header's left part (logo, title, detected language, badge) gives way by design: what it has
// no room for is hidden at its own edges, so that is neither cut off nor out of its row; it must
// clip, though, or what it hides would be drawn under the pickers.
//
// selectSamples() answers, for each shown drop-down, a point inside its box but clear of its
// text and arrow where nothing else covers it: { id, x, y } in window coordinates.

function layoutProblems({ cut = true } = {}) {
  const found = [];
  const width = document.documentElement.clientWidth;
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const name = (el) => {
    const text = el.tagName === 'SELECT' ? (el.options[el.selectedIndex] || {}).text : el.textContent;
    return `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${String(text || '').trim().slice(0, 40)}"`;
  };
  const canvas = document.createElement('canvas').getContext('2d');
  const textWidth = (el, text) => {
    const cs = getComputedStyle(el);
    canvas.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    return canvas.measureText(text).width;
  };

  const GIVES_WAY = '#header-left';
  const clips = (el) => ['hidden', 'clip'].includes(getComputedStyle(el).overflowX);

  const LABELS = 'button, label, h3, a, select, .set-label, .api-label, #voice-label, #server-status, '
    + '#app-title, #detected, #engine-badge, .tab-flag, .model-name';
  for (const el of document.querySelectorAll(LABELS)) {
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.right > width + 0.5 || r.left < -0.5) found.push(`outside the window: ${name(el)}`);
    if (!cut || el.closest(GIVES_WAY)) continue;
    if (el.tagName === 'SELECT') {
      const option = el.options[el.selectedIndex];
      if (!option) continue;
      const cs = getComputedStyle(el);
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      if (textWidth(el, option.text.trim()) > room + 1) found.push(`cut off: ${name(el)}`);
    } else if (getComputedStyle(el).display !== 'inline' && el.scrollWidth > el.clientWidth + 1) {
      found.push(`cut off: ${name(el)}`);
    }
  }

  const ROWS = '#header, #header-left, #header-right, #tab-bar, .pane-footer, .job-row, .api-row, .set-row, '
    + '.settings-row, .snippet-buttons, .vox-cloud, .vox-save-row, #update-bar, .ai-tiles';
  for (const row of document.querySelectorAll(ROWS)) {
    if (!shown(row)) continue;
    const rr = row.getBoundingClientRect();
    const boxes = Array.from(row.children).filter(shown)
      .filter((el) => el.id !== 'swap-btn')
      .map((el) => [el, el.getBoundingClientRect()])
      .filter(([, r]) => r.width > 0 && r.height > 0);
    // Elsewhere a row that clips what does not fit would hide it: no better than spilling over.
    const clipped = row.matches(GIVES_WAY) && clips(row);
    for (const [el, r] of boxes) {
      if (clipped) continue;
      if (r.left < rr.left - 0.5 || r.right > rr.right + 0.5) found.push(`out of its row: ${name(el)}`);
    }
    boxes.forEach(([a, ra], i) => boxes.slice(i + 1).forEach(([b, rb]) => {
      const apart = ra.right <= rb.left + 0.5 || rb.right <= ra.left + 0.5
        || ra.bottom <= rb.top + 0.5 || rb.bottom <= ra.top + 0.5;
      if (!apart) found.push(`overlap: ${name(a)} / ${name(b)}`);
    }));
  }
  return found;
}

function selectSamples() {
  const samples = [];
  for (const el of document.querySelectorAll('select')) {
    if (el.getClientRects().length === 0) continue;
    const r = el.getBoundingClientRect();
    const x = Math.round(r.left + 3);
    const y = Math.round(r.top + r.height / 2);
    const top = document.elementFromPoint(x, y);
    if (top === el) samples.push({ id: el.id, x, y });
  }
  return samples;
}
