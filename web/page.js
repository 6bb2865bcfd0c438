// The page around the program: the editor, the examples, a run in the
// worker, and what the run gave. Every file and console byte is shown as
// one character (Latin-1), so what is shown maps back to bytes exactly.

'use strict';

const CARRIAGE_RETURN_SIGN = '\u240D';
const WARNING_LINE = /^reljoin: input\.txt:(\d+): /;
const kChunkChars = 32768;
const kEditorLimit = 4 << 20;

const $ = (id) => document.getElementById(id);
const input = $('input');
const example = $('example');
const file = $('file');
const run = $('run');
const statusLine = $('status');
const output = $('output');
const consoleText = $('console');
const warnings = $('warnings');
const download = $('download');

// Bytes as text, one character per byte.
function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

// The editor's text for a file. A text area turns every carriage return
// into a line feed, so a CR is shown as its sign and stays a CR byte.
function editorText(bytes) {
  return latin1(bytes).replaceAll('\r', CARRIAGE_RETURN_SIGN);
}

// The file that the editor's text stands for: a character up to U+00FF is
// that byte, the CR sign is a CR, and anything else (typed or pasted) is
// written in UTF-8, as a text editor would save it.
function editorBytes(text) {
  // At most three bytes per UTF-16 unit: a pair of units makes four.
  const bytes = new Uint8Array(text.length * 3);
  const encoder = new TextEncoder();
  let size = 0;
  for (let i = 0; i < text.length; ++i) {
    const code = text.charCodeAt(i);
    if (code <= 0xff) {
      bytes[size++] = code;
    } else if (text[i] === CARRIAGE_RETURN_SIGN) {
      bytes[size++] = 13;
    } else {
      const pair = code >= 0xd800 && code <= 0xdbff && i + 1 < text.length;
      size += encoder.encodeInto(text.slice(i, pair ? i + 2 : i + 1), bytes.subarray(size)).written;
      if (pair) ++i;
    }
  }
  return bytes.slice(0, size);
}

// A file too large to edit comfortably is held as it was opened, and the
// editor says so; typing in the editor drops it.
let heldBytes = null;

function showInput(bytes, name) {
  heldBytes = null;
  input.placeholder = '';
  if (bytes.length > kEditorLimit) {
    heldBytes = bytes;
    input.value = '';
    input.placeholder = `${name}: ${bytes.length.toLocaleString('en')} bytes, too large to show ` +
      'here. Run uses the file as it was opened; typing here starts a new input.';
    return;
  }
  input.value = editorText(bytes);
  input.setSelectionRange(0, 0);
  input.scrollTop = 0;
}

async function loadExample(name) {
  if (!name) return;
  const response = await fetch('examples/' + encodeURIComponent(name) + '.txt');
  if (!response.ok) throw new Error('examples/' + name + '.txt: HTTP ' + response.status);
  const bytes = new Uint8Array(await response.arrayBuffer());
  // Typing or another choice since the request wins over this one.
  if (example.value === name) showInput(bytes, name + '.txt');
}

// Moves the editor to line `line` (counted from 1, as the warnings count)
// and selects it.
function showLine(line) {
  if (heldBytes) return;
  const text = input.value;
  let start = 0;
  for (let n = 1; n < line && start !== -1; ++n) {
    start = text.indexOf('\n', start);
    if (start !== -1) ++start;
  }
  if (start === -1) start = text.length;
  let end = text.indexOf('\n', start);
  if (end === -1) end = text.length;
  input.focus();
  input.setSelectionRange(start, end);
  const lineHeight = parseFloat(getComputedStyle(input).lineHeight) || 20;
  input.scrollTop = Math.max(0, (line - 3) * lineHeight);
}

function showWarnings(text) {
  warnings.replaceChildren();
  // Each item holds one whole line, its line end too, so the list's text
  // is standard error byte for byte.
  for (const line of text.match(/[^\n]*\n|[^\n]+$/g) || []) {
    const item = document.createElement('li');
    const found = WARNING_LINE.exec(line);
    if (found) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = line;
      button.title = 'Show line ' + found[1] + ' in the editor';
      button.addEventListener('click', () => showLine(Number(found[1])));
      item.append(button);
    } else {
      item.textContent = line;
    }
    warnings.append(item);
  }
}

// Shows `text` in `pre`. A long text goes in blocks of lines that the
// browser lays out only when they scroll into view: a megabyte of output
// laid out at once would take seconds on a slow machine.
function showText(pre, text) {
  pre.replaceChildren();
  if (text.length <= kChunkChars) {
    pre.textContent = text;
    return;
  }
  for (let start = 0; start < text.length;) {
    let end = text.indexOf('\n', start + kChunkChars);
    end = end === -1 ? text.length : end + 1;
    const chunk = document.createElement('div');
    chunk.className = 'chunk';
    chunk.textContent = text.slice(start, end);
    let lines = 1;
    for (let i = text.indexOf('\n', start); i !== -1 && i < end - 1; i = text.indexOf('\n', i + 1)) {
      ++lines;
    }
    chunk.style.containIntrinsicSize = `auto ${lines * 1.4}em`;
    pre.append(chunk);
    start = end;
  }
}

function setStatus(text, exit) {
  statusLine.textContent = text;
  if (exit === undefined) {
    statusLine.removeAttribute('data-exit');
  } else {
    statusLine.dataset.exit = String(exit);
  }
}

let downloadUrl = null;

function showResult(result) {
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  if (result.output) {
    showText(output, latin1(result.output));
    downloadUrl = URL.createObjectURL(new Blob([result.output], { type: 'application/octet-stream' }));
    download.href = downloadUrl;
    download.hidden = false;
  } else {
    showText(output, '');
    download.removeAttribute('href');
    download.hidden = true;
  }
  showText(consoleText, latin1(result.stdout));
  showWarnings(latin1(result.stderr));
  const took = result.milliseconds < 1000 ? Math.round(result.milliseconds) + ' ms'
    : (result.milliseconds / 1000).toFixed(1) + ' s';
  setStatus('Exit status ' + result.status + (result.status === 0 ? ' (finished)' : '') +
    ', ' + took, result.status);
  statusLine.classList.toggle('failed', result.status !== 0);
}

// The worker of the run in progress, if any; Run turns into Stop while
// one is, since a large product can run for a long time.
let worker = null;
let running = false;

function finished() {
  running = false;
  run.textContent = 'Run';
}

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    finished();
    if (event.data.failed) {
      setStatus('The program could not run: ' + event.data.failed);
      statusLine.classList.add('failed');
      return;
    }
    showResult(event.data);
  };
  worker.onerror = (event) => {
    finished();
    setStatus('The program could not run: ' + (event.message || 'the worker failed'));
    statusLine.classList.add('failed');
  };
}

function stopRun() {
  worker.terminate();
  startWorker();
  finished();
  setStatus('Stopped.');
}

function startRun() {
  if (running) {
    stopRun();
    return;
  }
  running = true;
  run.textContent = 'Stop';
  statusLine.classList.remove('failed');
  setStatus('Running\u2026');
  const bytes = heldBytes ? heldBytes.slice() : editorBytes(input.value);
  worker.postMessage({ input: bytes }, [bytes.buffer]);
}

startWorker();

run.addEventListener('click', startRun);
input.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    if (!running) startRun();
  }
});
input.addEventListener('input', () => {
  heldBytes = null;
  input.placeholder = '';
  example.value = '';
});
example.addEventListener('change', () => {
  loadExample(example.value).catch((error) => setStatus(String(error.message)));
});
file.addEventListener('change', async () => {
  const chosen = file.files[0];
  if (!chosen) return;
  file.value = '';
  let bytes;
  try {
    bytes = new Uint8Array(await chosen.arrayBuffer());
  } catch (error) {
    setStatus(`Cannot read ${chosen.name}: ${error.message}`);
    return;
  }
  showInput(bytes, chosen.name);
  example.value = '';
});

const firstExample = example.querySelector('option[value="students"]') ||
  example.querySelector('option[value]:not([value=""])');
if (firstExample) example.value = firstExample.value;
loadExample(example.value).then(
  () => setStatus('Ready: press Run (or Ctrl+Enter in the editor).'),
  (error) => setStatus(String(error.message)),
);
