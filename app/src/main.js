// The page's start-up. Each part of the page is a module that owns its elements and state; this
// one wires them in order, then, once the native side's API is there, reads the settings, gives
// each part its share of them and keeps the model server's status and models up to date.

import {
  applyTheme, listenForProgress, listenWhenReady, loadSettings, showVersion, whenInvoke, wirePage, wireTabs,
  wireTheme,
} from './shell.js';
import { applyHeaderSettings, loadEngineStatus, refreshServer, wireHeader } from './header.js';
import { run, targetChanged, wireTextTab } from './text.js';
import { applySpeechSettings, setSpeakable, wireSpeech } from './speech.js';
import { HOTKEY_HANDLERS, loadSmartSettings, wireSmartMode } from './smart.js';
import { refreshCompatTab, wireApiTab } from './serve-api.js';
import { restorePictureLang, wireBrowseTab, wireDocumentTab, wirePictureTab } from './jobs.js';
import {
  offerFirstRunLanguages, refreshPanelLanguagesSoon, showSpeechFolder, startSettingsPanelLoads, wireSettingsPanel,
} from './settings.js';
import { wireVoxen } from './voxen.js';

const REFRESH_MS = 5000;

// Each part takes what it keeps of the settings record, in this order.
function applySettings(settings) {
  applyHeaderSettings(settings);
  applySpeechSettings(settings);
  showSpeechFolder(settings.tts_output_dir);
  if (settings.picture_lang) restorePictureLang(settings.picture_lang);
  applyTheme(settings.theme || 'light');
  loadSmartSettings(settings);
  startSettingsPanelLoads();
  refreshCompatTab();
}

async function startUp() {
  const settings = await loadSettings();
  if (settings) applySettings(settings);
  refreshServer();
  setInterval(refreshServer, REFRESH_MS);
}

wireHeader({ modelChanged: run, targetChanged });
wireTabs();
wireTextTab({ speakable: setSpeakable });
wireSpeech();
wirePage({ panelOpened: refreshPanelLanguagesSoon });
wireSettingsPanel();
wireApiTab();
wireSmartMode();
wireDocumentTab();
wirePictureTab();
wireBrowseTab();
wireTheme();
wireVoxen();
loadEngineStatus();
showVersion();
offerFirstRunLanguages();
whenInvoke(startUp);
listenForProgress();
listenWhenReady(HOTKEY_HANDLERS, 'hotkey');
