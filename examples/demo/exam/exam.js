// A small exam as a candidate meets it: a start screen, four parts of
// questions under a visible clock (choices, short answers, three typing
// items, an Excel and a Word item and a comprehensive item), a confirmation in the
// client's message box, and an end screen once the answers are saved and
// sent.
//
// The page talks to the client through its commands (fetch of
// /cmd/<name>/<params>) and takes the client's events through cmd(). Each
// answer goes into the answer file as it is given (q1 .. q5, the typing
// counts t6 to t8); an Office item's answer is the document the client saves
// into the result at the end, and its marks (x9, x10) once it is marked. Where
// the candidate is (the screen) is session state, kept in the property file
// ("screen"), where anyone watching the session can read it.
'use strict';

var TIME_LIMIT = 900;  // seconds

// The steps in order. A typing item names its item in the pack (its
// questions and key table), the engine ("typingmode": 1 romaji, 2 kana,
// 3 English) and how many characters its whole set counts, so that the page
// knows when the candidate has typed all of it. An Office item names its
// application and its item (the question document and its judge script;
// the Word item's pack folder also carries the member list that its letter
// takes names from), and whether the client keeps the candidate's document
// the only one open; the comprehensive item names its item (the material
// files).
var STEPS = [
  { part: '第1部 選択問題', text: '表計算ソフトで、指定した範囲の数値の合計を求める関数はどれですか。',
    choices: ['AVERAGE', 'SUM', 'COUNT', 'MAX'] },
  { part: '第1部 選択問題', text: '受け取った電子メールを、本文や添付ファイルごと別の人に送る操作はどれですか。',
    choices: ['返信', '全員に返信', '転送', '下書き保存'] },
  { part: '第1部 選択問題', text: '1 KB（キロバイト）は、およそ何バイトですか。',
    choices: ['10 バイト', '100 バイト', '1,000 バイト', '1,000,000 バイト'] },
  { part: '第2部 記述問題',
    text: '表計算ソフトで、セル A1 から A5 までの数値の合計をセル A6 に求めます。A6 に入力する式を答えてください。' },
  { part: '第2部 記述問題', text: 'ファイル名の拡張子が「.xlsx」のファイルを作成する、表計算ソフトの名前を答えてください。' },
  { part: '第3部 タイピング', typing: { item: 'KANA01', mode: 2, total: 28 },
    text: 'かな入力で、表示された文の読みを入力してください。濁点・半濁点は、かなのあとに「゛」「゜」のキーを押します。' },
  { part: '第3部 タイピング', typing: { item: 'EN01', mode: 3, total: 44 },
    text: '表示された英文を、大文字・小文字や記号も含めてそのとおりに入力してください。' },
  { part: '第3部 タイピング', typing: { item: 'ROMA01', mode: 1, total: 42 },
    text: 'ローマ字入力で、表示された文の読みを入力してください。下の段のつづりは一例です。「si」「shi」のように、ほかのつづりでも入力できます。' },
  { part: '第4部 実技', office: { app: 'excel', item: 'X01' } },
  { part: '第4部 実技', office: { app: 'word', item: 'W01', watch: true } },
  { part: '第4部 実技', comps: { item: 'C01' } },
];

function call(name) {
  var path = '/cmd/' + name;
  for (var i = 1; i < arguments.length; i++) path += '/' + encodeURIComponent(arguments[i]);
  return fetch(path).then(function (r) { return r.text(); });
}
function $(id) { return document.getElementById(id); }

var screen = '';
var current = 0;        // the step shown
var answers = [];       // what the candidate gave, by step
var busy = false;       // a confirmation, an item's start or the sending is under way

function screenName(n) { return (STEPS[n].typing ? 't' : STEPS[n].office ? 'x' : STEPS[n].comps ? 'c' : 'q') + (n + 1); }
function isStep(name) { return /^[qtxc]\d+$/.test(name); }

// Records where the candidate is; the section shown follows the step.
function setScreen(name) {
  screen = name;
  return call('set', 'screen', name);
}
function showSection(id) {
  ['start', 'step', 'end'].forEach(function (s) { $(s).classList.toggle('shown', s === id); });
}

// ---- The client's events: the clock's "timer" every second, the typing
// engine's "typecount" and "clearAll", and the document watch's "docclosed".
function cmd(name, value) {
  if (name === 'typecount') return typedCount(Number(value));
  if (name === 'clearAll') return firstQuestion();
  if (name === 'docclosed') return documentClosed();
  if (name !== 'timer' || screen === 'start' || screen === '') return;
  var left = Math.max(0, TIME_LIMIT - Number(value));
  $('clock').textContent = String(Math.floor(left / 60)).padStart(2, '0') + ':' + String(left % 60).padStart(2, '0');
  $('clockbox').classList.toggle('low', left <= 60);
  if (left === 0 && isStep(screen) && !busy) timeUp();  // once; after a declined confirmation too
}

// ---- Steps.
function showStep(n) {
  current = n;
  var step = STEPS[n];
  var panel = step.typing ? 'typing' : step.office ? 'office' : step.comps ? 'comps' : 'question';
  showSection('step');
  ['question', 'typing', 'office', 'comps'].forEach(function (p) { $(p).hidden = p !== panel; });
  $('part').textContent = step.part;
  $('count').textContent = '問 ' + (n + 1) + ' / ' + STEPS.length;
  $('bar').style.width = ((n + 1) / STEPS.length * 100) + '%';
  $('qtitle').textContent = '問' + (n + 1);
  if (step.typing) return startTyping(step);
  if (step.office) return startOffice(step);
  if (step.comps) return startComps(step);
  return showQuestion(n);
}

function showQuestion(n) {
  var shown = setScreen(screenName(n));
  var q = STEPS[n];
  $('qtext').textContent = q.text;
  $('back').disabled = n === 0;
  var choices = $('choices');
  choices.textContent = '';
  choices.hidden = !q.choices;
  $('written').hidden = !!q.choices;
  if (q.choices) {
    q.choices.forEach(function (text, i) {
      var label = document.createElement('label');
      label.innerHTML = '<input type="radio" name="choice"><span class="key"></span><span class="text"></span>';
      label.querySelector('.key').textContent = String(i + 1);
      label.querySelector('.text').textContent = text;
      label.querySelector('input').addEventListener('change', function () { choose(i); });
      choices.appendChild(label);
    });
    markChoice();
    $('next').focus({ preventScroll: true });  // Enter goes on, whichever button was clicked last
  } else {
    $('answer').value = answers[n] || '';
    $('answer').focus({ preventScroll: true });
  }
  return shown;
}

function markChoice() {
  var chosen = STEPS[current].choices.indexOf(answers[current]);
  Array.prototype.forEach.call($('choices').children, function (label, i) {
    label.classList.toggle('chosen', i === chosen);
    label.querySelector('input').checked = i === chosen;
  });
}

function choose(i) {
  answers[current] = STEPS[current].choices[i];
  markChoice();
  save(current);
}

// Writes go one after another, so the file ends with the latest answer.
var saving = Promise.resolve();
function save(n) {
  if (STEPS[n].office || STEPS[n].comps) return saving;  // their answers are files
  var value = answers[n] === undefined ? '' : String(answers[n]);
  saving = saving.then(function () { return call('write', screenName(n), value); });
  return saving;
}

function next() {
  if (busy) return;
  if (STEPS[current].office) return leaveOffice();
  if (!STEPS[current].typing) return advance();
  busy = true;  // a second Enter meanwhile must not skip the next step
  endTyping().then(function () {
    busy = false;
    advance();
  });
}
function advance() {
  if (current < STEPS.length - 1) showStep(current + 1);
  else confirmEnd();
}

// ---- Typing. The client owns the questions and the keys: while the item
// is open every typed character goes to its engine, which draws the
// question through the functions below (three rows: the display text, the
// kana of each unit, and the romaji guides or the characters of an English
// line; the romaji engine reshapes the cells as it goes) and reports the
// count. The page stores the count when the item ends: when the whole set is
// typed, or when the candidate goes on before that.
var typing = null;  // { step, count, done, shown, closing }

function startTyping(step) {
  busy = true;
  typing = { step: step, count: 0, done: false, shown: false, closing: null };
  clearRows();
  $('typingwait').hidden = false;
  $('typingdone').hidden = true;
  $('typinghint').textContent = step.text;
  $('typetotal').textContent = step.typing.total;
  $('typecount').textContent = '0';
  document.activeElement.blur();
  return call('set', 'typingmode', String(step.typing.mode)).then(function () {
    return call('appopen', 'typing', step.typing.item);
  }).then(function () { busy = false; });
}

// The engine's first question follows its "clearAll": from then on the
// candidate types.
function firstQuestion() {
  if (!typing || typing.done) return;
  clearRows();
  $('typingwait').hidden = true;
  if (!typing.shown) {
    typing.shown = true;
    setScreen(screenName(current));
  }
}

function typedCount(n) {
  if (!typing || typing.done) return;
  typing.count = n;
  answers[current] = n;
  $('typecount').textContent = String(n);
  if (n >= typing.step.typing.total) {
    typing.done = true;
    endTyping().then(function () {
      $('typingdone').hidden = false;
      $('typingnext').focus({ preventScroll: true });
      return setScreen(screenName(current) + '-end');
    });
  }
}

// Going on before the whole set is typed is asked first in the client's
// message box ("いいえ" the default), so that a stray Enter never ends it.
function typingNext() {
  if (busy) return;
  if (!typing || typing.done) return next();
  busy = true;
  call('msgbox', '入力の終了', 'Qまだ入力が終わっていません。\nこの問題の入力を終えて、次の問題へ進みますか？', 'はい', '*いいえ')
    .then(function (button) {
      busy = false;
      if (button === '1') next();
    });
}

// Leaves typing mode (the keys reach the page again) and stores the count,
// once; whoever asks again waits for that same end.
function endTyping() {
  if (!typing) return saving;
  if (!typing.closing) {
    var n = current;
    typing.done = true;
    answers[n] = typing.count;
    typing.closing = call('appclose', 'typing', 'false').then(function () { return save(n); });
  }
  return typing.closing;
}

function clearRows() {
  ['kanjirow', 'kanarow', 'romajirow'].forEach(function (id) { $(id).textContent = ''; });
}
function drawing() { return typing && !typing.done; }
function addCell(row, id, span, html) {
  var cell = document.createElement('td');
  if (!document.getElementById(id)) cell.id = id;  // a container that gets more cells names the first
  cell.colSpan = span || 1;
  cell.innerHTML = html;
  $(row).appendChild(cell);
  markNext();
  return cell;
}
// The engine's drawing functions.
function addKana(container, html, span) { if (drawing()) addCell('kanarow', container, span, html); }
function addKanji(id, text, span) {
  if (drawing()) addCell('kanjirow', id, span, '').textContent = text;
}
function addRomaji(id, html) { if (drawing()) addCell('romajirow', id, 1, html); }
function turnRed(id) {
  var element = document.getElementById(id);
  if (element) element.classList.add('red');
  markNext();
}
function turnBlack(id) {
  var element = document.getElementById(id);
  if (element) element.classList.remove('red');
  markNext();
}
function clearAll() { if (drawing()) clearRows(); }
// The romaji engine's restructuring while the candidate types: a unit's
// kana or guide rewritten, a unit's cells removed when two units merge into
// one syllable, a unit's cells inserted when a syllable is typed as its
// parts, the text cell above spanning its units.
function replaceKana(id, text) {
  var element = drawing() && document.getElementById(id);
  if (element) element.textContent = text;
}
function replaceRomaji(id, html) {
  var element = drawing() && document.getElementById(id);
  if (element) element.innerHTML = html;
  markNext();
}
function removeCell(id) {
  var element = drawing() && document.getElementById(id);
  if (element) element.closest('td').remove();
  markNext();
}
// Before the unit `index` of the question (the cells of a row are its units).
function insertCell(row, index, html) {
  var cell = document.createElement('td');
  cell.innerHTML = html;
  $(row).insertBefore(cell, $(row).children[index] || null);
  return cell;
}
function insertKana(index, text, id) {
  if (!drawing()) return;
  var span = document.createElement('span');
  span.id = id;
  span.textContent = text;
  insertCell('kanarow', index, '').appendChild(span);
}
function insertRomaji(index, html, id) {
  if (drawing()) insertCell('romajirow', index, html).id = id;
  markNext();
}
function changeKanjiColspan(n, by) {
  var cell = drawing() && $('kanji' + n);
  if (cell) cell.colSpan += by;
}
function incKanjiColspan(n) { changeKanjiColspan(n, 1); }
function decKanjiColspan(n) { changeKanjiColspan(n, -1); }
function capsLockStatus(on) { $('capslock').hidden = !on; }

// Underlines the next key to type: the first letter of a romaji guide, the
// first kana, or the first character of an English line, not yet red.
function markNext() {
  var marked = document.querySelector('#typingrows .next');
  if (marked) marked.classList.remove('next');
  var letters = $('romajirow').querySelectorAll('span span');
  var kana = $('kanarow').querySelectorAll('[id^="kana"]:not(td)');
  var cells = letters.length ? letters : kana.length ? kana : $('romajirow').children;
  for (var i = 0; i < cells.length; i++) {
    if (!cells[i].classList.contains('red')) return cells[i].classList.add('next');
  }
}

// ---- The Office items. The client starts the application on a private
// copy of the question document; the page shows the document's state as
// the client reports it, lets the candidate start over, and ends the item
// when the candidate goes on (the client saves the document into the
// result then). Where the item asks for it, the client watches that the
// candidate's document stays the only one open: any other document is
// closed, and the page hears "docclosed" when the candidate's own is gone.
var OFFICE = {
  excel: {
    name: 'Excel', doc: 'ブック', text: 'Excel で開いた売上表のブックを完成させてください。',
    tasks: ['セル B6 に、B2 から B5 までの売上の合計を求める式を入力してください。',
            'セル B7 に、B2 から B5 までの売上の平均を求める式を入力してください。'],
  },
  word: {
    name: 'Word', doc: '文書', text: 'Word で開いた販売会議の案内状を完成させてください。',
    tasks: ['「（表題）」の行を、表題「販売会議のご案内」に書き換えてください。',
            '「様」の前に、差し込み印刷の宛先に設定されている会員名簿から「氏名」のフィールドを挿入してください。',
            'この問題の作業中は、ほかの文書を開くことはできません（開いた文書は閉じられます）。'],
  },
};
var office = null;    // the open item: { step, app, open, timer }
var officeMarks = {}; // the marks of each marked item, by step

function docStates(app) {
  var doc = OFFICE[app].doc;
  return {
    'true': '保存されています', 'false': '保存されていない変更があります',
    dialog: 'ダイアログが開いています（閉じてください）', preview: '印刷プレビューを表示しています（閉じてください）',
    linked: '別のアプリケーションと連携中です', closed: doc + 'が閉じられています',
    error: OFFICE[app].name + ' の状態を確認できません',
  };
}
function readState(reply) {
  try { return String(JSON.parse(reply)); } catch (e) { return 'error'; }
}

function describeOffice(app) {
  var info = OFFICE[app];
  $('officetext').textContent = info.text;
  var tasks = $('officetasks');
  tasks.textContent = '';
  info.tasks.concat(['作業が終わったら、' + info.doc + 'を上書き保存してください。',
                     '「次へ」を押すと ' + info.name + ' が終了し、保存した' + info.doc + 'が解答として提出されます。'])
    .forEach(function (text) {
      var li = document.createElement('li');
      li.textContent = text;
      tasks.appendChild(li);
    });
  $('docname').textContent = info.doc + 'の状態';
}

function startOffice(step) {
  busy = true;
  var app = step.office.app;
  office = { step: step, app: app, open: false, timer: 0 };
  describeOffice(app);
  $('docstate').textContent = OFFICE[app].name + ' を起動しています…';
  $('docstate').className = '';
  $('officereset').disabled = true;
  $('officenext').disabled = true;
  return call('appopen', app, step.office.item).then(function () {
    // This window to the left half of the centred work area and the
    // application's window beside it, so that a part of each stays in
    // sight for a click to bring it forward.
    return call('setnormalpos');
  }).then(function () {
    office.open = true;
    busy = false;
    $('officereset').disabled = false;
    $('officenext').disabled = false;
    $('officenext').focus({ preventScroll: true });
    office.timer = setInterval(pollState, 2000);
    return step.office.watch ? call('appwatch', app, 'true') : null;
  }).then(pollState).then(function () { return setScreen(screenName(current)); });
}

function pollState() {
  if (!office || !office.open) return Promise.resolve('error');
  var app = office.app;
  return call('docsaved', app).then(function (reply) {
    var state = readState(reply);
    $('docstate').textContent = docStates(app)[state] || state;
    $('docstate').className = state === 'true' ? 'ok' : 'warn';
    return state;
  });
}

// The watched document is gone (the application was closed, or the
// document with it): the candidate can open it again from its last save.
function documentClosed() {
  if (!office || !office.open) return;
  $('docstate').textContent = docStates(office.app).closed + '（「最初からやり直す」で開き直せます）';
  $('docstate').className = 'warn';
}

function resetOffice() {
  if (busy || !office || !office.open) return;
  busy = true;
  var info = OFFICE[office.app];
  call('msgbox', 'やり直し', 'Q' + info.doc + 'への変更をすべて破棄して、最初の状態から開き直します。よろしいですか？', 'はい', '*いいえ')
    .then(function (button) {
      if (button !== '1') return;
      $('docstate').textContent = info.doc + 'を開き直しています…';
      return call('docreset', office.app, office.step.office.item).then(function () {
        return office.step.office.watch ? call('appwatch', office.app, 'true') : null;
      });
    })
    .then(pollState)
    .then(function () {
      busy = false;
      $('officenext').focus({ preventScroll: true });  // Enter ends the item, not another reset
    });
}

// Quits the application; the client saves the document into the result
// folder.
function endOffice() {
  if (!office || !office.open) return Promise.resolve();
  office.open = false;
  clearInterval(office.timer);
  var app = office.app;
  var watched = office.step.office.watch ? call('appwatch', app, 'false') : Promise.resolve();
  return watched.then(function () { return call('appclose', app, 'false'); });
}

// Marks the saved document with the item's judge script once the
// application is closed, shows the reply (the marks as JSON, or null) to
// the candidate and keeps it in the answer file under the item's step.
function markOffice() {
  if (!office) return Promise.resolve();
  var n = STEPS.indexOf(office.step);
  if (n in officeMarks) return Promise.resolve();
  officeMarks[n] = null;
  return call('appmark', office.app, office.step.office.item).then(function (reply) {
    officeMarks[n] = reply;
    showMarks();
    saving = saving.then(function () { return call('write', screenName(n), reply); });
    return saving;
  });
}
function showMarks() {
  var lines = Object.keys(officeMarks).map(function (n) {
    return '問' + (Number(n) + 1) + '（' + OFFICE[STEPS[n].office.app].name + '） ' + officeMarks[n];
  });
  $('endmarkjson').textContent = lines.join('　');
  $('endmark').hidden = false;
}

// Going on from an Office item ends it (the application quits, the
// document is saved and marked); an application that still shows a dialog
// or a preview is closed by the candidate first.
function leaveOffice() {
  busy = true;
  var checked = office && office.open ? pollState() : Promise.resolve('true');
  checked.then(function (state) {
    if (state === 'dialog' || state === 'preview') {
      return call('msgbox', '実技', 'E' + OFFICE[office.app].name + ' にダイアログまたは印刷プレビューが開いています。\n閉じてから、もう一度「次へ」を押してください。', '*OK');
    }
    return endOffice().then(markOffice).then(advance);
  }).then(function () { busy = false; });
}

// ---- The comprehensive item. The client puts the material files into a
// folder on the desktop and makes an empty result folder beside it; the
// candidate works with any application and saves there. The page lists the
// saved files as the client finds them, and at the end the client moves
// them into the result (refused while an application still has them open).
var comps = null;  // { step, open, timer }

function startComps(step) {
  busy = true;
  comps = { step: step, open: false, timer: 0 };
  $('compsfiles').textContent = '課題フォルダを用意しています…';
  return call('appopen', 'comps', step.comps.item).then(function (opened) {
    busy = false;
    if (opened !== 'true') {
      $('compsfiles').textContent = '課題フォルダを用意できませんでした。係員に声をかけてください。';
      return;
    }
    comps.open = true;
    comps.timer = setInterval(listFiles, 2000);
    $('compsnext').focus({ preventScroll: true });
    return listFiles();
  }).then(function () { return setScreen(screenName(current)); });
}

function listFiles() {
  if (!comps || !comps.open) return Promise.resolve();
  return call('doclist', 'comps', 'x').then(function (reply) {
    var names;
    try { names = JSON.parse(reply); } catch (e) { names = null; }
    if (!Array.isArray(names)) names = [];
    $('compsfiles').textContent = names.length ? names.join('、') : 'まだありません';
  });
}

// Collects the saved files into the result: "true", or "false" while an
// application still runs or holds one of them; `force` skips those checks
// (the time is up).
function saveComps(force) {
  if (!comps || !comps.open) return Promise.resolve('true');
  var args = ['docsave', 'comps', 'x'].concat(force ? ['force'] : []);
  return call.apply(null, args).then(function (saved) {
    if (saved !== 'true') return saved;
    comps.open = false;
    clearInterval(comps.timer);
    return call('appclose', 'comps', 'false').then(function () { return saved; });
  });
}

// The client's own message box asks before the answers go; the saved files
// of the comprehensive item are collected first, once every application
// that uses them is closed.
function confirmEnd() {
  busy = true;
  call('msgbox', '解答の終了', 'Q解答を終了して送信します。\n終了すると、解答を変更できません。よろしいですか？', '*はい', 'いいえ')
    .then(function (button) {
      if (button !== '1') return 'declined';
      return saveComps(false);
    }).then(function (saved) {
      if (saved === 'declined') return;
      if (saved !== 'true') {
        return call('msgbox', '実技', 'Eファイルを開いているアプリケーションがあります。\nすべて閉じてから、もう一度「解答を終了する」を押してください。', '*OK');
      }
      finish();
    }).then(function () { if (screen !== 'end') busy = false; });
}

function timeUp() {
  busy = true;
  call('msgbox', '試験時間終了', 'I試験時間が終了しました。\nここまでの解答を送信します。', '*OK').then(finish);
}

// ---- The end: an open item closed (an Office item marked), then saved into the history and sent
// to the exam server named in the settings file ([demo] server=...).
function finish() {
  busy = true;
  call('timerstop');
  $('clockbox').hidden = true;
  showSection('end');
  var closed = endTyping().then(function () { return endOffice().then(markOffice); })
    .then(function () { return saveComps(true); });
  setScreen('end');
  STEPS.forEach(function (q, n) { save(n); });  // unanswered ones too, as empty answers
  Promise.all([closed, saving]).then(function () { return call('saveresult', 'demo'); }).then(function (saved) {
    if (saved !== 'true') return 'unsaved';
    return call('getini', 'demo', 'server', '').then(function (url) {
      return url && url !== 'false' ? call('sendresult', url, 'file') : 'no server';
    });
  }).then(function (reply) {
    var sent = reply.indexOf('success') >= 0;
    if (reply === 'unsaved') {
      $('endtext').textContent = '解答を保存できませんでした。';
    } else if (sent) {
      $('endtext').textContent = '解答は保存され、試験サーバーへ送信されました。';
    } else {
      $('endtext').textContent = '解答は保存されましたが、送信できませんでした。';
    }
    $('endnote').textContent = sent ? 'おつかれさまでした。「終了する」を押して試験を終えてください。'
                                     : '係員に声をかけてください。「終了する」を押すと試験を終えます。';
    $('finish').disabled = false;
    $('finish').focus({ preventScroll: true });
    return setScreen(sent ? 'sent' : 'unsent');
  });
}

function closeClient() {
  if ($('finish').disabled) return;
  $('finish').disabled = true;
  call('close');
}

function begin() {
  if (screen !== 'start') return;
  $('clockbox').hidden = false;
  call('timerstart');
  showStep(0);
}

// ---- Keyboard: Enter presses the focused button, else takes the step of
// the screen (the button's own Enter is kept from firing twice); during a
// typing item it goes on, asking first while the set is not typed. 1 to 4
// choose; the short answers are typed into the answer field, which takes
// the typing wherever the focus went.
window.addEventListener('keydown', function (e) {
  if (e.keyCode === 13) {
    e.preventDefault();
    var focused = document.activeElement;
    if (STEPS[current].typing && (isStep(screen) || /-end$/.test(screen))) return typingNext();
    if (focused && focused.tagName === 'BUTTON' && focused.offsetParent) focused.click();  // "前へ" reached with Tab
    else if (screen === 'start') begin();
    else if (isStep(screen)) next();
    else closeClient();
  } else if (isStep(screen) && STEPS[current].choices && e.keyCode >= 49 && e.keyCode <= 52) {
    e.preventDefault();
    choose(e.keyCode - 49);
  }
}, true);
window.addEventListener('keypress', function (e) {
  // Enter's character would press the focused button a second time.
  if (e.keyCode === 13) return e.preventDefault();
  var q = STEPS[current];
  if (/^q\d$/.test(screen) && !q.choices && document.activeElement !== $('answer')) $('answer').focus();
}, true);
$('answer').addEventListener('input', function () {
  answers[current] = $('answer').value;
  save(current);
});
$('begin').addEventListener('click', begin);
$('next').addEventListener('click', next);
$('typingnext').addEventListener('click', typingNext);
$('officenext').addEventListener('click', next);
$('compsnext').addEventListener('click', next);
$('officereset').addEventListener('click', resetOffice);
$('back').addEventListener('click', function () { if (!busy && current > 0) showStep(current - 1); });
$('finish').addEventListener('click', closeClient);

window.addEventListener('load', function () {
  call('localcode').then(function (code) {
    $('code').textContent = code;
    $('startcode').textContent = code;
    showSection('start');
    return setScreen('start');
  }).then(function () { $('begin').focus({ preventScroll: true }); });
});
