'use strict';
// Interface languages: shows the English page in the user's chosen interface language. Knows
// nothing of the other scripts: it translates whatever the page shows, including texts they write
// later, by keeping each node's English the first time it sees it and looking that English up.
//
// Rules the page's other scripts keep so that this works:
// - change a text by replacing an element's text (never edit a text node in place);
// - never decide anything on a text read back from the page: it may be translated;
// - mark elements that only ever show data (addresses, versions, paths, counts) data-no-i18n;
// - put a flag, code or count beside a fixed text in a node of its own;
// - texts shown outside the document (dialogs) go through OVI18N.t, one call per sentence.

const LOCALES = Object.freeze(['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko']);

// Elements whose text is never translated: code, user input, model output, option lists.
const SKIP = new Set(['SCRIPT', 'STYLE', 'CODE', 'PRE', 'TEXTAREA', 'SELECT', 'OPTION', 'OPTGROUP',
  'TEMPLATE']);

// The form a text takes as a dictionary key: typographic quotes, dashes, ellipses and runs of
// white space folded, so that a key matches however the page happens to write it.
function norm(text) {
  return String(text)
    .replace(/\u00a0/g, ' ')
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, '-')
    .replace(/\u2026/g, '...')
    .replace(/\s+/g, ' ')
    .trim();
}

// A language tag ("fr-FR", "zh_TW", "zh-Hans-SG") as one of LOCALES, or null. Traditional Chinese
// is recognised first, so a tag naming both (zh-Hans-MO) reads as Traditional.
function matchTag(tag) {
  if (typeof tag !== 'string') return null;
  const t = tag.replace(/_/g, '-');
  const lower = t.toLowerCase();
  if (lower.startsWith('zh')) {
    if (/hant|tw|hk|mo/.test(lower)) return 'zh-Hant';
    if (/hans|cn|sg/.test(lower) || lower === 'zh') return 'zh-Hans';
    return null;
  }
  const primary = lower.split('-')[0];
  return ['fr', 'es', 'de', 'ja', 'ko', 'en'].includes(primary) ? primary : null;
}

// The interface language the browser's own languages suggest; English when none is ours.
function resolveSystem() {
  const candidates = [];
  try {
    if (Array.isArray(navigator.languages)) candidates.push(...navigator.languages);
    candidates.push(navigator.language);
    candidates.push(new Intl.DateTimeFormat().resolvedOptions().locale);
  } catch (_) {
    // Whatever was gathered before the failure still counts.
  }
  for (const tag of candidates) {
    const lang = matchTag(tag);
    if (lang) return lang;
  }
  return 'en';
}

(() => {
  const STORE_KEY = 'ov.uiLang';
  const PICKER = 'ui-lang';
  const ATTRS = [['placeholder', '__ovEnPh', '__ovOutPh'], ['title', '__ovEnTi', '__ovOutTi'],
    ['aria-label', '__ovEnAr', '__ovOutAr']];
  // Attributes whose changes call for a run besides the translated ones: the Smart mode labels
  // that the "smart-hint" fragment shows.
  const WATCHED = ['placeholder', 'title', 'aria-label', 'data-mother', 'data-back'];

  let lang = 'en';
  // "auto", a code, or null when nothing has been chosen; kept here too, so that a storage that
  // cannot be written still holds the choice for this run.
  let choice = null;
  let observer = null;
  let pending = null;

  const own = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

  function dict() {
    const dicts = window.OVI18N_DICTS;
    return lang !== 'en' && dicts && own(dicts, lang) ? dicts[lang] : null;
  }

  // The entry for a key in the language in force, or undefined. Only a dictionary's own entries
  // count: "constructor" or "__proto__" on the page is a text like any other.
  function entry(key) {
    const d = dict();
    return d && own(d, key) ? d[key] : undefined;
  }

  function t(key) {
    const value = entry(norm(key));
    return value === undefined ? key : value;
  }

  function readChoice() {
    try {
      return window.localStorage.getItem(STORE_KEY);
    } catch (_) {
      return null; // An unreadable storage counts as no choice.
    }
  }

  function storeChoice(value) {
    choice = value;
    try {
      window.localStorage.setItem(STORE_KEY, value);
    } catch (_) {
      // The choice holds for this run only.
    }
  }

  // The element and all its ancestors may be translated (none skipped or marked).
  function open(el) {
    for (let e = el; e; e = e.parentElement) {
      if (SKIP.has(e.tagName) || e.hasAttribute('data-i18n') || e.hasAttribute('data-no-i18n')) return false;
    }
    return true;
  }

  // ---- Fragments -------------------------------------------------------------------------

  const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
  const escapeText = (s) => String(s).replace(/[&<>]/g, (c) => ESCAPES[c]);

  function parse(html) {
    const tpl = document.createElement('template');
    tpl.innerHTML = html;
    return tpl.content;
  }

  // Values of a fragment's placeholders: the Smart mode labels that the hint carries as
  // attributes, else the texts of the English elements that stand for them.
  function smartLabels(el, english) {
    const mother = english.querySelector('.smart-mother');
    const back = english.querySelector('.smart-back, #smart-back');
    return {
      mother: el.getAttribute('data-mother') ?? (mother ? mother.textContent : ''),
      back: el.getAttribute('data-back') ?? (back ? back.textContent : ''),
    };
  }

  function renderFragment(el) {
    const name = el.getAttribute('data-i18n');
    const english = parse(el.__ovEnHtml);
    const labels = smartLabels(el, english);
    for (const m of english.querySelectorAll('.smart-mother')) m.textContent = labels.mother;
    for (const b of english.querySelectorAll('.smart-back, #smart-back')) b.textContent = labels.back;
    const value = entry(name);
    if (value === undefined) {
      const holder = document.createElement('div');
      holder.append(english);
      return holder.innerHTML;
    }
    // A placeholder becomes the English's own element holding the label, so the names stand out
    // as in English and scripts find the same elements in every language.
    const asElement = (selector, label) => {
      const model = english.querySelector(selector);
      if (!model) return escapeText(label);
      const copy = model.cloneNode(false);
      copy.textContent = label;
      return copy.outerHTML;
    };
    let firstBack = true;
    return value
      .replace(/\{mother\}/g, () => asElement('.smart-mother', labels.mother))
      .replace(/\{back\}/g, () => {
        // Ids are unique: only the first {back} carries the English element.
        const html = firstBack ? asElement('.smart-back, #smart-back', labels.back) : escapeText(labels.back);
        firstBack = false;
        return html;
      });
  }

  function applyFragments(body) {
    for (const el of body.querySelectorAll('[data-i18n]')) {
      if (el.__ovEnHtml === undefined) el.__ovEnHtml = el.innerHTML;
      const state = [lang, el.getAttribute('data-mother'), el.getAttribute('data-back')].join('\u0000');
      if (el.__ovFragState === state) continue;
      const html = renderFragment(el);
      el.__ovFragState = state;
      if (el.innerHTML !== html) el.innerHTML = html;
    }
  }

  // ---- Text nodes and attributes ---------------------------------------------------------

  // The text to show for an English text: the translation with the English's surrounding white
  // space, so that words beside other elements keep their spacing.
  function translated(english) {
    const value = entry(norm(english));
    if (value === undefined) return english;
    const lead = english.match(/^\s*/)[0];
    const trail = english.slice(lead.length).match(/\s*$/)[0];
    return lead + value + trail;
  }

  function applyTexts(body) {
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode(node) {
        if (node.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
        if (SKIP.has(node.tagName) || node.hasAttribute('data-i18n') || node.hasAttribute('data-no-i18n')) {
          return NodeFilter.FILTER_REJECT;
        }
        return NodeFilter.FILTER_SKIP;
      },
    });
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim()) continue;
      // A text the translator did not write is a new English original.
      if (node.__ovEn === undefined || node.data !== node.__ovOut) node.__ovEn = node.data;
      const shown = translated(node.__ovEn);
      node.__ovOut = shown;
      if (node.data !== shown) node.data = shown;
    }
  }

  function applyAttributes(body) {
    for (const el of body.querySelectorAll('[placeholder], [title], [aria-label]')) {
      if (el.parentElement && !open(el.parentElement)) continue;
      for (const [attr, keep, out] of ATTRS) {
        if (!el.hasAttribute(attr)) continue;
        const current = el.getAttribute(attr);
        if (el[keep] === undefined || current !== el[out]) el[keep] = current;
        const shown = translated(el[keep]);
        el[out] = shown;
        if (current !== shown) el.setAttribute(attr, shown);
      }
    }
  }

  function applyAll() {
    const body = document.body;
    if (!body) return;
    if (document.documentElement.lang !== lang) document.documentElement.lang = lang;
    try {
      applyFragments(body);
      applyTexts(body);
      applyAttributes(body);
    } finally {
      // Our own changes are not news: drop what the observer saw while we applied.
      if (observer) observer.takeRecords();
    }
  }

  // ---- Choosing ---------------------------------------------------------------------------

  function announce() {
    window.dispatchEvent(new CustomEvent('ov-i18n', { detail: { lang } }));
  }

  function showPicker() {
    const picker = document.getElementById(PICKER);
    if (picker) picker.value = choice === null || choice === 'auto' ? 'auto' : lang;
  }

  function set(code) {
    if (code === 'auto') {
      lang = resolveSystem();
    } else {
      const dicts = window.OVI18N_DICTS;
      lang = typeof code === 'string' && dicts && own(dicts, code) ? code : 'en';
    }
    storeChoice(code === 'auto' ? 'auto' : lang);
    applyAll();
    showPicker();
    announce();
  }

  // The system's language, asked of the native side once: it knows the user's languages even
  // where the web view does not. A late answer never undoes a choice made meanwhile.
  function askSystem() {
    const api = window.__ORVANE__;
    if (!api || typeof api.invoke !== 'function') return;
    let call;
    try {
      call = api.invoke('system_language_cmd', {});
    } catch (_) {
      return;
    }
    Promise.resolve(call).then((answer) => {
      if (choice !== null && choice !== 'auto') return;
      const mapped = matchTag(answer);
      if (!mapped || mapped === lang) return;
      lang = mapped;
      applyAll();
      showPicker();
      announce();
    }, () => { /* The browser's languages stay in force. */ });
  }

  function schedule() {
    if (pending !== null) return;
    pending = setTimeout(() => {
      pending = null;
      applyAll();
    }, 0);
  }

  function start() {
    const stored = readChoice();
    // A code we do not know (left by another version, or edited by hand) means follow the system.
    choice = stored === null ? null : LOCALES.includes(stored) ? stored : 'auto';
    lang = choice !== null && choice !== 'auto' ? choice : resolveSystem();
    if (stored === null) storeChoice('auto');
    applyAll();
    if (document.body && typeof MutationObserver === 'function') {
      observer = new MutationObserver(schedule);
      observer.observe(document.body, {
        subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: WATCHED,
      });
    }
    const picker = document.getElementById(PICKER);
    if (picker) {
      showPicker();
      picker.addEventListener('change', () => set(picker.value || 'auto'));
    }
    if (choice === null || choice === 'auto') askSystem();
  }

  window.OVI18N = Object.freeze({
    set,
    get: () => lang,
    norm,
    locales: LOCALES,
    t,
    applyAll,
  });

  // Starts once the document has been parsed, after the other scripts have wired the page (and,
  // when this script runs late, after the dictionaries below are defined).
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    queueMicrotask(start);
  }
})();

// ---- Dictionaries ------------------------------------------------------------------------------
//
// One row per key: the English key (as norm gives it) or a fragment name, then the values in the
// order of LOCALES after English: fr, es, de, zh-Hans, zh-Hant, ja, ko. Values keep the key's
// leading symbols, trailing ellipsis, placeholders and literals (product names, shortcuts, paths).
//
// Glossary, one term per concept and one form of address per language:
// - fr (vous): Réglages, télécharger, se connecter, modèle, clé, dossier, serveur, fichier.
// - es (usted): Ajustes, descargar, iniciar sesión, modelo, clave, carpeta, servidor, archivo.
// - de (Sie): Einstellungen, herunterladen, anmelden, Modell, Schlüssel, Ordner, Server, Datei.
// - zh-Hans (您): 设置, 下载, 登录, 模型, 密钥, 文件夹, 服务器, 文件.
// - zh-Hant (您, Taiwan usage): 設定, 下載, 登入, 模型, 金鑰, 資料夾, 伺服器, 檔案.
// - ja (です・ます): 設定, ダウンロード, サインイン, モデル, キー, フォルダ, サーバ, ファイル.
// - ko (합니다체): 설정, 다운로드, 로그인, 모델, 키, 폴더, 서버, 파일.
const I18N_ROWS = [];

// Header, tab bar, settings panel titles.
I18N_ROWS.push(
  ["Detected language", "Langue détectée", "Idioma detectado", "Erkannte Sprache", "检测到的语言", "偵測到的語言", "検出された言語", "감지된 언어"],
  ["This translation was made off-device", "Cette traduction a été faite hors de l’appareil", "Esta traducción se hizo fuera del dispositivo", "Diese Übersetzung wurde nicht auf dem Gerät erstellt", "此译文并非在本机生成", "此譯文並非在本機產生", "この翻訳はデバイスの外で行われました", "이 번역은 기기 외부에서 수행되었습니다"],
  ["Translation engine: the on-device engine translates on this computer and keeps the GPU free; Nimbo runs the model on the GPU. The Browse tab and the ov CLI follow this choice.",
    "Moteur de traduction : le moteur sur l’appareil traduit sur cet ordinateur et laisse le GPU libre ; Nimbo exécute le modèle sur le GPU. L’onglet Navigation et la CLI ov suivent ce choix.",
    "Motor de traducción: el motor en el dispositivo traduce en este equipo y deja libre la GPU; Nimbo ejecuta el modelo en la GPU. La pestaña Navegar y la CLI ov siguen esta elección.",
    "Übersetzungs-Engine: Die Engine auf dem Gerät übersetzt auf diesem Computer und hält die GPU frei; Nimbo führt das Modell auf der GPU aus. Der Tab „Browsen“ und die ov-CLI folgen dieser Auswahl.",
    "翻译引擎：设备端引擎在这台电脑上翻译，让 GPU 保持空闲；Nimbo 在 GPU 上运行模型。“浏览”标签页和 ov 命令行工具遵循此选择。",
    "翻譯引擎：裝置端引擎在這台電腦上翻譯，讓 GPU 保持閒置；Nimbo 在 GPU 上執行模型。「瀏覽」分頁和 ov 命令列工具會依照此選擇。",
    "翻訳エンジン：デバイス上のエンジンはこのコンピュータで翻訳し、GPU を空けておきます。Nimbo は GPU でモデルを実行します。「ブラウズ」タブと ov CLI はこの選択に従います。",
    "번역 엔진: 기기 내 엔진은 이 컴퓨터에서 번역하며 GPU를 비워 둡니다. Nimbo는 GPU에서 모델을 실행합니다. 탐색 탭과 ov CLI는 이 선택을 따릅니다."],
  ["● Nimbo offline", "● Nimbo hors ligne", "● Nimbo sin conexión", "● Nimbo nicht verbunden", "● Nimbo 离线", "● Nimbo 離線", "● Nimbo オフライン", "● Nimbo 오프라인"],
  ["● Nimbo online", "● Nimbo en ligne", "● Nimbo en línea", "● Nimbo verbunden", "● Nimbo 在线", "● Nimbo 已連線", "● Nimbo オンライン", "● Nimbo 온라인"],
  ["Model", "Modèle", "Modelo", "Modell", "模型", "模型", "モデル", "모델"],
  ["Day / night", "Jour / nuit", "Día / noche", "Tag / Nacht", "日间 / 夜间", "日間 / 夜間", "昼 / 夜", "주간 / 야간"],
  ["Settings (Ctrl+,)", "Réglages (Ctrl+,)", "Ajustes (Ctrl+,)", "Einstellungen (Ctrl+,)", "设置 (Ctrl+,)", "設定 (Ctrl+,)", "設定 (Ctrl+,)", "설정 (Ctrl+,)"],
  ["Text", "Texte", "Texto", "Text", "文本", "文字", "テキスト", "텍스트"],
  ["Document", "Document", "Documento", "Dokument", "文档", "文件", "ドキュメント", "문서"],
  ["Picture", "Image", "Imagen", "Bild", "图片", "圖片", "画像", "사진"],
  ["Browse", "Navigation", "Navegar", "Browsen", "浏览", "瀏覽", "ブラウズ", "탐색"],
  ["experimental", "expérimental", "experimental", "experimentell", "实验性", "實驗性", "試験的", "실험적"],
  ["Serve API", "Servir l’API", "Servir API", "API bereitstellen", "API 服务", "API 服務", "API サーバ", "API 제공"],
  ["About", "À propos", "Acerca de", "Über", "关于", "關於", "情報", "정보"],
  ["Reverse direction: move the translation up and translate back", "Inverser le sens : remonter la traduction et la retraduire", "Invertir la dirección: subir la traducción y traducirla de vuelta", "Richtung umkehren: Übersetzung nach oben holen und zurückübersetzen", "反向翻译：将译文移到上方并译回原语言", "反向翻譯：將譯文移到上方並譯回原語言", "方向を反転：翻訳を上に移して元の言語に訳し戻します", "방향 반전: 번역문을 위로 옮겨 다시 번역합니다"],
  ["Appearance", "Apparence", "Apariencia", "Erscheinungsbild", "外观", "外觀", "外観", "모양"],
  ["Interface language", "Langue de l’interface", "Idioma de la interfaz", "Sprache der Oberfläche", "界面语言", "介面語言", "表示言語", "인터페이스 언어"],
  ["Smart mode", "Mode intelligent", "Modo inteligente", "Intelligenter Modus", "智能模式", "智慧模式", "スマートモード", "스마트 모드"],
  ["Nimbo backend", "Serveur Nimbo", "Servidor Nimbo", "Nimbo-Server", "Nimbo 后端", "Nimbo 後端", "Nimbo バックエンド", "Nimbo 백엔드"],
  ["On this computer", "Sur cet ordinateur", "En este equipo", "Auf diesem Computer", "在这台电脑上", "在這台電腦上", "このコンピュータで", "이 컴퓨터에서"],
  ["Account", "Compte", "Cuenta", "Konto", "账户", "帳號", "アカウント", "계정"],
  ["Online", "En ligne", "En línea", "Online-Dienste", "在线", "線上", "オンライン", "온라인"],
  ["Translation languages", "Langues de traduction", "Idiomas de traducción", "Übersetzungssprachen", "翻译语言", "翻譯語言", "翻訳言語", "번역 언어"],
  ["Dictation languages", "Langues de dictée", "Idiomas de dictado", "Diktiersprachen", "听写语言", "聽寫語言", "音声入力の言語", "받아쓰기 언어"],
  ["Speech", "Synthèse vocale", "Voz", "Sprachausgabe", "语音", "語音", "読み上げ", "음성"],
);

// Text tab, error strip and toasts.
I18N_ROWS.push(
  ["Type or paste text, or load an audio file...", "Tapez ou collez du texte, ou chargez un fichier audio…", "Escriba o pegue texto, o cargue un archivo de audio…", "Text eingeben oder einfügen, oder eine Audiodatei laden…", "输入或粘贴文本，或载入音频文件…", "輸入或貼上文字，或載入音訊檔案…", "テキストを入力・貼り付け、または音声ファイルを読み込む…", "텍스트를 입력하거나 붙여 넣거나 오디오 파일을 불러오세요…"],
  ["Listening", "Écoute en cours", "Escuchando", "Hört zu", "正在聆听", "正在聆聽", "聞き取り中", "듣는 중"],
  ["Dictate into the source box", "Dicter dans le champ source", "Dictar en el cuadro de origen", "In das Quellfeld diktieren", "口述输入到原文框", "口述輸入到原文框", "原文欄に音声入力", "원문 상자에 받아쓰기"],
  ["🎙️ Dictate", "🎙️ Dicter", "🎙️ Dictar", "🎙️ Diktieren", "🎙️ 听写", "🎙️ 聽寫", "🎙️ 音声入力", "🎙️ 받아쓰기"],
  ["Choose an audio or video file to transcribe and translate", "Choisir un fichier audio ou vidéo à transcrire et traduire", "Elegir un archivo de audio o vídeo para transcribirlo y traducirlo", "Audio- oder Videodatei zum Transkribieren und Übersetzen wählen", "选择要转写并翻译的音频或视频文件", "選擇要轉寫並翻譯的音訊或影片檔案", "文字起こしして翻訳する音声・動画ファイルを選択", "전사하고 번역할 오디오 또는 비디오 파일 선택"],
  ["📁 Audio file...", "📁 Fichier audio…", "📁 Archivo de audio…", "📁 Audiodatei…", "📁 音频文件…", "📁 音訊檔案…", "📁 音声ファイル…", "📁 오디오 파일…"],
  ["Translation", "Traduction", "Traducción", "Übersetzung", "译文", "譯文", "翻訳", "번역"],
  ["TTS engine", "Moteur de synthèse vocale", "Motor de voz", "Sprachausgabe-Engine", "语音合成引擎", "語音合成引擎", "音声合成エンジン", "음성 합성 엔진"],
  ["Load reference voice for cloning", "Charger une voix de référence à cloner", "Cargar una voz de referencia para clonarla", "Referenzstimme zum Klonen laden", "载入用于克隆的参考语音", "載入用於複製的參考語音", "クローン用の参照音声を読み込む", "복제할 참조 음성 불러오기"],
  ["🎙 Load Voice", "🎙 Charger une voix", "🎙 Cargar voz", "🎙 Stimme laden", "🎙 载入语音", "🎙 載入語音", "🎙 音声を読み込む", "🎙 음성 불러오기"],
  ["default voice", "voix par défaut", "voz predeterminada", "Standardstimme", "默认语音", "預設語音", "既定の音声", "기본 음성"],
  ["Clear voice reference", "Effacer la voix de référence", "Quitar la voz de referencia", "Referenzstimme entfernen", "清除参考语音", "清除參考語音", "参照音声をクリア", "참조 음성 지우기"],
  ["Speak translation", "Lire la traduction à voix haute", "Leer la traducción en voz alta", "Übersetzung vorlesen", "朗读译文", "朗讀譯文", "翻訳を読み上げる", "번역 읽어 주기"],
  ["🔊 Speak", "🔊 Lire", "🔊 Leer", "🔊 Vorlesen", "🔊 朗读", "🔊 朗讀", "🔊 読み上げ", "🔊 읽기"],
  ["Download", "Télécharger", "Descargar", "Herunterladen", "下载", "下載", "ダウンロード", "다운로드"],
  ["The system's package installer is open: confirm the download.",
    "L’installateur de paquets du système est ouvert : confirmez le téléchargement.",
    "El instalador de paquetes del sistema está abierto: confirme la descarga.",
    "Das Paketinstallationsprogramm des Systems ist geöffnet: Bestätigen Sie den Download.",
    "系统的软件包安装程序已打开：请确认下载。",
    "系統的套件安裝程式已開啟：請確認下載。",
    "システムのパッケージインストーラが開いています。ダウンロードを確認してください。",
    "시스템의 패키지 설치 프로그램이 열렸습니다. 다운로드를 확인하세요."],
  ["Copy failed", "Échec de la copie", "No se pudo copiar", "Kopieren fehlgeschlagen", "复制失败", "複製失敗", "コピーできませんでした", "복사하지 못했습니다"],
  ["✓ Source copied to clipboard", "✓ Source copiée dans le presse-papiers", "✓ Origen copiado al portapapeles", "✓ Quelltext in die Zwischenablage kopiert", "✓ 原文已复制到剪贴板", "✓ 原文已複製到剪貼簿", "✓ 原文をクリップボードにコピーしました", "✓ 원문을 클립보드에 복사했습니다"],
  ["✓ Translation copied to clipboard", "✓ Traduction copiée dans le presse-papiers", "✓ Traducción copiada al portapapeles", "✓ Übersetzung in die Zwischenablage kopiert", "✓ 译文已复制到剪贴板", "✓ 譯文已複製到剪貼簿", "✓ 翻訳をクリップボードにコピーしました", "✓ 번역문을 클립보드에 복사했습니다"],
  ["✓ Command copied to clipboard", "✓ Commande copiée dans le presse-papiers", "✓ Comando copiado al portapapeles", "✓ Befehl in die Zwischenablage kopiert", "✓ 命令已复制到剪贴板", "✓ 指令已複製到剪貼簿", "✓ コマンドをクリップボードにコピーしました", "✓ 명령을 클립보드에 복사했습니다"],
  ["✓ Address copied to clipboard", "✓ Adresse copiée dans le presse-papiers", "✓ Dirección copiada al portapapeles", "✓ Adresse in die Zwischenablage kopiert", "✓ 地址已复制到剪贴板", "✓ 位址已複製到剪貼簿", "✓ アドレスをクリップボードにコピーしました", "✓ 주소를 클립보드에 복사했습니다"],
  ["✓ Voicemail email copied to clipboard", "✓ Adresse de messagerie vocale copiée dans le presse-papiers", "✓ Correo del buzón de voz copiado al portapapeles", "✓ Mailbox-E-Mail-Adresse in die Zwischenablage kopiert", "✓ 语音信箱邮箱已复制到剪贴板", "✓ 語音信箱電子郵件已複製到剪貼簿", "✓ 留守番電話のメールアドレスをクリップボードにコピーしました", "✓ 음성 메일 이메일을 클립보드에 복사했습니다"],
);

// Smart mode and the keyboard-access notice.
I18N_ROWS.push(
  ["Pick the target automatically on Ctrl+C Ctrl+C", "Choisir la langue cible automatiquement avec Ctrl+C Ctrl+C", "Elegir el idioma de destino automáticamente con Ctrl+C Ctrl+C", "Zielsprache bei Ctrl+C Ctrl+C automatisch wählen", "按 Ctrl+C Ctrl+C 时自动选择目标语言", "按下 Ctrl+C Ctrl+C 時自動選擇目標語言", "Ctrl+C Ctrl+C で翻訳先の言語を自動選択", "Ctrl+C Ctrl+C 시 대상 언어 자동 선택"],
  ["My language", "Ma langue", "Mi idioma", "Meine Sprache", "我的语言", "我的語言", "自分の言語", "내 언어"],
  ["smart-hint",
    "Tout ce qui n’est <em>pas</em> en {mother} est traduit en {mother}. Un texte déjà en {mother} repart vers la dernière autre langue utilisée ({back}).",
    "Todo lo que <em>no</em> esté en {mother} se traduce a {mother}. El texto que ya está en {mother} vuelve al último otro idioma que usó ({back}).",
    "Was <em>nicht</em> auf {mother} ist, wird nach {mother} übersetzt. Text, der schon auf {mother} ist, geht zurück in die zuletzt verwendete andere Sprache ({back}).",
    "任何<em>不是</em>{mother}的内容都会翻译成{mother}。已经是{mother}的文本会翻译回您上次使用的其他语言（{back}）。",
    "任何<em>不是</em>{mother}的內容都會翻譯成{mother}。已經是{mother}的文字會翻譯回您上次使用的其他語言（{back}）。",
    "{mother}<em>以外</em>のテキストは{mother}に翻訳されます。すでに{mother}のテキストは、最後に使った別の言語（{back}）に翻訳し戻されます。",
    "{mother}이(가) <em>아닌</em> 텍스트는 모두 {mother}(으)로 번역됩니다. 이미 {mother}인 텍스트는 마지막으로 사용한 다른 언어({back})로 되돌아갑니다."],
  ["Press Ctrl+C twice - that needs an X server with XInput 2; this session gives Orvane none (Wayland without XWayland, or no XInput 2).",
    "Appuyez deux fois sur Ctrl+C — cela nécessite un serveur X avec XInput 2 ; cette session n’en offre pas à Orvane (Wayland sans XWayland, ou pas de XInput 2).",
    "Pulse Ctrl+C dos veces: para ello hace falta un servidor X con XInput 2, y esta sesión no ofrece ninguno a Orvane (Wayland sin XWayland, o sin XInput 2).",
    "Drücken Sie zweimal Ctrl+C – dafür braucht es einen X-Server mit XInput 2; diese Sitzung bietet Orvane keinen (Wayland ohne XWayland oder kein XInput 2).",
    "按两次 Ctrl+C——这需要带有 XInput 2 的 X 服务器；当前会话没有为 Orvane 提供（Wayland 未启用 XWayland，或没有 XInput 2）。",
    "按兩次 Ctrl+C——這需要具備 XInput 2 的 X 伺服器；目前的工作階段沒有為 Orvane 提供（Wayland 未啟用 XWayland，或沒有 XInput 2）。",
    "Ctrl+C を2回押します — そのためには XInput 2 対応の X サーバが必要ですが、このセッションでは Orvane が使えません（XWayland なしの Wayland、または XInput 2 なし）。",
    "Ctrl+C를 두 번 누르세요 — 이를 위해서는 XInput 2를 지원하는 X 서버가 필요하지만, 이 세션은 Orvane에 제공하지 않습니다(XWayland 없는 Wayland 또는 XInput 2 없음)."],
  ["Open keyboard settings", "Ouvrir les réglages du clavier", "Abrir los ajustes del teclado", "Tastatureinstellungen öffnen", "打开键盘设置", "打開鍵盤設定", "キーボードの設定を開く", "키보드 설정 열기"],
);

// Settings panel: Nimbo backend, optional models, account, online, languages, speech.
I18N_ROWS.push(
  ["Nimbo API key", "Clé API Nimbo", "Clave de API de Nimbo", "Nimbo-API-Schlüssel", "Nimbo API 密钥", "Nimbo API 金鑰", "Nimbo API キー", "Nimbo API 키"],
  ["Save & test", "Enregistrer et tester", "Guardar y probar", "Speichern und testen", "保存并测试", "儲存並測試", "保存してテスト", "저장 및 테스트"],
  ["nimbo-shared",
    "Partagé avec la ligne de commande <code>ov</code> (~/.config/orvane/config.toml).",
    "Compartido con la línea de comandos <code>ov</code> (~/.config/orvane/config.toml).",
    "Wird mit der Befehlszeile <code>ov</code> geteilt (~/.config/orvane/config.toml).",
    "与 <code>ov</code> 命令行共享（~/.config/orvane/config.toml）。",
    "與 <code>ov</code> 命令列共用（~/.config/orvane/config.toml）。",
    "<code>ov</code> コマンドラインと共有されます（~/.config/orvane/config.toml）。",
    "<code>ov</code> 명령줄과 공유됩니다(~/.config/orvane/config.toml)."],
  ["Saving...", "Enregistrement…", "Guardando…", "Wird gespeichert…", "正在保存…", "正在儲存…", "保存中…", "저장 중…"],
  ["✓ connected", "✓ connecté", "✓ conectado", "✓ verbunden", "✓ 已连接", "✓ 已連線", "✓ 接続しました", "✓ 연결됨"],
  ["✗ no answer - check URL / key", "✗ pas de réponse — vérifiez l’URL / la clé", "✗ sin respuesta: compruebe la URL / la clave", "✗ keine Antwort – URL / Schlüssel prüfen", "✗ 无响应——请检查 URL / 密钥", "✗ 沒有回應——請檢查 URL / 金鑰", "✗ 応答なし — URL / キーを確認してください", "✗ 응답 없음 — URL / 키를 확인하세요"],
  ["Optional fallback models. Nimbo first:", "Modèles de secours facultatifs. D’abord Nimbo :", "Modelos de respaldo opcionales. Primero Nimbo:", "Optionale Ersatzmodelle. Zuerst Nimbo:", "可选的备用模型。请先安装 Nimbo：", "選用的備用模型。請先安裝 Nimbo：", "オプションの予備モデル。まず Nimbo を入手してください：", "선택 사항인 대체 모델. 먼저 Nimbo를 설치하세요:"],
  ["Nimbo installer", "Programme d’installation de Nimbo", "Instalador de Nimbo", "Nimbo-Installationsprogramm", "Nimbo 安装程序", "Nimbo 安裝程式", "Nimbo インストーラ", "Nimbo 설치 프로그램"],
  ["Download & install optional models", "Télécharger et installer les modèles facultatifs", "Descargar e instalar los modelos opcionales", "Optionale Modelle herunterladen und installieren", "下载并安装可选模型", "下載並安裝選用模型", "オプションのモデルをダウンロードしてインストール", "선택 모델 다운로드 및 설치"],
  ["All local models installed", "Tous les modèles locaux sont installés", "Todos los modelos locales están instalados", "Alle lokalen Modelle sind installiert", "所有本地模型均已安装", "所有本機模型皆已安裝", "すべてのローカルモデルをインストール済み", "모든 로컬 모델이 설치됨"],
  ["Installing...", "Installation…", "Instalando…", "Wird installiert…", "正在安装…", "正在安裝…", "インストール中…", "설치 중…"],
  ["Sign in", "Se connecter", "Iniciar sesión", "Anmelden", "登录", "登入", "サインイン", "로그인"],
  ["Email", "E-mail", "Correo", "E-Mail", "邮箱", "電子郵件", "メール", "이메일"],
  ["Plan", "Forfait", "Suscripción", "Tarif", "套餐", "方案", "プラン", "요금제"],
  ["Log Out", "Se déconnecter", "Cerrar sesión", "Abmelden", "退出登录", "登出", "サインアウト", "로그아웃"],
  ["Sign out of all devices", "Se déconnecter de tous les appareils", "Cerrar sesión en todos los dispositivos", "Auf allen Geräten abmelden", "在所有设备上退出登录", "在所有裝置上登出", "すべてのデバイスからサインアウト", "모든 기기에서 로그아웃"],
  ["Opening your browser...", "Ouverture de votre navigateur…", "Abriendo su navegador…", "Ihr Browser wird geöffnet…", "正在打开您的浏览器…", "正在開啟您的瀏覽器…", "ブラウザを開いています…", "브라우저를 여는 중…"],
  ["Finish signing in in your browser...", "Terminez la connexion dans votre navigateur…", "Termine de iniciar sesión en su navegador…", "Schließen Sie die Anmeldung in Ihrem Browser ab…", "请在浏览器中完成登录…", "請在瀏覽器中完成登入…", "ブラウザでサインインを完了してください…", "브라우저에서 로그인을 완료하세요…"],
  ["Sign-in did not finish. Click Sign in, then use your password.", "La connexion n’a pas abouti. Cliquez sur Se connecter, puis utilisez votre mot de passe.", "No se completó el inicio de sesión. Haga clic en Iniciar sesión y use su contraseña.", "Die Anmeldung wurde nicht abgeschlossen. Klicken Sie auf „Anmelden“ und verwenden Sie dann Ihr Passwort.", "登录未完成。请点按“登录”，然后使用您的密码。", "登入未完成。請按一下「登入」，然後使用您的密碼。", "サインインが完了しませんでした。「サインイン」をクリックしてから、パスワードを使用してください。", "로그인이 완료되지 않았습니다. '로그인'을 클릭한 다음 비밀번호를 사용하세요."],
  ["Signing out...", "Déconnexion…", "Cerrando sesión…", "Abmeldung läuft…", "正在退出登录…", "正在登出…", "サインアウト中…", "로그아웃 중…"],
  ["Signing out everywhere...", "Déconnexion de tous les appareils…", "Cerrando sesión en todas partes…", "Abmeldung auf allen Geräten…", "正在所有设备上退出登录…", "正在所有裝置上登出…", "すべてのデバイスからサインアウト中…", "모든 기기에서 로그아웃 중…"],
  ["Use our servers when this computer cannot answer", "Utiliser nos serveurs quand cet ordinateur ne peut pas répondre", "Usar nuestros servidores cuando este equipo no pueda responder", "Unsere Server nutzen, wenn dieser Computer nicht antworten kann", "当这台电脑无法应答时使用我们的服务器", "當這台電腦無法回應時使用我們的伺服器", "このコンピュータで応答できないときは当社のサーバを使用", "이 컴퓨터가 응답할 수 없을 때 당사 서버 사용"],
  ["Orvane translates on this computer once a language is downloaded.",
    "Orvane traduit sur cet ordinateur une fois la langue téléchargée.",
    "Orvane traduce en este equipo cuando el idioma está descargado.",
    "Orvane übersetzt auf diesem Computer, sobald eine Sprache heruntergeladen ist.",
    "语言下载后，Orvane 会在这台电脑上进行翻译。",
    "語言下載後，Orvane 會在這台電腦上進行翻譯。",
    "言語をダウンロードすると、Orvane がこのコンピュータ上で翻訳します。",
    "언어를 다운로드하면 Orvane이 이 컴퓨터에서 번역합니다."],
  ["Download all", "Tout télécharger", "Descargar todo", "Alle herunterladen", "全部下载", "全部下載", "すべてダウンロード", "모두 다운로드"],
  ["Later", "Plus tard", "Más tarde", "Später", "稍后", "稍後", "あとで", "나중에"],
  ["Tick the languages you translate. The system's package installer downloads them once, then everything runs on this computer.",
    "Cochez les langues que vous traduisez. L’installateur de paquets du système les télécharge une fois, puis tout se fait sur cet ordinateur.",
    "Marque los idiomas que traduce. El instalador de paquetes del sistema los descarga una vez y después todo se ejecuta en este equipo.",
    "Haken Sie die Sprachen an, die Sie übersetzen. Das Paketinstallationsprogramm des Systems lädt sie einmal herunter, danach läuft alles auf diesem Computer.",
    "勾选您要翻译的语言。系统的软件包安装程序只需下载一次，之后一切都在这台电脑上运行。",
    "勾選您要翻譯的語言。系統的套件安裝程式只需下載一次，之後一切都在這台電腦上執行。",
    "翻訳する言語にチェックを入れてください。システムのパッケージインストーラが一度ダウンロードすれば、あとはすべてこのコンピュータ上で動作します。",
    "번역할 언어를 선택하세요. 시스템의 패키지 설치 프로그램이 한 번 다운로드하면 이후 모든 작업이 이 컴퓨터에서 실행됩니다."],
  ["The system's package installer is open: confirm the download for each language.",
    "L’installateur de paquets du système est ouvert : confirmez le téléchargement de chaque langue.",
    "El instalador de paquetes del sistema está abierto: confirme la descarga de cada idioma.",
    "Das Paketinstallationsprogramm des Systems ist geöffnet: Bestätigen Sie den Download für jede Sprache.",
    "系统的软件包安装程序已打开：请确认每种语言的下载。",
    "系統的套件安裝程式已開啟：請確認每種語言的下載。",
    "システムのパッケージインストーラが開いています。言語ごとにダウンロードを確認してください。",
    "시스템의 패키지 설치 프로그램이 열렸습니다. 언어마다 다운로드를 확인하세요."],
  ["Some languages are not downloaded yet. Click Download again to finish.", "Certaines langues ne sont pas encore téléchargées. Cliquez à nouveau sur Télécharger pour terminer.", "Algunos idiomas aún no están descargados. Haga clic de nuevo en Descargar para terminar.", "Einige Sprachen sind noch nicht heruntergeladen. Klicken Sie erneut auf „Herunterladen“, um abzuschließen.", "部分语言尚未下载。请再次点按“下载”以完成。", "部分語言尚未下載。請再按一下「下載」以完成。", "まだダウンロードされていない言語があります。もう一度「ダウンロード」をクリックして完了してください。", "아직 다운로드되지 않은 언어가 있습니다. 완료하려면 '다운로드'를 다시 클릭하세요."],
  ["Languages ready.", "Langues prêtes.", "Idiomas listos.", "Sprachen bereit.", "语言已就绪。", "語言已就緒。", "言語の準備ができました。", "언어가 준비되었습니다."],
  ["installed", "installé", "instalado", "installiert", "已安装", "已安裝", "インストール済み", "설치됨"],
  ["downloading", "téléchargement", "descargando", "wird heruntergeladen", "正在下载", "正在下載", "ダウンロード中", "다운로드 중"],
  ["queued", "en file d’attente", "en cola", "in der Warteschlange", "已排队", "已排入佇列", "順番待ち", "대기열에 있음"],
  ["waiting", "en attente", "esperando", "wartet", "等待中", "等待中", "待機中", "대기 중"],
  ["retrying", "nouvel essai", "reintentando", "neuer Versuch", "正在重试", "正在重試", "再試行中", "재시도 중"],
  ["failed", "échec", "error", "fehlgeschlagen", "失败", "失敗", "失敗", "실패"],
  ["not on this computer", "absent de cet ordinateur", "no está en este equipo", "nicht auf diesem Computer", "不在这台电脑上", "不在這台電腦上", "このコンピュータにはありません", "이 컴퓨터에 없음"],
  ["via Whisper", "par Whisper", "con Whisper", "über Whisper", "通过 Whisper", "透過 Whisper", "Whisper 経由", "Whisper 사용"],
  ["Whisper - all other languages", "Whisper — toutes les autres langues", "Whisper — todos los demás idiomas", "Whisper – alle anderen Sprachen", "Whisper——所有其他语言", "Whisper——所有其他語言", "Whisper — その他のすべての言語", "Whisper — 기타 모든 언어"],
  ["Output folder", "Dossier de sortie", "Carpeta de salida", "Ausgabeordner", "输出文件夹", "輸出資料夾", "出力フォルダ", "출력 폴더"],
  ["Where spoken audio files are saved", "Emplacement des fichiers audio lus", "Dónde se guardan los archivos de audio hablados", "Wo gesprochene Audiodateien gespeichert werden", "朗读音频文件的保存位置", "朗讀音訊檔案的儲存位置", "読み上げた音声ファイルの保存先", "음성 오디오 파일을 저장할 위치"],
  ["Choose the folder where audio files are saved", "Choisir le dossier où enregistrer les fichiers audio", "Elegir la carpeta donde se guardan los archivos de audio", "Ordner für Audiodateien wählen", "选择保存音频文件的文件夹", "選擇儲存音訊檔案的資料夾", "音声ファイルを保存するフォルダを選択", "오디오 파일을 저장할 폴더 선택"],
);

// Document, Picture and Browse tabs.
I18N_ROWS.push(
  ["📄 Choose file...", "📄 Choisir un fichier…", "📄 Elegir archivo…", "📄 Datei wählen…", "📄 选择文件…", "📄 選擇檔案…", "📄 ファイルを選択…", "📄 파일 선택…"],
  ["no file selected", "aucun fichier sélectionné", "ningún archivo seleccionado", "keine Datei ausgewählt", "未选择文件", "未選擇檔案", "ファイルが選択されていません", "선택된 파일 없음"],
  ["Source: auto-detected", "Source : détectée automatiquement", "Origen: detectado automáticamente", "Quelle: automatisch erkannt", "源语言：自动检测", "來源語言：自動偵測", "翻訳元：自動検出", "원본: 자동 감지"],
  ["To:", "Vers :", "A:", "Nach:", "译为：", "譯為：", "翻訳先：", "대상:"],
  ["Translate document", "Traduire le document", "Traducir documento", "Dokument übersetzen", "翻译文档", "翻譯文件", "ドキュメントを翻訳", "문서 번역"],
  ["Reading the document...", "Lecture du document…", "Leyendo el documento…", "Dokument wird gelesen…", "正在读取文档…", "正在讀取文件…", "ドキュメントを読み込み中…", "문서를 읽는 중…"],
  ["Read the document. Translating...", "Document lu. Traduction en cours…", "Documento leído. Traduciendo…", "Dokument gelesen. Wird übersetzt…", "文档已读取。正在翻译…", "文件已讀取。正在翻譯…", "ドキュメントを読み込みました。翻訳中…", "문서를 읽었습니다. 번역 중…"],
  ["Capture a screen area; text is translated in place.", "Capturez une zone de l’écran ; le texte est traduit sur place.", "Capture un área de la pantalla; el texto se traduce en su sitio.", "Erfassen Sie einen Bildschirmbereich; der Text wird an Ort und Stelle übersetzt.", "截取屏幕区域，文字会就地翻译。", "擷取螢幕區域，文字會就地翻譯。", "画面の領域をキャプチャすると、テキストがその場で翻訳されます。", "화면 영역을 캡처하면 텍스트가 그 자리에서 번역됩니다."],
  ["Translate to:", "Traduire en :", "Traducir a:", "Übersetzen nach:", "翻译为：", "翻譯為：", "翻訳先の言語：", "번역할 언어:"],
  ["📸 Capture area & translate", "📸 Capturer une zone et traduire", "📸 Capturar área y traducir", "📸 Bereich erfassen und übersetzen", "📸 截取区域并翻译", "📸 擷取區域並翻譯", "📸 領域をキャプチャして翻訳", "📸 영역 캡처 후 번역"],
  ["🖼 Select image...", "🖼 Choisir une image…", "🖼 Seleccionar imagen…", "🖼 Bild auswählen…", "🖼 选择图片…", "🖼 選擇圖片…", "🖼 画像を選択…", "🖼 이미지 선택…"],
  ["Shortcut: Super+Shift+6 for a screen area.", "Raccourci : Super+Shift+6 pour une zone de l’écran.", "Atajo: Super+Shift+6 para un área de la pantalla.", "Tastenkürzel: Super+Shift+6 für einen Bildschirmbereich.", "快捷键：Super+Shift+6 截取屏幕区域。", "快速鍵：Super+Shift+6 擷取螢幕區域。", "ショートカット：Super+Shift+6 で画面の領域を選択。", "단축키: 화면 영역은 Super+Shift+6."],
  ["Read the image. Translating...", "Image lue. Traduction en cours…", "Imagen leída. Traduciendo…", "Bild gelesen. Wird übersetzt…", "图片已读取。正在翻译…", "圖片已讀取。正在翻譯…", "画像を読み込みました。翻訳中…", "이미지를 읽었습니다. 번역 중…"],
  ["📖 Read", "📖 Lire", "📖 Leer", "📖 Lesen", "📖 阅读", "📖 閱讀", "📖 読む", "📖 읽기"],
  ["browse-hint",
    "« Lire » affiche une copie traduite de la page dans votre navigateur ; « Navigateur en direct » ouvre un navigateur qui traduit chaque page que vous visitez.",
    "«Leer» muestra una copia traducida de la página en su navegador; «Navegador en vivo» abre un navegador que traduce cada página que visite.",
    "„Lesen“ zeigt eine übersetzte Kopie der Seite in Ihrem Browser; „Live-Browser“ öffnet einen Browser, der jede besuchte Seite übersetzt.",
    "“阅读”会在浏览器中显示该页面的译文副本；“实时浏览器”会打开一个浏览器，翻译您访问的每个页面。",
    "「閱讀」會在瀏覽器中顯示該頁面的譯文副本；「即時瀏覽器」會開啟一個瀏覽器，翻譯您造訪的每個頁面。",
    "「読む」はページの翻訳コピーをブラウザに表示します。「ライブブラウザ」は、訪れるすべてのページを翻訳するブラウザを開きます。",
    "'읽기'는 브라우저에 페이지의 번역본을 보여 줍니다. '라이브 브라우저'는 방문하는 모든 페이지를 번역하는 브라우저를 엽니다."],
  ["News", "Actualités", "Noticias", "Nachrichten", "新闻", "新聞", "ニュース", "뉴스"],
  ["Encyclopedia", "Encyclopédie", "Enciclopedia", "Enzyklopädie", "百科全书", "百科全書", "百科事典", "백과사전"],
  ["Forum", "Forum", "Foro", "Forum", "论坛", "論壇", "フォーラム", "포럼"],
  ["🌐 Live browser", "🌐 Navigateur en direct", "🌐 Navegador en vivo", "🌐 Live-Browser", "🌐 实时浏览器", "🌐 即時瀏覽器", "🌐 ライブブラウザ", "🌐 라이브 브라우저"],
  ["Enter a URL first.", "Saisissez d’abord une URL.", "Introduzca primero una URL.", "Geben Sie zuerst eine URL ein.", "请先输入网址。", "請先輸入網址。", "先に URL を入力してください。", "먼저 URL을 입력하세요."],
  ["Translating the page...", "Traduction de la page…", "Traduciendo la página…", "Seite wird übersetzt…", "正在翻译页面…", "正在翻譯頁面…", "ページを翻訳中…", "페이지를 번역하는 중…"],
);

// Dictation and speech on the Text tab.
I18N_ROWS.push(
  ["⏹ Stop", "⏹ Arrêter", "⏹ Detener", "⏹ Stopp", "⏹ 停止", "⏹ 停止", "⏹ 停止", "⏹ 중지"],
  ["Transcribing...", "Transcription…", "Transcribiendo…", "Wird transkribiert…", "正在转写…", "正在轉寫…", "文字起こし中…", "전사 중…"],
  ["dictated", "dicté", "dictado", "diktiert", "已听写", "已聽寫", "音声入力済み", "받아쓰기 완료"],
  ["⏳ Speaking...", "⏳ Lecture…", "⏳ Hablando…", "⏳ Wird vorgelesen…", "⏳ 正在朗读…", "⏳ 正在朗讀…", "⏳ 読み上げ中…", "⏳ 읽는 중…"],
  // Fixed words shown beside a file name, a heard language code or a voice reference.
  ["Transcribing", "Transcription de", "Transcribiendo", "Transkription von", "正在转写", "正在轉寫", "文字起こし中:", "전사 중:"],
  ["Heard", "Langue entendue :", "Idioma detectado:", "Erkannt:", "识别为", "辨識為", "認識した言語:", "인식된 언어:"],
  [", translating...", ", traduction…", ", traduciendo…", ", wird übersetzt…", ", 正在翻译…", ", 正在翻譯…", ", 翻訳中…", ", 번역 중…"],
  ["voice:", "voix :", "voz:", "Stimme:", "语音：", "語音：", "音声:", "음성:"],
);

// Theme, update bar and About tab.
I18N_ROWS.push(
  ["Theme", "Thème", "Tema", "Design", "主题", "主題", "テーマ", "테마"],
  ["Update now", "Mettre à jour", "Actualizar ahora", "Jetzt aktualisieren", "立即更新", "立即更新", "今すぐアップデート", "지금 업데이트"],
  ["Restart", "Redémarrer", "Reiniciar", "Neu starten", "重新启动", "重新啟動", "再起動", "다시 시작"],
  ["Check for updates", "Rechercher des mises à jour", "Buscar actualizaciones", "Nach Updates suchen", "检查更新", "檢查更新", "アップデートを確認", "업데이트 확인"],
  ["Checking...", "Vérification…", "Comprobando…", "Wird geprüft…", "正在检查…", "正在檢查…", "確認中…", "확인 중…"],
  ["Check failed", "Échec de la vérification", "No se pudo comprobar", "Prüfung fehlgeschlagen", "检查失败", "檢查失敗", "確認できませんでした", "확인 실패"],
  ["Up to date", "À jour", "Actualizado", "Auf dem neuesten Stand", "已是最新版本", "已是最新版本", "最新です", "최신 버전"],
  ["Downloading the update...", "Téléchargement de la mise à jour…", "Descargando la actualización…", "Update wird heruntergeladen…", "正在下载更新…", "正在下載更新…", "アップデートをダウンロード中…", "업데이트 다운로드 중…"],
  ["· offline translation on your own machine. Requires Linux with X11 or XWayland.",
    "· traduction hors ligne sur votre propre machine. Nécessite Linux avec X11 ou XWayland.",
    "· traducción sin conexión en su propio equipo. Requiere Linux con X11 o XWayland.",
    "· Offline-Übersetzung auf Ihrem eigenen Rechner. Erfordert Linux mit X11 oder XWayland.",
    "· 在您自己的电脑上离线翻译。需要带有 X11 或 XWayland 的 Linux。",
    "· 在您自己的電腦上離線翻譯。需要具備 X11 或 XWayland 的 Linux。",
    "· お使いのマシン上で動くオフライン翻訳。X11 または XWayland のある Linux が必要です。",
    "· 내 컴퓨터에서 하는 오프라인 번역. X11 또는 XWayland가 있는 Linux가 필요합니다."],
  ["Text, documents and pictures are translated by a model running on this computer. Nothing is sent anywhere unless you switch on the cloud fallback in Settings.",
    "Les textes, documents et images sont traduits par un modèle qui tourne sur cet ordinateur. Rien n’est envoyé nulle part, sauf si vous activez le recours au cloud dans les Réglages.",
    "Los textos, documentos e imágenes los traduce un modelo que se ejecuta en este equipo. No se envía nada a ningún sitio salvo que active el respaldo en la nube en Ajustes.",
    "Texte, Dokumente und Bilder werden von einem Modell auf diesem Computer übersetzt. Es wird nichts gesendet, außer Sie schalten in den Einstellungen die Cloud-Ausweichlösung ein.",
    "文本、文档和图片由在这台电脑上运行的模型翻译。除非您在设置中开启云端备用，否则不会发送任何内容。",
    "文字、文件和圖片由在這台電腦上執行的模型翻譯。除非您在設定中開啟雲端備援，否則不會傳送任何內容。",
    "テキスト、ドキュメント、画像は、このコンピュータ上で動くモデルが翻訳します。設定でクラウドへの切り替えをオンにしない限り、何も送信されません。",
    "텍스트, 문서, 사진은 이 컴퓨터에서 실행되는 모델이 번역합니다. 설정에서 클라우드 대체를 켜지 않는 한 아무것도 전송되지 않습니다."],
);

// Serve API tab.
I18N_ROWS.push(
  ["Server", "Serveur", "Servidor", "Server", "服务器", "伺服器", "サーバ", "서버"],
  ["Let other apps translate through this computer", "Permettre à d’autres apps de traduire via cet ordinateur", "Permitir que otras apps traduzcan a través de este equipo", "Andere Apps über diesen Computer übersetzen lassen", "允许其他应用通过这台电脑翻译", "允許其他 App 透過這台電腦翻譯", "ほかのアプリがこのコンピュータで翻訳できるようにする", "다른 앱이 이 컴퓨터를 통해 번역하도록 허용"],
  ["Also accept other devices on my network", "Accepter aussi les autres appareils de mon réseau", "Aceptar también otros dispositivos de mi red", "Auch andere Geräte in meinem Netzwerk zulassen", "同时接受我网络中的其他设备", "同時接受我網路中的其他裝置", "同じネットワーク上のほかのデバイスも受け入れる", "내 네트워크의 다른 기기도 허용"],
  ["Also serve my other devices, anywhere (remote access through our relay)", "Servir aussi mes autres appareils, où qu’ils soient (accès à distance via notre relais)", "Servir también a mis otros dispositivos, estén donde estén (acceso remoto a través de nuestro relé)", "Auch meine anderen Geräte bedienen, überall (Fernzugriff über unser Relay)", "同时为我在任何地方的其他设备提供服务（通过我们的中继远程访问）", "同時為我在任何地方的其他裝置提供服務（透過我們的中繼遠端存取）", "ほかのデバイスにもどこからでも提供する（当社のリレー経由のリモートアクセス）", "어디서나 내 다른 기기에도 제공(당사 릴레이를 통한 원격 액세스)"],
  ["Address", "Adresse", "Dirección", "Adresse", "地址", "位址", "アドレス", "주소"],
  ["📋 Copy", "📋 Copier", "📋 Copiar", "📋 Kopieren", "📋 复制", "📋 複製", "📋 コピー", "📋 복사"],
  ["Copy the address, key included", "Copier l’adresse, clé comprise", "Copiar la dirección, con la clave incluida", "Adresse samt Schlüssel kopieren", "复制地址（含密钥）", "複製位址（含金鑰）", "アドレスをキー付きでコピー", "키를 포함해 주소 복사"],
  ["Use in AI apps", "Utiliser dans les apps d’IA", "Usar en apps de IA", "In KI-Apps verwenden", "在 AI 应用中使用", "在 AI App 中使用", "AI アプリで使う", "AI 앱에서 사용"],
  ["Claude desktop", "Claude (bureau)", "Claude (escritorio)", "Claude (Desktop-App)", "Claude 桌面版", "Claude 桌面版", "Claude デスクトップ版", "Claude 데스크톱"],
  ["DeepL client", "Client DeepL", "Cliente de DeepL", "DeepL-Client", "DeepL 客户端", "DeepL 用戶端", "DeepL クライアント", "DeepL 클라이언트"],
  ["Papago client", "Client Papago", "Cliente de Papago", "Papago-Client", "Papago 客户端", "Papago 用戶端", "Papago クライアント", "Papago 클라이언트"],
  ["Run once in a terminal.", "À exécuter une fois dans un terminal.", "Ejecútelo una vez en una terminal.", "Einmal in einem Terminal ausführen.", "在终端中运行一次。", "在終端機中執行一次。", "ターミナルで一度実行します。", "터미널에서 한 번 실행하세요."],
  ["Settings › Developer › Edit Config, paste into claude_desktop_config.json.", "Settings › Developer › Edit Config, puis collez dans claude_desktop_config.json.", "Settings › Developer › Edit Config y pegue en claude_desktop_config.json.", "Settings › Developer › Edit Config, dann in claude_desktop_config.json einfügen.", "Settings › Developer › Edit Config，粘贴到 claude_desktop_config.json 中。", "Settings › Developer › Edit Config，貼到 claude_desktop_config.json 中。", "Settings › Developer › Edit Config を開き、claude_desktop_config.json に貼り付けます。", "Settings › Developer › Edit Config에서 claude_desktop_config.json에 붙여 넣으세요."],
  ["Turn on \"serve my other devices, anywhere\" above, then in ChatGPT: Settings › Apps & Connectors › Create, with this URL.",
    "Activez « servir mes autres appareils, où qu’ils soient » ci-dessus, puis dans ChatGPT : Settings › Apps & Connectors › Create, avec cette URL.",
    "Active «servir a mis otros dispositivos, estén donde estén» arriba y, en ChatGPT, vaya a Settings › Apps & Connectors › Create con esta URL.",
    "Schalten Sie oben „meine anderen Geräte bedienen, überall“ ein, dann in ChatGPT: Settings › Apps & Connectors › Create, mit dieser URL.",
    "先开启上方的“为我在任何地方的其他设备提供服务”，然后在 ChatGPT 中：Settings › Apps & Connectors › Create，使用此网址。",
    "先開啟上方的「為我在任何地方的其他裝置提供服務」，然後在 ChatGPT 中：Settings › Apps & Connectors › Create，使用此網址。",
    "上の「ほかのデバイスにもどこからでも提供する」をオンにしてから、ChatGPT で Settings › Apps & Connectors › Create を開き、この URL を使います。",
    "위의 '어디서나 내 다른 기기에도 제공'을 켠 다음 ChatGPT에서 Settings › Apps & Connectors › Create로 이동해 이 URL을 사용하세요."],
  ["Copy this command", "Copier cette commande", "Copiar este comando", "Diesen Befehl kopieren", "复制此命令", "複製此指令", "このコマンドをコピー", "이 명령 복사"],
  ["Call the MCP server now", "Appeler le serveur MCP maintenant", "Llamar ahora al servidor MCP", "MCP-Server jetzt aufrufen", "立即调用 MCP 服务器", "立即呼叫 MCP 伺服器", "今すぐ MCP サーバを呼び出す", "지금 MCP 서버 호출"],
  ["Copy this config", "Copier cette configuration", "Copiar esta configuración", "Diese Konfiguration kopieren", "复制此配置", "複製此設定", "この設定をコピー", "이 구성 복사"],
  ["Copy this URL", "Copier cette URL", "Copiar esta URL", "Diese URL kopieren", "复制此网址", "複製此網址", "この URL をコピー", "이 URL 복사"],
  ["Run this request now", "Envoyer cette requête maintenant", "Enviar esta solicitud ahora", "Diese Anfrage jetzt senden", "立即发送此请求", "立即傳送此請求", "このリクエストを今すぐ送信", "지금 이 요청 보내기"],
  ["deepl-key",
    "Ne changez que l’URL de base. Les bibliothèques qui vérifient la forme de la clé acceptent celle-ci : c’est pourquoi elle se termine par <code>:fx</code>, comme une clé DeepL gratuite.",
    "Cambie solo la URL base. Las bibliotecas que comprueban el formato de la clave aceptan esta; por eso termina en <code>:fx</code>, como una clave gratuita de DeepL.",
    "Ändern Sie nur die Basis-URL. Bibliotheken, die das Format des Schlüssels prüfen, akzeptieren diesen; deshalb endet er auf <code>:fx</code>, wie ein kostenloser DeepL-Schlüssel.",
    "只需更改基础 URL。检查密钥格式的库也接受此密钥，因此它以 <code>:fx</code> 结尾，就像 DeepL 免费版密钥一样。",
    "只需變更基礎 URL。檢查金鑰格式的程式庫也接受此金鑰，因此它以 <code>:fx</code> 結尾，就像 DeepL 免費版金鑰一樣。",
    "ベース URL だけを変更してください。キーの形式を確認するライブラリもこのキーを受け入れます。そのため、DeepL の無料版キーと同じく <code>:fx</code> で終わります。",
    "기본 URL만 바꾸세요. 키 형식을 검사하는 라이브러리도 이 키를 받아들입니다. 그래서 DeepL 무료 키처럼 <code>:fx</code>로 끝납니다."],
  ["Put the same key in both headers.", "Mettez la même clé dans les deux en-têtes.", "Ponga la misma clave en ambos encabezados.", "Tragen Sie denselben Schlüssel in beide Header ein.", "在两个请求头中填入相同的密钥。", "在兩個標頭中填入相同的金鑰。", "両方のヘッダーに同じキーを入れてください。", "두 헤더에 같은 키를 넣으세요."],
  ["▶ Test", "▶ Tester", "▶ Probar", "▶ Testen", "▶ 测试", "▶ 測試", "▶ テスト", "▶ 테스트"],
  ["running...", "en cours…", "ejecutando…", "läuft…", "正在运行…", "正在執行…", "実行中…", "실행 중…"],
  ["Could not change the compatibility API", "Impossible de modifier l’API de compatibilité", "No se pudo cambiar la API de compatibilidad", "Die Kompatibilitäts-API konnte nicht geändert werden", "无法更改兼容 API", "無法變更相容 API", "互換 API を変更できませんでした", "호환 API를 변경하지 못했습니다"],
  ["Remote access is on.", "L’accès à distance est activé.", "El acceso remoto está activado.", "Fernzugriff ist eingeschaltet.", "远程访问已开启。", "遠端存取已開啟。", "リモートアクセスはオンです。", "원격 액세스가 켜져 있습니다."],
  ["Sign in with your account (the same as Dovrel VPN) to turn remote access on.", "Connectez-vous avec votre compte (le même que pour Dovrel VPN) pour activer l’accès à distance.", "Inicie sesión con su cuenta (la misma que en Dovrel VPN) para activar el acceso remoto.", "Melden Sie sich mit Ihrem Konto an (dasselbe wie bei Dovrel VPN), um den Fernzugriff einzuschalten.", "请使用您的账户（与 Dovrel VPN 相同）登录以开启远程访问。", "請使用您的帳號（與 Dovrel VPN 相同）登入以開啟遠端存取。", "リモートアクセスをオンにするには、アカウント（Dovrel VPN と同じもの）でサインインしてください。", "원격 액세스를 켜려면 계정(Dovrel VPN과 동일)으로 로그인하세요."],
  ["Reconnecting to the relay...", "Reconnexion au relais…", "Reconectando con el relé…", "Verbindung zum Relay wird wiederhergestellt…", "正在重新连接中继…", "正在重新連線到中繼…", "リレーに再接続中…", "릴레이에 다시 연결하는 중…"],
  ["Starting...", "Démarrage…", "Iniciando…", "Wird gestartet…", "正在启动…", "正在啟動…", "起動中…", "시작하는 중…"],
);

// Voxen tab: linking, staying awake, the address, the chat commands and the count.
I18N_ROWS.push(
  ["Move Voxen to the Cloud and make it available 24/7", "Passez Voxen dans le cloud pour qu’il soit disponible 24/7", "Lleve Voxen a la nube y téngalo disponible 24/7", "Voxen in die Cloud verlegen und 24/7 verfügbar machen", "将 Voxen 迁移到云端，24/7 全天候可用", "將 Voxen 移到雲端，24/7 全天候可用", "Voxen をクラウドに移して 24/7 いつでも使えるようにする", "Voxen을 클라우드로 옮겨 24/7 언제나 사용"],
  ["Link WhatsApp", "Associer WhatsApp", "Vincular WhatsApp", "WhatsApp verknüpfen", "关联 WhatsApp", "連結 WhatsApp", "WhatsApp を連携", "WhatsApp 연결"],
  ["Link Telegram", "Associer Telegram", "Vincular Telegram", "Telegram verknüpfen", "关联 Telegram", "連結 Telegram", "Telegram を連携", "Telegram 연결"],
  ["Status", "État", "Estado", "Status", "状态", "狀態", "状態", "상태"],
  ["not linked", "non associé", "no vinculado", "nicht verknüpft", "未关联", "未連結", "未連携", "연결 안 됨"],
  ["linked", "associé", "vinculado", "verknüpft", "已关联", "已連結", "連携済み", "연결됨"],
  ["Unlink this account", "Dissocier ce compte", "Desvincular esta cuenta", "Verknüpfung dieses Kontos aufheben", "取消关联此账户", "取消連結此帳號", "このアカウントの連携を解除", "이 계정 연결 해제"],
  ["scan the code below", "scannez le code ci-dessous", "escanee el código de abajo", "scannen Sie den Code unten", "请扫描下方的二维码", "請掃描下方的 QR 碼", "下のコードをスキャンしてください", "아래 코드를 스캔하세요"],
  ["preparing code...", "préparation du code…", "preparando el código…", "Code wird vorbereitet…", "正在生成二维码…", "正在產生 QR 碼…", "コードを準備中…", "코드 준비 중…"],
  ["offline", "hors ligne", "sin conexión", "nicht verbunden", "离线", "離線", "オフライン", "오프라인"],
  ["error: unknown", "erreur : inconnue", "error: desconocido", "Fehler: unbekannt", "错误：未知", "錯誤：未知", "エラー：不明", "오류: 알 수 없음"],
  ["no Voxen key yet", "pas encore de clé Voxen", "todavía no hay clave de Voxen", "noch kein Voxen-Schlüssel", "尚无 Voxen 密钥", "尚無 Voxen 金鑰", "Voxen キーがまだありません", "아직 Voxen 키가 없습니다"],
  ["Awake", "Rester éveillé", "Mantener activo", "Wach bleiben", "保持唤醒", "保持喚醒", "スリープ防止", "깨어 있기"],
  ["Don't let this computer sleep", "Empêcher cet ordinateur de se mettre en veille", "No dejar que este equipo entre en reposo", "Diesen Computer nicht in den Ruhezustand wechseln lassen", "不让这台电脑进入睡眠", "不讓這台電腦進入睡眠", "このコンピュータをスリープさせない", "이 컴퓨터가 잠자기 상태가 되지 않게 하기"],
  ["This computer will stay awake while this is on - no sleep, no screen lock for as long as Orvane is running.",
    "Cet ordinateur restera éveillé tant que cette option est activée — ni veille, ni verrouillage de l’écran tant qu’Orvane est ouvert.",
    "Este equipo permanecerá activo mientras esto esté activado: sin reposo ni bloqueo de pantalla mientras Orvane esté abierto.",
    "Dieser Computer bleibt wach, solange dies eingeschaltet ist – kein Ruhezustand, keine Bildschirmsperre, solange Orvane läuft.",
    "开启后，这台电脑将保持唤醒——只要 Orvane 在运行，就不会睡眠，也不会锁定屏幕。",
    "開啟後，這台電腦會保持喚醒——只要 Orvane 在執行，就不會睡眠，也不會鎖定螢幕。",
    "オンの間、このコンピュータはスリープしません — Orvane が動作している間は、スリープも画面ロックもしません。",
    "이 옵션이 켜져 있는 동안 이 컴퓨터는 깨어 있습니다 — Orvane이 실행되는 동안 잠자기와 화면 잠금이 되지 않습니다."],
  ["It uses more battery on a laptop. Keep it on?", "Cela consomme davantage de batterie sur un portable. Laisser activé ?", "En un portátil consume más batería. ¿Mantenerlo activado?", "Auf einem Laptop verbraucht das mehr Akku. Eingeschaltet lassen?", "在笔记本电脑上会更耗电。要保持开启吗？", "在筆記型電腦上會更耗電。要保持開啟嗎？", "ノートブックではバッテリーの消費が増えます。オンのままにしますか？", "노트북에서는 배터리를 더 많이 사용합니다. 계속 켜 두시겠습니까?"],
  ["Connect to my AI", "Connecter à mon IA", "Conectar con mi IA", "Mit meiner KI verbinden", "连接到我的 AI", "連接到我的 AI", "自分の AI に接続", "내 AI에 연결"],
  ["Commands", "Commandes", "Comandos", "Befehle", "命令", "指令", "コマンド", "명령"],
  ["Type one in any WhatsApp or Telegram chat. It applies to that chat only.", "Tapez-en une dans n’importe quelle discussion WhatsApp ou Telegram. Elle ne s’applique qu’à cette discussion.", "Escriba uno en cualquier chat de WhatsApp o Telegram. Solo se aplica a ese chat.", "Geben Sie einen in einem beliebigen WhatsApp- oder Telegram-Chat ein. Er gilt nur für diesen Chat.", "在任意 WhatsApp 或 Telegram 聊天中输入一条命令，仅对该聊天生效。", "在任一 WhatsApp 或 Telegram 聊天中輸入一則指令，僅對該聊天生效。", "WhatsApp または Telegram のチャットで入力します。そのチャットにだけ適用されます。", "WhatsApp 또는 Telegram 채팅에 입력하세요. 해당 채팅에만 적용됩니다."],
  ["stop or restart Voxen in this chat", "arrêter ou relancer Voxen dans cette discussion", "detener o reanudar Voxen en este chat", "Voxen in diesem Chat stoppen oder neu starten", "在此聊天中停止或重新启动 Voxen", "在此聊天中停止或重新啟動 Voxen", "このチャットで Voxen を停止・再開", "이 채팅에서 Voxen 중지 또는 다시 시작"],
  ["what Voxen does in this chat", "ce que fait Voxen dans cette discussion", "qué hace Voxen en este chat", "was Voxen in diesem Chat tut", "Voxen 在此聊天中的作用", "Voxen 在此聊天中的作用", "このチャットでの Voxen の動作", "이 채팅에서 Voxen이 하는 일"],
  ["translate what you receive here into xx (a code below, or the name:", "traduire ce que vous recevez ici en xx (un code ci-dessous, ou le nom :", "traducir lo que recibe aquí a xx (un código de abajo, o el nombre:", "hier Empfangenes nach xx übersetzen (ein Code unten oder der Name:", "将此处收到的内容翻译成 xx (下方的代码，或名称：", "將此處收到的內容翻譯成 xx (下方的代碼，或名稱：", "ここで受け取った内容を xx に翻訳 (下のコード、または名前：", "여기서 받은 내용을 xx로 번역 (아래 코드 또는 이름:"],
  ["no translation here · back to your settings", "pas de traduction ici · retour à vos réglages", "sin traducción aquí · volver a sus ajustes", "hier keine Übersetzung · zurück zu Ihren Einstellungen", "此处不翻译 · 恢复您的设置", "此處不翻譯 · 恢復您的設定", "ここでは翻訳しない · 設定に戻す", "여기서는 번역 안 함 · 설정으로 되돌리기"],
  ["transcribe your own voice notes into xx", "transcrire vos propres messages vocaux en xx", "transcribir sus propias notas de voz a xx", "Ihre eigenen Sprachnachrichten nach xx transkribieren", "将您自己的语音消息转写成 xx", "將您自己的語音訊息轉寫成 xx", "自分のボイスメモを xx で文字起こし", "내 음성 메모를 xx로 전사"],
  ["leave your notes as spoken · back to your settings", "laisser vos messages tels quels · retour à vos réglages", "dejar sus notas tal como se dijeron · volver a sus ajustes", "Sprachnachrichten so lassen, wie gesprochen · zurück zu Ihren Einstellungen", "保留语音原样 · 恢复您的设置", "保留語音原樣 · 恢復您的設定", "メモを話したままにする · 設定に戻す", "메모를 말한 그대로 두기 · 설정으로 되돌리기"],
  ["as a reply: about that one message", "en réponse : sur ce seul message", "como respuesta: sobre ese mensaje", "als Antwort: zu genau dieser Nachricht", "作为回复：仅针对那条消息", "作為回覆：僅針對那則訊息", "返信として：そのメッセージについてのみ", "답장으로: 해당 메시지에 대해서만"],
  ["xx = any of these", "xx = l’une de ces", "xx = cualquiera de estos", "xx = eine dieser", "xx = 以下", "xx = 以下", "xx = 次の", "xx = 다음"],
  ["languages:", "langues :", "idiomas:", "Sprachen:", "种语言中的任意一种：", "種語言中的任一種：", "言語のいずれか：", "개 언어 중 하나:"],
  ["Transcribed so far", "Transcrits jusqu’ici", "Transcritas hasta ahora", "Bisher transkribiert", "已转写", "已轉寫", "これまでの文字起こし", "지금까지 전사됨"],
  ["Count", "Nombre", "Cantidad", "Anzahl", "数量", "數量", "件数", "개수"],
);

// Voxen settings form.
I18N_ROWS.push(
  ["Where the transcript goes", "Destination de la transcription", "Adónde va la transcripción", "Wohin das Transkript geht", "转写内容发送到哪里", "轉寫內容傳送到哪裡", "文字起こしの送り先", "전사문을 보낼 곳"],
  ["Transcript", "Transcription", "Transcripción", "Transkript", "转写内容", "轉寫內容", "文字起こし", "전사문"],
  ["Transcribe my own notes to self", "Transcrire mes notes à moi-même", "Transcribir mis notas para mí mismo", "Meine Notizen an mich selbst transkribieren", "转写我发给自己的语音备忘", "轉寫我傳給自己的語音備忘", "自分宛てのメモも文字起こしする", "나에게 보낸 메모도 전사"],
  ["Languages you read", "Langues que vous lisez", "Idiomas que lee", "Sprachen, die Sie lesen", "您阅读的语言", "您閱讀的語言", "読める言語", "읽을 수 있는 언어"],
  ["No language selected, never translate", "Aucune langue choisie : ne jamais traduire", "Ningún idioma seleccionado: no traducir nunca", "Keine Sprache ausgewählt, nie übersetzen", "未选择语言，从不翻译", "未選擇語言，從不翻譯", "言語が選択されていません。翻訳しません", "선택한 언어 없음, 번역하지 않음"],
  ["Transcribe the voice notes I send", "Transcrire les messages vocaux que j’envoie", "Transcribir las notas de voz que envío", "Meine gesendeten Sprachnachrichten transkribieren", "转写我发送的语音消息", "轉寫我傳送的語音訊息", "自分が送るボイスメモを文字起こしする", "내가 보내는 음성 메모 전사"],
  ["Languages I speak", "Langues que je parle", "Idiomas que hablo", "Sprachen, die ich spreche", "我说的语言", "我說的語言", "話す言語", "내가 말하는 언어"],
  ["Up to three. A note spoken in one of them is posted as spoken; anything else is translated into your #1.", "Jusqu’à trois. Un message dit dans l’une d’elles est publié tel quel ; tout le reste est traduit dans votre langue #1.", "Hasta tres. Una nota dicha en uno de ellos se publica tal cual; todo lo demás se traduce a su #1.", "Bis zu drei. Eine Sprachnachricht in einer davon wird so gepostet, wie sie gesprochen wurde; alles andere wird in Ihre #1 übersetzt.", "最多三种。用其中一种语言说的语音会按原样发布；其他的都会翻译成您的 #1 语言。", "最多三種。用其中一種語言說的語音會照原樣發布；其他的都會翻譯成您的 #1 語言。", "最大 3 つまで。これらの言語で話したメモはそのまま投稿され、それ以外は #1 の言語に翻訳されます。", "최대 세 개. 이 중 한 언어로 말한 메모는 그대로 게시되고, 나머지는 #1 언어로 번역됩니다."],
  ["Same as the languages I read", "Identiques aux langues que je lis", "Los mismos que los idiomas que leo", "Wie die Sprachen, die ich lese", "与我阅读的语言相同", "與我閱讀的語言相同", "読める言語と同じ", "읽을 수 있는 언어와 동일"],
  ["Receive voicemail as text", "Recevoir la messagerie vocale en texte", "Recibir el buzón de voz como texto", "Mailbox-Nachrichten als Text empfangen", "以文字形式接收语音信箱", "以文字形式接收語音信箱", "留守番電話をテキストで受け取る", "음성 메일을 텍스트로 받기"],
  ["Voicemail email", "Adresse e-mail de messagerie vocale", "Correo del buzón de voz", "Mailbox-E-Mail-Adresse", "语音信箱邮箱", "語音信箱電子郵件", "留守番電話のメールアドレス", "음성 메일 이메일"],
  ["Copy the address", "Copier l’adresse", "Copiar la dirección", "Adresse kopieren", "复制地址", "複製位址", "アドレスをコピー", "주소 복사"],
  ["Set it as your carrier's voicemail email. The text arrives in the WhatsApp or Telegram linked above.", "Indiquez-la comme adresse e-mail de messagerie vocale chez votre opérateur. Le texte arrive dans le WhatsApp ou le Telegram associé ci-dessus.", "Configúrelo como correo del buzón de voz de su operador. El texto llega al WhatsApp o Telegram vinculado arriba.", "Tragen Sie sie bei Ihrem Mobilfunkanbieter als Mailbox-E-Mail-Adresse ein. Der Text kommt im oben verknüpften WhatsApp oder Telegram an.", "将其设为您运营商的语音信箱邮箱。文字会发送到上方关联的 WhatsApp 或 Telegram。", "將其設為您電信業者的語音信箱電子郵件。文字會傳送到上方連結的 WhatsApp 或 Telegram。", "携帯電話会社の留守番電話メールアドレスとして設定してください。テキストは上で連携した WhatsApp または Telegram に届きます。", "통신사의 음성 메일 이메일로 설정하세요. 텍스트는 위에서 연결한 WhatsApp 또는 Telegram으로 전송됩니다."],
  ["How to set it up", "Comment la configurer", "Cómo configurarlo", "So richten Sie es ein", "如何设置", "如何設定", "設定方法", "설정 방법"],
  ["Not live yet.", "Pas encore actif.", "Aún no está activo.", "Noch nicht aktiv.", "尚未生效。", "尚未生效。", "まだ有効ではありません。", "아직 활성화되지 않았습니다."],
  ["Not live yet. Sign in with your account (the same as Dovrel VPN) to turn remote access on.", "Pas encore actif. Connectez-vous avec votre compte (le même que pour Dovrel VPN) pour activer l’accès à distance.", "Aún no está activo. Inicie sesión con su cuenta (la misma que en Dovrel VPN) para activar el acceso remoto.", "Noch nicht aktiv. Melden Sie sich mit Ihrem Konto an (dasselbe wie bei Dovrel VPN), um den Fernzugriff einzuschalten.", "尚未生效。请使用您的账户（与 Dovrel VPN 相同）登录以开启远程访问。", "尚未生效。請使用您的帳號（與 Dovrel VPN 相同）登入以開啟遠端存取。", "まだ有効ではありません。リモートアクセスをオンにするには、アカウント（Dovrel VPN と同じもの）でサインインしてください。", "아직 활성화되지 않았습니다. 원격 액세스를 켜려면 계정(Dovrel VPN과 동일)으로 로그인하세요."],
  ["Send the text to my linked WhatsApp / Telegram", "Envoyer le texte sur mon WhatsApp / Telegram associé", "Enviar el texto a mi WhatsApp / Telegram vinculado", "Text an mein verknüpftes WhatsApp / Telegram senden", "将文字发送到我关联的 WhatsApp / Telegram", "將文字傳送到我連結的 WhatsApp / Telegram", "連携した WhatsApp / Telegram にテキストを送る", "연결된 WhatsApp / Telegram으로 텍스트 보내기"],
  ["Also send me an SMS (Free Mobile)", "M’envoyer aussi un SMS (Free Mobile)", "Enviarme también un SMS (Free Mobile)", "Mir zusätzlich eine SMS senden (Free Mobile)", "同时给我发送 SMS 短信（Free Mobile）", "同時傳送 SMS 簡訊給我（Free Mobile）", "SMS でも送る（Free Mobile）", "SMS로도 받기(Free Mobile)"],
  ["API key", "Clé API", "Clave de API", "API-Schlüssel", "API 密钥", "API 金鑰", "API キー", "API 키"],
  ["paste your key, or the whole link from your Free account", "collez votre clé, ou le lien complet de votre espace Free", "pegue su clave o el enlace completo de su cuenta Free", "Schlüssel oder den ganzen Link aus Ihrem Free-Konto einfügen", "粘贴您的密钥，或 Free 账户中的完整链接", "貼上您的金鑰，或 Free 帳號中的完整連結", "キー、または Free アカウントのリンク全体を貼り付け", "키 또는 Free 계정의 전체 링크를 붙여 넣기"],
  ["Subscriber ID", "Identifiant d’abonné", "ID de abonado", "Teilnehmerkennung", "用户 ID", "用戶 ID", "契約者 ID", "가입자 ID"],
  ["Save settings", "Enregistrer les réglages", "Guardar ajustes", "Einstellungen speichern", "保存设置", "儲存設定", "設定を保存", "설정 저장"],
  ["Saved.", "Enregistré.", "Guardado.", "Gespeichert.", "已保存。", "已儲存。", "保存しました。", "저장했습니다."],
);

// The Voxen languages, as its grids and command list name them.
I18N_ROWS.push(
  ["English", "Anglais", "Inglés", "Englisch", "英语", "英語", "英語", "영어"],
  ["French", "Français", "Francés", "Französisch", "法语", "法語", "フランス語", "프랑스어"],
  ["Spanish", "Espagnol", "Español", "Spanisch", "西班牙语", "西班牙語", "スペイン語", "스페인어"],
  ["German", "Allemand", "Alemán", "Deutsch", "德语", "德語", "ドイツ語", "독일어"],
  ["Italian", "Italien", "Italiano", "Italienisch", "意大利语", "義大利語", "イタリア語", "이탈리아어"],
  ["Portuguese", "Portugais", "Portugués", "Portugiesisch", "葡萄牙语", "葡萄牙語", "ポルトガル語", "포르투갈어"],
  ["Dutch", "Néerlandais", "Neerlandés", "Niederländisch", "荷兰语", "荷蘭語", "オランダ語", "네덜란드어"],
  ["Chinese", "Chinois", "Chino", "Chinesisch", "中文", "中文", "中国語", "중국어"],
  ["Japanese", "Japonais", "Japonés", "Japanisch", "日语", "日語", "日本語", "일본어"],
  ["Korean", "Coréen", "Coreano", "Koreanisch", "韩语", "韓語", "韓国語", "한국어"],
  ["Arabic", "Arabe", "Árabe", "Arabisch", "阿拉伯语", "阿拉伯語", "アラビア語", "아랍어"],
  ["Russian", "Russe", "Ruso", "Russisch", "俄语", "俄語", "ロシア語", "러시아어"],
  ["Hindi", "Hindi", "Hindi", "Hindi", "印地语", "印地語", "ヒンディー語", "힌디어"],
  ["Indonesian", "Indonésien", "Indonesio", "Indonesisch", "印尼语", "印尼語", "インドネシア語", "인도네시아어"],
  ["Turkish", "Turc", "Turco", "Türkisch", "土耳其语", "土耳其語", "トルコ語", "튀르키예어"],
  ["Polish", "Polonais", "Polaco", "Polnisch", "波兰语", "波蘭語", "ポーランド語", "폴란드어"],
  ["Vietnamese", "Vietnamien", "Vietnamita", "Vietnamesisch", "越南语", "越南語", "ベトナム語", "베트남어"],
  ["Thai", "Thaï", "Tailandés", "Thailändisch", "泰语", "泰語", "タイ語", "태국어"],
  ["Ukrainian", "Ukrainien", "Ucraniano", "Ukrainisch", "乌克兰语", "烏克蘭語", "ウクライナ語", "우크라이나어"],
  ["Swedish", "Suédois", "Sueco", "Schwedisch", "瑞典语", "瑞典語", "スウェーデン語", "스웨덴어"],
  ["Danish", "Danois", "Danés", "Dänisch", "丹麦语", "丹麥語", "デンマーク語", "덴마크어"],
  ["Norwegian", "Norvégien", "Noruego", "Norwegisch", "挪威语", "挪威語", "ノルウェー語", "노르웨이어"],
  ["Traditional Chinese", "Chinois traditionnel", "Chino tradicional", "Traditionelles Chinesisch", "繁体中文", "繁體中文", "繁体字中国語", "중국어(번체)"],
);

// (further sections above this line)

// The dictionaries, frozen once built: nothing from outside becomes an entry.
window.OVI18N_DICTS = (() => {
  const dicts = Object.create(null);
  LOCALES.slice(1).forEach((code, i) => {
    const dict = Object.create(null);
    for (const row of I18N_ROWS) dict[row[0]] = row[i + 1];
    dicts[code] = Object.freeze(dict);
  });
  return Object.freeze(dicts);
})();
