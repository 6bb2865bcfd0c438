// The page around the program: the editor, the examples, a run in the
// worker, and what the run gave. Every file and console byte is shown as
// one character (Latin-1), so what is shown maps back to bytes exactly.

'use strict';

const CARRIAGE_RETURN_SIGN = '\u240D';
const WARNING_LINE = /^reljoin: input\.txt:(\d+): /;
const WARNING = /^reljoin: input\.txt:\d+: warning: /gm;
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
const downloadCsv = $('download-csv');
const csvNotice = $('csv-notice');
const result = $('result');
const resultBox = $('result-box');
const resultCount = $('result-count');
const steps = $('steps');
const signs = $('input-signs');
const page = $('page');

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
    updateSigns();
    input.placeholder = `${name}: ${bytes.length.toLocaleString('en')} bytes, too large to show ` +
      'here. Run uses the file as it was opened; typing here starts a new input.';
    return;
  }
  input.value = editorText(bytes);
  input.setSelectionRange(0, 0);
  input.scrollTop = 0;
  input.scrollLeft = 0;
  updateSigns();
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
  updateSigns();
}

// The carriage-return sign drawn over the editor: a text area shows only
// text, and few installed fonts have a glyph for U+240D, so each sign in
// the rows in view gets a drawn copy that covers the character's cell.
// The editor does not wrap its lines, so row n is line n of the text, and
// a sign's cell is measured with the editor's own font.
const signGlyph = document.getElementById('cr-glyph');
const measure = document.createElement('span');
measure.className = 'measure';
signs.append(measure);
let signText = null;
let lineStarts = [];
let signsPending = false;

function drawnSign() {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('class', 'cr-sign');
  const use = document.createElementNS('http://www.w3.org/2000/svg', 'use');
  use.setAttribute('href', '#' + signGlyph.id);
  svg.append(use);
  return svg;
}

function textWidth(text) {
  measure.textContent = text;
  return measure.getBoundingClientRect().width;
}

function drawSigns() {
  signsPending = false;
  const text = input.value;
  for (const old of signs.querySelectorAll('.cell')) old.remove();
  if (!text.includes(CARRIAGE_RETURN_SIGN)) return;
  if (text !== signText) {
    signText = text;
    lineStarts = [0];
    for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lineStarts.push(i + 1);
  }
  const style = getComputedStyle(input);
  const rowHeight = parseFloat(style.lineHeight);
  const top = parseFloat(style.paddingTop);
  const left = parseFloat(style.paddingLeft);
  signs.style.left = input.clientLeft + 'px';
  signs.style.top = input.clientTop + 'px';
  signs.style.width = input.clientWidth + 'px';
  signs.style.height = input.clientHeight + 'px';
  const first = Math.max(0, Math.floor((input.scrollTop - top) / rowHeight));
  const last = Math.min(lineStarts.length - 1, Math.ceil((input.scrollTop + input.clientHeight) / rowHeight));
  for (let row = first; row <= last; ++row) {
    const start = lineStarts[row];
    const end = row + 1 < lineStarts.length ? lineStarts[row + 1] - 1 : text.length;
    for (let at = text.indexOf(CARRIAGE_RETURN_SIGN, start); at !== -1 && at < end;
      at = text.indexOf(CARRIAGE_RETURN_SIGN, at + 1)) {
      const before = textWidth(text.slice(start, at));
      const cell = document.createElement('span');
      cell.className = 'cell';
      cell.style.left = (left + before - input.scrollLeft) + 'px';
      cell.style.top = (top + row * rowHeight - input.scrollTop) + 'px';
      cell.style.width = Math.max(textWidth(text.slice(start, at + 1)) - before, 1) + 'px';
      cell.style.height = rowHeight + 'px';
      cell.append(drawnSign());
      signs.append(cell);
    }
  }
  measure.textContent = '';
}

function updateSigns() {
  if (signsPending) return;
  signsPending = true;
  requestAnimationFrame(drawSigns);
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

// The object URLs of the downloads offered now, revoked when the page
// shows something else, so that no link can give an earlier run's file.
const downloadUrls = [];

function offer(link, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  downloadUrls.push(url);
  link.href = url;
  link.hidden = false;
}

// Whether a field of the program's CSV starts with =, +, - or @, which a
// spreadsheet may take for a formula. A field starts at the file's start or
// after a comma or a line feed, which the program's CSV holds nowhere else
// (no value or name holds one), and a quoted field after its quote.
function holdsFormulaLike(bytes) {
  const formulaStart = (b) => b === 0x3d || b === 0x2b || b === 0x2d || b === 0x40;
  for (let i = 0; i < bytes.length; ++i) {
    if (i > 0 && bytes[i - 1] !== 0x2c && bytes[i - 1] !== 0x0a) continue;
    if (formulaStart(bytes[i]) || (bytes[i] === 0x22 && formulaStart(bytes[i + 1]))) return true;
  }
  return false;
}

const count = (n, one, many) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;

function showTable(table) {
  result.replaceChildren();
  if (!table) {
    resultCount.textContent = '';
    return;
  }
  const head = document.createElement('tr');
  for (const name of table.names) {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = name;
    head.append(cell);
  }
  const thead = document.createElement('thead');
  thead.append(head);
  const body = document.createElement('tbody');
  for (const values of table.rows) {
    const row = document.createElement('tr');
    for (const value of values) {
      const cell = document.createElement('td');
      cell.textContent = value;
      row.append(cell);
    }
    body.append(row);
  }
  result.append(thead, body);
  resultCount.textContent = count(table.count, 'row', 'rows') +
    (table.rows.length < table.count ? ` (first ${table.rows.length.toLocaleString('en')} shown)` : '');
}

function showSteps(lines) {
  steps.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

// Every view of a run back at its first line and column.
function scrollToStart() {
  for (const view of [output, consoleText, warnings, resultBox, steps]) {
    view.scrollTop = 0;
    view.scrollLeft = 0;
  }
}

// Takes away all that a run showed, the downloads too: what is shown
// while a run lasts or after a Stop is never an earlier input's.
function clearShown() {
  for (const url of downloadUrls.splice(0)) URL.revokeObjectURL(url);
  for (const link of [download, downloadCsv]) {
    link.removeAttribute('href');
    link.hidden = true;
  }
  csvNotice.hidden = true;
  showText(output, '');
  showText(consoleText, '');
  showWarnings('');
  showTable(null);
  showSteps([]);
  scrollToStart();
}

function showResult(shown) {
  clearShown();
  if (shown.output) {
    showText(output, latin1(shown.output));
    offer(download, shown.output);
  }
  if (shown.csv) {
    offer(downloadCsv, shown.csv);
    csvNotice.hidden = !holdsFormulaLike(shown.csv);
  }
  showTable(shown.table);
  showSteps(shown.steps);
  showText(consoleText, latin1(shown.stdout));
  const errors = latin1(shown.stderr);
  showWarnings(errors);
  scrollToStart();
  const took = shown.milliseconds < 1000 ? Math.round(shown.milliseconds) + ' ms'
    : (shown.milliseconds / 1000).toFixed(1) + ' s';
  const warned = (errors.match(WARNING) || []).length;
  setStatus('Exit status ' + shown.status + (shown.status === 0 ? ' (finished)' : '') +
    ', ' + took + ', ' + (warned === 0 ? 'no warnings' : count(warned, 'warning', 'warnings')),
  shown.status);
  statusLine.classList.toggle('failed', shown.status !== 0);
  page.dataset.state = 'done';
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
      page.dataset.state = 'failed';
      return;
    }
    showResult(event.data);
  };
  worker.onerror = (event) => {
    finished();
    setStatus('The program could not run: ' + (event.message || 'the worker failed'));
    statusLine.classList.add('failed');
    page.dataset.state = 'failed';
  };
}

function stopRun() {
  worker.terminate();
  startWorker();
  finished();
  clearShown();
  page.dataset.state = 'stopped';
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
  clearShown();
  page.dataset.state = 'running';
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
input.addEventListener('scroll', updateSigns);
new ResizeObserver(updateSigns).observe(input);
document.fonts.ready.then(updateSigns);
input.addEventListener('input', () => {
  updateSigns();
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
