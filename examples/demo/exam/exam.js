// A small exam as a candidate meets it: a start screen, two parts of
// questions under a visible clock, a confirmation in the client's message
// box, and an end screen once the answers are saved and sent.
//
// The page talks to the client through its commands (fetch of
// /cmd/<name>/<params>) and takes the client's events through cmd(). Each
// answer goes into the answer file as it is given (q1 .. q5); where the
// candidate is (the screen) is session state, kept in the property file
// ("screen"), where anyone watching the session can read it.
'use strict';

var TIME_LIMIT = 600;  // seconds

var QUESTIONS = [
  { part: '第1部 選択問題', text: '表計算ソフトで、指定した範囲の数値の合計を求める関数はどれですか。',
    choices: ['AVERAGE', 'SUM', 'COUNT', 'MAX'] },
  { part: '第1部 選択問題', text: '受け取った電子メールを、本文や添付ファイルごと別の人に送る操作はどれですか。',
    choices: ['返信', '全員に返信', '転送', '下書き保存'] },
  { part: '第1部 選択問題', text: '1 KB（キロバイト）は、およそ何バイトですか。',
    choices: ['10 バイト', '100 バイト', '1,000 バイト', '1,000,000 バイト'] },
  { part: '第2部 記述問題',
    text: '表計算ソフトで、セル A1 から A5 までの数値の合計をセル A6 に求めます。A6 に入力する式を答えてください。' },
  { part: '第2部 記述問題', text: 'ファイル名の拡張子が「.xlsx」のファイルを作成する、表計算ソフトの名前を答えてください。' },
];

function call(name) {
  var path = '/cmd/' + name;
  for (var i = 1; i < arguments.length; i++) path += '/' + encodeURIComponent(arguments[i]);
  return fetch(path).then(function (r) { return r.text(); });
}
function $(id) { return document.getElementById(id); }

var screen = '';
var current = 0;        // the question shown
var answers = [];       // what the candidate gave, by question
var busy = false;       // a confirmation or the sending is under way

function showScreen(name) {
  screen = name;
  var section = name === 'start' ? 'start' : /^q\d$/.test(name) ? 'question' : 'end';
  ['start', 'question', 'end'].forEach(function (id) { $(id).classList.toggle('shown', id === section); });
  return call('set', 'screen', name);
}

// ---- The clock: the client's stopwatch raises "timer" every second.
function cmd(name, value) {
  if (name !== 'timer' || screen === 'start' || screen === '') return;
  var left = Math.max(0, TIME_LIMIT - Number(value));
  $('clock').textContent = String(Math.floor(left / 60)).padStart(2, '0') + ':' + String(left % 60).padStart(2, '0');
  $('clockbox').classList.toggle('low', left <= 60);
  if (left === 0 && /^q\d$/.test(screen) && !busy) timeUp();  // once; after a declined confirmation too
}

// ---- Questions.
function showQuestion(n) {
  current = n;
  var shown = showScreen('q' + (n + 1));  // first: only a shown element takes the focus
  var q = QUESTIONS[n];
  $('part').textContent = q.part;
  $('count').textContent = '問 ' + (n + 1) + ' / ' + QUESTIONS.length;
  $('bar').style.width = ((n + 1) / QUESTIONS.length * 100) + '%';
  $('qtitle').textContent = '問' + (n + 1);
  $('qtext').textContent = q.text;
  $('back').disabled = n === 0;
  $('next').textContent = n === QUESTIONS.length - 1 ? '解答を終了する' : '次へ';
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
  var chosen = QUESTIONS[current].choices.indexOf(answers[current]);
  Array.prototype.forEach.call($('choices').children, function (label, i) {
    label.classList.toggle('chosen', i === chosen);
    label.querySelector('input').checked = i === chosen;
  });
}

function choose(i) {
  answers[current] = QUESTIONS[current].choices[i];
  markChoice();
  save(current);
}

// Writes go one after another, so the file ends with the latest answer.
var saving = Promise.resolve();
function save(n) {
  var value = answers[n] || '';
  saving = saving.then(function () { return call('write', 'q' + (n + 1), value); });
  return saving;
}

function next() {
  if (busy) return;
  if (current < QUESTIONS.length - 1) showQuestion(current + 1);
  else confirmEnd();
}

// The client's own message box asks before the answers go.
function confirmEnd() {
  busy = true;
  call('msgbox', '解答の終了', 'Q解答を終了して送信します。\n終了すると、解答を変更できません。よろしいですか？', '*はい', 'いいえ')
    .then(function (button) {
      busy = false;
      if (button === '1') finish();
    });
}

function timeUp() {
  busy = true;
  call('msgbox', '試験時間終了', 'I試験時間が終了しました。\nここまでの解答を送信します。', '*OK').then(finish);
}

// ---- The end: saved into the history and sent to the exam server named in
// the settings file ([demo] server=...).
function finish() {
  busy = true;
  call('timerstop');
  $('clockbox').hidden = true;
  showScreen('end');
  QUESTIONS.forEach(function (q, n) { save(n); });  // unanswered ones too, as empty answers
  saving.then(function () { return call('saveresult', 'demo'); }).then(function (saved) {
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
    return showScreen(sent ? 'sent' : 'unsent');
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
  showQuestion(0);
}

// ---- Keyboard: Enter presses the focused button, else takes the step of
// the screen (the button's own Enter is kept from firing twice); 1 to 4
// choose; the short answers are typed into the answer field, which takes
// the typing wherever the focus went.
window.addEventListener('keydown', function (e) {
  if (e.keyCode === 13) {
    e.preventDefault();
    var focused = document.activeElement;
    if (focused && focused.tagName === 'BUTTON' && focused.offsetParent) focused.click();  // "前へ" reached with Tab
    else if (screen === 'start') begin();
    else if (/^q\d$/.test(screen)) next();
    else closeClient();
  } else if (/^q\d$/.test(screen) && QUESTIONS[current].choices && e.keyCode >= 49 && e.keyCode <= 52) {
    e.preventDefault();
    choose(e.keyCode - 49);
  }
}, true);
window.addEventListener('keypress', function (e) {
  // Enter's character would press the focused button a second time.
  if (e.keyCode === 13) return e.preventDefault();
  if (/^q\d$/.test(screen) && !QUESTIONS[current].choices && document.activeElement !== $('answer')) $('answer').focus();
}, true);
$('answer').addEventListener('input', function () {
  answers[current] = $('answer').value;
  save(current);
});
$('begin').addEventListener('click', begin);
$('next').addEventListener('click', next);
$('back').addEventListener('click', function () { if (!busy && current > 0) showQuestion(current - 1); });
$('finish').addEventListener('click', closeClient);

window.addEventListener('load', function () {
  call('localcode').then(function (code) {
    $('code').textContent = code;
    $('startcode').textContent = code;
    return showScreen('start');
  }).then(function () { $('begin').focus({ preventScroll: true }); });
});
