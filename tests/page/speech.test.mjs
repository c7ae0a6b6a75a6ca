// The Text tab's speech: dictation with its level display, audio files, and speaking the
// translation with the voice controls.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { usePageSuite, withPage } from './support/harness.mjs';

usePageSuite();

const TIMED_OUT = 'no answer after 60 s, stopped. Try again, or pick the language.';

// Painted pixel rows of the canvas column at x (device pixels).
function paintedRows(ui, x) {
  return ui.page.locator('#mic-wave').evaluate((canvas, col) => {
    const ctx = canvas.getContext('2d');
    const data = ctx.getImageData(col, 0, 1, canvas.height).data;
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
    return painted;
  }, x);
}

// The painted height of bar i, counted from the right edge (0 = newest level).
async function barHeight(ui, i) {
  const width = await ui.page.locator('#mic-wave').evaluate((c) => c.clientWidth);
  return paintedRows(ui, width - 5 * (i + 1) + 1);
}

async function startDictation(ui) {
  await ui.page.click('#mic-btn');
  await ui.until(async () => (await ui.text('#mic-btn')) === '⏹ Stop', 'recording');
}

describe('dictation', () => {
  test('levels are clamped, non-numbers count as 0, and the newest are drawn at the right', async () => {
    await withPage({ handlers: { mic_start_cmd: null } }, async (ui) => {
      await startDictation(ui);
      assert.equal(await ui.isHidden('#mic-wave'), false);
      assert.equal(await ui.isHidden('#audio-status'), true);
      assert.match(await ui.page.getAttribute('#mic-btn', 'class'), /recording/);
      for (const level of [-1, 2, 'x']) await ui.bridge.emit('mic-level', level);
      await ui.settle();
      assert.deepEqual([await barHeight(ui, 0), await barHeight(ui, 1), await barHeight(ui, 2)], [2, 22, 2]);
    });
  });

  test('only the newest 400 levels are kept', async () => {
    await withPage({ handlers: { mic_start_cmd: null } }, async (ui) => {
      await ui.page.setViewportSize({ width: 5000, height: 500 });
      await startDictation(ui);
      const levels = [1, 1, ...Array(399).fill(0)];
      await ui.page.evaluate((all) => { for (const l of all) window.__ovFakeEmit('mic-level', l); }, levels);
      assert.ok((await ui.page.locator('#mic-wave').evaluate((c) => c.clientWidth)) >= 5 * 401, 'room for 401 bars');
      assert.equal(await barHeight(ui, 399), 22, 'the oldest kept level');
      assert.equal(await barHeight(ui, 400), 2, 'the dropped level');
    });
  });

  test('without the event interface, levels come from the window event', async () => {
    await withPage({ handlers: { mic_start_cmd: null } }, async (ui) => {
      await ui.page.evaluate(() => { window.__ORVANE__.listen = undefined; });
      await startDictation(ui);
      await ui.page.evaluate(() => window.dispatchEvent(new CustomEvent('ov-mic-level', { detail: 12 / 22 })));
      assert.equal(await barHeight(ui, 0), 12);
    });
  });

  test('stop transcribes the recording with a 60 s limit and translates it', async () => {
    await withPage({
      handlers: { mic_start_cmd: null, mic_stop_cmd: '/run/orvane/ov-mic-1.m4a', transcribe_cmd: 'hello there' },
    }, async (ui) => {
      await startDictation(ui);
      await ui.page.click('#mic-btn');
      await ui.until(async () => (await ui.text('#audio-status')) === 'dictated', 'dictated');
      assert.deepEqual(ui.calls('transcribe_cmd'), [{ path: '/run/orvane/ov-mic-1.m4a', lang: null, timeoutSecs: 60 }]);
      assert.equal(await ui.value('#input'), 'hello there');
      assert.equal(await ui.page.getAttribute('#audio-status', 'class'), 'audio-status');
      assert.equal(await ui.text('#mic-btn'), '🎙️ Dictate');
      assert.equal(await ui.isHidden('#mic-wave'), true);
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translation');
    });
  });

  test('"dictated" goes once text arrives by typing or by the hotkey', async () => {
    const handlers = { mic_start_cmd: null, mic_stop_cmd: '/run/orvane/ov-mic-1.m4a', transcribe_cmd: 'hello there' };
    const arrivals = [
      ['typing', (ui) => ui.type('!')],
      ['the hotkey', (ui) => ui.bridge.emit('hotkey-text', 'copied text')],
    ];
    for (const [how, arrive] of arrivals) {
      await withPage({ handlers }, async (ui) => {
        await startDictation(ui);
        await ui.page.click('#mic-btn');
        await ui.until(async () => (await ui.text('#audio-status')) === 'dictated', 'dictated');
        await arrive(ui);
        await ui.until(async () => (await ui.text('#audio-status')) === '', how);
        assert.equal(await ui.page.getAttribute('#audio-status', 'class'), 'audio-status', how);
      });
    }
  });

  test('failures: the start in the strip, the stop and the time-out in the status line', async () => {
    await withPage({ handlers: { mic_start_cmd: () => { throw 'the microphone is busy'; } } }, async (ui) => {
      await ui.page.click('#mic-btn');
      await ui.until(async () => (await ui.text('#banner')) === 'Microphone error: the microphone is busy', 'strip');
      assert.equal(await ui.text('#mic-btn'), '🎙️ Dictate');
      assert.equal(await ui.isHidden('#mic-wave'), true);
    });
    for (const [handlers, message] of [
      [{ mic_stop_cmd: () => { throw '<b>dictation failed</b>'; } }, '<b>dictation failed</b>'],
      [{ mic_stop_cmd: '/p.m4a', transcribe_cmd: () => { throw TIMED_OUT; } }, TIMED_OUT],
    ]) {
      await withPage({ handlers: { mic_start_cmd: null, ...handlers } }, async (ui) => {
        await startDictation(ui);
        await ui.page.click('#mic-btn');
        await ui.until(async () => (await ui.text('#audio-status')) === message, message);
        assert.equal(await ui.page.getAttribute('#audio-status', 'class'), 'audio-status err');
        assert.equal(await ui.page.locator('#audio-status b').count(), 0, 'shown as text');
        assert.equal(await ui.value('#input'), '');
      });
    }
  });
});

describe('audio files', () => {
  test('a picked file is transcribed without a limit, naming the language heard meanwhile', async () => {
    await withPage({ handlers: { pick_audio_cmd: '/home/u/talk.mp3' } }, async (ui) => {
      const held = ui.bridge.hold('transcribe_cmd');
      await ui.page.click('#audio-pick');
      const job = await held.next();
      assert.deepEqual(job.args, { path: '/home/u/talk.mp3', lang: null });
      assert.equal(await ui.text('#audio-status'), 'Transcribing talk.mp3…');
      assert.equal(await ui.page.isDisabled('#audio-pick'), true);
      await ui.bridge.emit('audio-progress', 'decoded 10 s');
      await ui.bridge.emit('audio-progress', 'LANG fr');
      assert.equal(await ui.text('#audio-status'), 'Heard FR, translating…');
      job.reply('bonjour');
      await ui.until(async () => (await ui.text('#audio-status')) === 'talk.mp3', 'file name');
      assert.equal(await ui.value('#input'), 'bonjour');
      assert.equal(await ui.page.isDisabled('#audio-pick'), false);
      await ui.until(() => ui.calls('translate_cmd').length === 1, 'translation');
    });
  });

  test('a cancelled pick does nothing, a failed one says so, and dictation ignores "LANG" lines', async () => {
    await withPage({ handlers: { pick_audio_cmd: null } }, async (ui) => {
      await ui.page.click('#audio-pick');
      await ui.settle();
      assert.equal(ui.calls('transcribe_cmd').length, 0);
      assert.equal(await ui.text('#audio-status'), '');
    });
    await withPage({ handlers: { pick_audio_cmd: () => { throw 'no dialog'; } } }, async (ui) => {
      await ui.page.click('#audio-pick');
      await ui.until(async () => (await ui.text('#banner')) === 'Audio picker error: no dialog', 'strip');
    });
    await withPage({ handlers: { mic_start_cmd: null, mic_stop_cmd: '/p.m4a' } }, async (ui) => {
      const held = ui.bridge.hold('transcribe_cmd');
      await startDictation(ui);
      await ui.page.click('#mic-btn');
      await held.next();
      await ui.bridge.emit('audio-progress', 'LANG fr');
      assert.equal(await ui.text('#audio-status'), 'Transcribing…');
    });
  });
});

describe('speaking', () => {
  async function translated(ui) {
    await ui.page.locator('#input').evaluate((box) => { box.value = 'hi'; });
    await ui.page.press('#input', 'Control+Enter');
    await ui.until(async () => (await ui.value('#output')) === 'T(hi)', 'translation');
  }

  test('the system voice names itself for 4 s; the Advanced engine never does', async () => {
    await withPage({ handlers: { speak_cmd: 'Samantha' } }, async (ui) => {
      await translated(ui);
      await ui.page.click('#speak-btn');
      await ui.until(async () => (await ui.text('#speak-btn')) === '🔊 Samantha', 'voice name');
      assert.deepEqual(ui.calls('speak_cmd'), [{ text: 'T(hi)', lang: 'ko', engine: 'apple', voiceRef: null }]);
      await ui.tick(3999);
      assert.equal(await ui.text('#speak-btn'), '🔊 Samantha');
      await ui.tick(1);
      assert.equal(await ui.text('#speak-btn'), '🔊 Speak');

      await ui.page.selectOption('#tts-engine', 'qwen');
      await ui.page.click('#speak-btn');
      await ui.until(() => ui.calls('speak_cmd').length === 2, 'second call');
      await ui.settle();
      assert.equal(await ui.text('#speak-btn'), '🔊 Speak');
      assert.equal(await ui.page.isEnabled('#speak-btn'), true);
    });
  });

  test('a failure goes to the strip and resets the button', async () => {
    await withPage({ handlers: { speak_cmd: () => { throw 'cannot play the audio: x'; } } }, async (ui) => {
      await translated(ui);
      await ui.page.click('#speak-btn');
      await ui.until(async () => (await ui.text('#banner')) === 'TTS error: cannot play the audio: x', 'strip');
      assert.equal(await ui.text('#speak-btn'), '🔊 Speak');
      assert.equal(await ui.page.isEnabled('#speak-btn'), true);
    });
  });

  test('the voice controls follow the engine and the reference, and are stored', async () => {
    await withPage({ handlers: { pick_voice_cmd: '/home/u/<my voice>.wav' } }, async (ui) => {
      assert.equal(await ui.isHidden('#load-voice-btn'), true);
      await ui.page.selectOption('#tts-engine', 'qwen');
      await ui.until(() => ui.calls('set_settings_cmd').length === 1, 'engine stored');
      assert.equal(ui.calls('set_settings_cmd')[0].settings.tts_engine, 'qwen');
      assert.equal(await ui.isHidden('#load-voice-btn'), false);
      assert.equal(await ui.text('#voice-label'), 'default voice');
      assert.equal(await ui.isHidden('#voice-clear'), true);

      await ui.page.click('#load-voice-btn');
      await ui.until(() => ui.calls('set_settings_cmd').length === 2, 'reference stored');
      assert.equal(ui.calls('set_settings_cmd')[1].settings.voice_ref_path, '/home/u/<my voice>.wav');
      assert.equal(await ui.text('#voice-label'), 'voice: <my voice>.wav');
      assert.equal(await ui.isHidden('#voice-clear'), false);

      await ui.page.selectOption('#tts-engine', 'apple');
      assert.equal(await ui.isHidden('#voice-label'), true);
      await ui.page.selectOption('#tts-engine', 'qwen');
      await ui.page.click('#voice-clear');
      await ui.until(() => ui.calls('set_settings_cmd').length === 5, 'reference cleared');
      assert.equal(ui.calls('set_settings_cmd')[4].settings.voice_ref_path, null);
      assert.equal(await ui.text('#voice-label'), 'default voice');
    });
  });

  test('the stored engine and reference are shown at start', async () => {
    const stored = { target_lang: 'ko', tts_engine: 'qwen', voice_ref_path: '/v/ref.wav' };
    await withPage({ handlers: { get_settings_cmd: stored } }, async (ui) => {
      await ui.until(async () => (await ui.value('#tts-engine')) === 'qwen', 'engine');
      assert.equal(await ui.text('#voice-label'), 'voice: ref.wav');
      assert.equal(await ui.isHidden('#voice-clear'), false);
    });
    await withPage({ handlers: { get_settings_cmd: { tts_engine: 'Qwen', voice_ref_path: null } } }, async (ui) => {
      await ui.settle();
      assert.equal(await ui.value('#tts-engine'), 'apple');
      assert.equal(await ui.isHidden('#load-voice-btn'), true);
    });
  });
});
