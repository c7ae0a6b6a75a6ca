// The Text tab's sound: dictation with its level display, transcribing an audio or video file,
// and speaking the translation (with the voice reference for cloning voices).

import {
  $, addProgressHandler, basename, errorText, getInvoke, persistSettings, showBanner, showParts,
} from './shell.js';
import { targetLang } from './header.js';
import { run, setSourceText, translationText } from './text.js';

const micBtn = $('mic-btn');
const micWave = $('mic-wave');
const audioStatus = $('audio-status');
const audioPick = $('audio-pick');
const ttsEngine = $('tts-engine');
const loadVoiceBtn = $('load-voice-btn');
const voiceLabel = $('voice-label');
const voiceClear = $('voice-clear');
const speakBtn = $('speak-btn');

const LEVELS_KEPT = 400;
const BAR_COLOR = '#ff9900';
const BAR_WIDTH = 3;
const BAR_STEP = 5;
const BAR_MIN = 2;
const DICTATION_TIMEOUT_SECS = 60;
const VOICE_NAME_MS = 4000;
// A transcription's progress line naming the language it heard.
const HEARD_LANG = /^LANG (\S+)/;

let voiceRef = null;
let recording = false;
let micLevels = [];
let stopListening = null;
let fileTranscribing = false;
let speakTimer = null;
// The status line says "dictated" about the text in the input box.
let dictatedShown = false;

function setAudioStatus(modifiers, ...parts) {
  dictatedShown = false;
  audioStatus.className = modifiers ? 'audio-status ' + modifiers : 'audio-status';
  showParts(audioStatus, parts);
}

function addLevel(value) {
  let level = typeof value === 'number' ? value : Number(value);
  if (Number.isNaN(level)) level = 0;
  micLevels.push(Math.min(1, Math.max(0, level)));
  if (micLevels.length > LEVELS_KEPT) micLevels.splice(0, micLevels.length - LEVELS_KEPT);
  drawLevels();
}

// Bars of the newest levels, the newest at the right edge, centred vertically.
function drawLevels() {
  if (micWave.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  const width = micWave.clientWidth;
  const height = micWave.clientHeight;
  micWave.width = Math.round(width * ratio);
  micWave.height = Math.round(height * ratio);
  const ctx = micWave.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = BAR_COLOR;
  const bars = Math.floor(width / BAR_STEP);
  for (let i = 0; i < bars; i++) {
    const level = micLevels[micLevels.length - 1 - i] || 0;
    const barHeight = Math.min(height, Math.max(BAR_MIN, level * height));
    ctx.fillRect(width - BAR_STEP * (i + 1), (height - barHeight) / 2, BAR_WIDTH, barHeight);
  }
}

function startLevelDisplay() {
  micLevels = [];
  micWave.hidden = false;
  audioStatus.hidden = true;
  drawLevels();
  const api = window.__ORVANE__;
  if (api && typeof api.listen === 'function') {
    const unlisten = api.listen('mic-level', addLevel);
    stopListening = () => {
      Promise.resolve(unlisten).then((off) => { if (typeof off === 'function') off(); });
    };
  } else {
    // A host page without the native side can feed the display through a window event.
    const onLevel = (event) => addLevel(event.detail);
    window.addEventListener('ov-mic-level', onLevel);
    stopListening = () => window.removeEventListener('ov-mic-level', onLevel);
  }
}

function stopLevelDisplay() {
  if (stopListening) stopListening();
  stopListening = null;
  micWave.hidden = true;
  audioStatus.hidden = false;
}

async function toggleDictation() {
  const invoke = getInvoke();
  if (!invoke) return;
  if (!recording) {
    try {
      await invoke('mic_start_cmd', {});
    } catch (err) {
      showBanner('Microphone error: ' + errorText(err));
      return;
    }
    recording = true;
    micBtn.classList.add('recording');
    micBtn.textContent = '⏹ Stop';
    setAudioStatus('working', '');
    startLevelDisplay();
    return;
  }
  recording = false;
  micBtn.classList.remove('recording');
  micBtn.textContent = '🎙️ Dictate';
  stopLevelDisplay();
  let path;
  try {
    path = await invoke('mic_stop_cmd', {});
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
    return;
  }
  setAudioStatus('working busy', 'Transcribing…');
  try {
    const text = await invoke('transcribe_cmd', { path, lang: null, timeoutSecs: DICTATION_TIMEOUT_SECS });
    setSourceText(text);
    setAudioStatus('', 'dictated');
    dictatedShown = true;
    run();
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
  }
}

async function transcribeAudioFile() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_audio_cmd', {});
  } catch (err) {
    showBanner('Audio picker error: ' + errorText(err));
    return;
  }
  if (!path) return;
  audioPick.disabled = true;
  setAudioStatus('working', 'Transcribing ', { data: basename(path) }, '…');
  fileTranscribing = true;
  try {
    const text = await invoke('transcribe_cmd', { path, lang: null });
    setSourceText(text);
    setAudioStatus('', { data: basename(path) });
    run();
  } catch (err) {
    setAudioStatus('err', { data: errorText(err) });
  } finally {
    fileTranscribing = false;
    audioPick.disabled = false;
  }
}

// Text typed or brought by the hotkey is no longer the dictated text.
export function forgetDictated() {
  if (dictatedShown) setAudioStatus('');
}

// Only a file's transcription names what it heard; dictation keeps its own status text.
function showHeardLanguage(line) {
  if (!fileTranscribing) return;
  const heard = HEARD_LANG.exec(String(line));
  if (heard) showParts(audioStatus, ['Heard ', { data: heard[1].toUpperCase() }, ', translating…']);
}

function updateVoiceUI() {
  const qwen = ttsEngine.value === 'qwen';
  loadVoiceBtn.hidden = !qwen;
  voiceLabel.hidden = !qwen;
  if (voiceRef && qwen) {
    showParts(voiceLabel, ['voice: ', { data: basename(voiceRef) }]);
    voiceClear.hidden = false;
  } else {
    voiceLabel.textContent = 'default voice';
    voiceClear.hidden = true;
  }
}

async function loadVoice() {
  const invoke = getInvoke();
  if (!invoke) return;
  let path;
  try {
    path = await invoke('pick_voice_cmd', {});
  } catch (err) {
    showBanner('Voice picker error: ' + errorText(err));
    return;
  }
  if (!path) return;
  voiceRef = path;
  updateVoiceUI();
  await persistSettings({ voice_ref_path: path });
}

function clearVoice() {
  voiceRef = null;
  updateVoiceUI();
  persistSettings({ voice_ref_path: null });
}

// The speech engine and voice reference, from the settings record read at start-up.
export function applySpeechSettings(settings) {
  ttsEngine.value = settings.tts_engine === 'qwen' ? 'qwen' : 'apple';
  voiceRef = typeof settings.voice_ref_path === 'string' && settings.voice_ref_path ? settings.voice_ref_path : null;
  updateVoiceUI();
}

// Whether there is a translation to speak.
export function setSpeakable(yes) {
  speakBtn.disabled = !yes;
}

function resetSpeakButton(voiceName) {
  clearTimeout(speakTimer);
  speakTimer = null;
  speakBtn.disabled = translationText().trim() === '';
  if (voiceName) {
    showParts(speakBtn, ['🔊 ', { data: voiceName }]);
    speakTimer = setTimeout(() => {
      speakTimer = null;
      speakBtn.textContent = '🔊 Speak';
    }, VOICE_NAME_MS);
  } else {
    speakBtn.textContent = '🔊 Speak';
  }
}

async function speakTranslation() {
  const text = translationText().trim();
  if (!text) return;
  const invoke = getInvoke();
  if (!invoke) return;
  clearTimeout(speakTimer);
  speakBtn.disabled = true;
  speakBtn.textContent = '⏳ Speaking…';
  const engine = ttsEngine.value;
  try {
    const label = await invoke('speak_cmd', { text, lang: targetLang(), engine, voiceRef: voiceRef || null });
    resetSpeakButton(engine === 'apple' && label ? String(label) : null);
  } catch (err) {
    showBanner('TTS error: ' + errorText(err));
    resetSpeakButton(null);
  }
}

export function wireSpeech() {
  micBtn.addEventListener('click', toggleDictation);
  audioPick.addEventListener('click', transcribeAudioFile);
  ttsEngine.addEventListener('change', () => {
    updateVoiceUI();
    persistSettings({ tts_engine: ttsEngine.value });
  });
  loadVoiceBtn.addEventListener('click', loadVoice);
  voiceClear.addEventListener('click', clearVoice);
  speakBtn.addEventListener('click', speakTranslation);
  $('input').addEventListener('input', forgetDictated);
  addProgressHandler('audio-progress', showHeardLanguage);
  updateVoiceUI();
}
