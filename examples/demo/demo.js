// The demo exam: calls the client's commands as an exam page does
// (fetch of /cmd/<name>/<params>) and takes its page events through cmd().
// Every step is taken by Enter or by the step's button; the step reached is
// kept in the answer file ("demo.step") so that it survives the reload and a
// scripted candidate can follow it.
'use strict';

function call(name) {
  var path = '/cmd/' + name;
  for (var i = 1; i < arguments.length; i++) path += '/' + encodeURIComponent(arguments[i]);
  return fetch(path).then(function (r) { return r.text(); });
}
function $(id) { return document.getElementById(id); }
function show(id, text) { $(id).textContent = text; }
function status(text) { show('status', text); }

// Page events of the client.
function cmd(name, value) {
  if (name === 'timer') show('seconds', String(value));
}

var step = '';
var busy = false;  // a step's commands are on their way

function enter(next) {
  step = next;
  busy = false;
  var sections = { quiz: ['quiz'], timer: ['stored', 'timer'], boxes: ['stored', 'timer', 'result'],
                   sent: ['stored', 'timer', 'result'] }[next] || [];
  ['quiz', 'stored', 'timer', 'result'].forEach(function (id) {
    $(id).classList.toggle('shown', sections.indexOf(id) >= 0);
    $(id).classList.toggle('current', id === sections[sections.length - 1]);
  });
  return call('write', 'demo.step', next);
}

function surveyStart() {
  call('appmode').then(function (t) { show('appmode', t === '' ? '(empty reply)' : t); });
  call('localcode').then(function (t) { show('localcode', t); });
  ['env.os', 'env.cpu', 'env.physical', 'env.width', 'env.height', 'env.word', 'env.excel', 'env.power']
    .forEach(function (key) { call('get', key).then(function (t) { show(key, t); }); });
}

// ---- The quiz: three answers written one by one, read back after a reload.
var quizField = 'q1';

function chosenRadio() {
  var r = document.querySelector('input[name=q2]:checked');
  return r ? r.value : '';
}

function quizEnter() {
  if (quizField === 'q1') {
    call('write', 'q1', $('q1').value);
    quizField = 'q2';
    $('q2').focus();
  } else if (quizField === 'q2') {
    call('write', 'q2', chosenRadio());
    quizField = 'q3';
    $('q3').focus();
  } else {
    finishQuiz();
  }
}

function finishQuiz() {
  Promise.all([call('write', 'q1', $('q1').value), call('write', 'q2', chosenRadio()),
               call('write', 'q3', $('q3').value)])
    .then(function () { return enter('timer'); })
    .then(function () { location.reload(); });
}

function showStored() {
  ['q1', 'q2', 'q3'].forEach(function (key) {
    call('read', key).then(function (t) { show('a.' + key, t); });
  });
}

// ---- Stopwatch and message boxes.
function boxes() {
  if (busy) return;
  busy = true;
  var shown = [];
  call('timerget').then(function (t) {
    show('timerget', t);
    return call('msgbox', 'Demo', 'QContinue with the result?', '*Yes', 'No');
  }).then(function (n) {
    shown.push('two buttons: ' + ['', 'Yes', 'No'][+n] + ' (' + n + ')');
    show('boxes', shown.join(', '));
    return call('msgbox', 'Demo', 'IHow did the demo go?', 'Well', '*So so', 'Badly');
  }).then(function (n) {
    shown.push('three buttons: ' + ['', 'Well', 'So so', 'Badly'][+n] + ' (' + n + ')');
    show('boxes', shown.join(', '));
    return call('write', 'boxes', shown.join(', '));
  }).then(function () { return enter('boxes'); });
}

// ---- Result: saved into the history, listed and sent to the exam server
// named in the settings file ([demo] server=...).
function sendResult() {
  if (busy) return;
  busy = true;
  status('sending...');
  call('getini', 'demo', 'server', '').then(function (url) {
    show('server', url || '(none: set [demo] server= in the settings file)');
    return call('saveresult', 'demo').then(function (t) {
      show('saveresult', t);
      return call('history');
    }).then(function (t) {
      show('history', t);
      return url ? call('sendresult', url, 'file') : 'no server';
    });
  }).then(function (t) {
    show('sendresult', t);
    status('');
    return enter('sent');
  });
}

function closeClient() {
  status('closing...');
  call('close');
}

function act() {
  if (step === 'quiz') quizEnter();
  else if (step === 'timer') boxes();
  else if (step === 'boxes') sendResult();
  else if (step === 'sent') closeClient();
}

window.addEventListener('keydown', function (e) {
  if (e.keyCode === 13) {
    e.preventDefault();
    act();
  } else if (step === 'quiz' && quizField === 'q2' && e.keyCode >= 49 && e.keyCode <= 51) {
    e.preventDefault();
    document.querySelectorAll('input[name=q2]')[e.keyCode - 49].checked = true;
  }
}, true);
// Typing goes to the quiz's current field, wherever the focus has gone.
window.addEventListener('keypress', function () {
  var field = $(quizField);
  if (step === 'quiz' && quizField !== 'q2' && document.activeElement !== field) field.focus();
}, true);
$('q1').addEventListener('focus', function () { quizField = 'q1'; });
$('q2').addEventListener('focus', function () { quizField = 'q2'; });
$('q3').addEventListener('focus', function () { quizField = 'q3'; });
$('quizdone').addEventListener('click', finishQuiz);
$('boxbutton').addEventListener('click', boxes);
$('sendbutton').addEventListener('click', sendResult);
$('closebutton').addEventListener('click', closeClient);

// Started once the page has loaded.
window.addEventListener('load', function () {
  surveyStart();
  call('read', 'demo.step').then(function (saved) {
    if (saved === 'null' || saved === '') {
      enter('quiz').then(function () { $('q1').focus({ preventScroll: true }); });
      return;
    }
    showStored();
    enter(saved);
    if (saved === 'timer') call('timerstart');
  });
});
