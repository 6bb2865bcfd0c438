// Runs inputs through the browser page in headless Chromium and compares
// everything the page shows with what the native program gives for the
// same bytes: the exit status, the downloaded output file, the output as
// shown, the console and the warnings, and with `--csv` and RELJOIN_STATS=1
// the result table, its row count, the downloaded CSV and the steps. Also
// checks that a click on a warning selects its line in the editor, that
// typed text becomes the bytes it stands for, that the status counts the
// warnings and they are in view at a desktop's and a phone's size, that
// every run starts at the top of each view, that nothing of an earlier run
// is shown or downloadable while a run lasts or after a Stop, that the
// carriage-return sign is drawn and not left to a font, and that the page
// asks no other host for anything.
//
//   node tests/web/page_test.mjs SITE_DIR NATIVE_RELJOIN
//
// Inputs: every end-to-end case that is one input file run as
// `reljoin input.txt output.txt` (the others test arguments, links and
// files that a page cannot have), every bundled example, a 20,000-row join
// and a typed input.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const [siteArg, nativeArg] = process.argv.slice(2);
if (!siteArg || !nativeArg) {
  console.error('usage: node tests/web/page_test.mjs SITE_DIR NATIVE_RELJOIN');
  process.exit(2);
}
const site = path.resolve(siteArg);
const native = path.resolve(nativeArg);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const kSiteLimit = 3 * 1024 * 1024;

let failures = 0;
// Set while the test asks for downloads that should be gone, which the
// browser reports on the console.
let askingForGoneDownloads = false;
function fail(what, message) {
  failures += 1;
  console.log(`FAIL ${what}: ${message}`);
}

// --- what the page should show, worked out here ------------------------

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const editorText = (bytes) => latin1(bytes).replaceAll('\r', '\u240D');
const kShownRows = 1000;

function runNativeWith(work, args, env, file) {
  const run = spawnSync(native, args, {
    cwd: work,
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    maxBuffer: 1 << 30,
  });
  if (run.error) throw run.error;
  const outputPath = path.join(work, file);
  return {
    status: run.status,
    stdout: run.stdout,
    stderr: run.stderr,
    output: fs.existsSync(outputPath) ? fs.readFileSync(outputPath) : null,
  };
}

// RFC 4180 records of LF-ended lines, every value as Latin-1 text.
function parseCsv(text) {
  const records = [];
  let record = [];
  let value = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        value += '"';
        ++i;
      } else if (c === '"') {
        quoted = false;
      } else {
        value += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      record.push(value);
      value = '';
    } else if (c === '\n') {
      record.push(value);
      records.push(record);
      record = [];
      value = '';
    } else {
      value += c;
    }
  }
  if (value !== '' || record.length > 0) records.push([...record, value]);
  return records;
}

// What the native program gives for `input`: the plain run, and where it
// writes an output file, the CSV, its table and the steps as the page
// shows them.
function runNative(input) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'reljoin-web-'));
  try {
    fs.writeFileSync(path.join(work, 'input.txt'), input);
    const plain = runNativeWith(work, ['input.txt', 'output.txt'], {}, 'output.txt');
    plain.csv = null;
    plain.steps = [];
    if (plain.output !== null) {
      const csv = runNativeWith(work, ['--csv', 'input.txt', 'result.csv'], { RELJOIN_STATS: '1' }, 'result.csv');
      if (csv.status === 0) plain.csv = csv.output;
      plain.steps = latin1(csv.stderr).split('\n').filter((line) => line.startsWith('reljoin: stats: step '))
        .map((line) => line.slice('reljoin: stats: '.length));
    }
    return plain;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

function expectedTable(csv) {
  if (csv === null) return { names: [], rows: [], count: '' };
  const [names, ...rows] = parseCsv(latin1(csv));
  const n = rows.length;
  const shown = Math.min(n, kShownRows);
  return {
    names,
    rows: rows.slice(0, kShownRows),
    count: `${n.toLocaleString('en')} ${n === 1 ? 'row' : 'rows'}` +
      (shown < n ? ` (first ${shown.toLocaleString('en')} shown)` : ''),
  };
}

function expectedWarnings(stderr) {
  const n = (latin1(stderr).match(/^reljoin: input\.txt:\d+: warning: /gm) || []).length;
  return n === 0 ? 'no warnings' : `${n.toLocaleString('en')} ${n === 1 ? 'warning' : 'warnings'}`;
}

// Where each warning's line starts and ends in the editor's text.
function expectedSelections(stderr, text) {
  const starts = [0];
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  const selections = [];
  for (const line of latin1(stderr).split('\n')) {
    const found = /^reljoin: input\.txt:(\d+): /.exec(line);
    if (!found) continue;
    const n = Number(found[1]);
    const start = n - 1 < starts.length ? starts[n - 1] : text.length;
    let end = text.indexOf('\n', start);
    if (end === -1) end = text.length;
    selections.push([start, end]);
  }
  return selections;
}

// --- the inputs ----------------------------------------------------------

// The KEY=VALUE lines of tests/e2e/case_files.txt, which names the files
// of a case folder.
function readCaseFiles(text) {
  const table = new Map();
  for (const line of text.split('\n')) {
    const equals = line.indexOf('=');
    if (line === '' || line.startsWith('#') || equals === -1) continue;
    table.set(line.slice(0, equals), line.slice(equals + 1));
  }
  return table;
}

let caseFiles = null;
function caseFile(key) {
  if (caseFiles === null) {
    caseFiles = readCaseFiles(fs.readFileSync(path.join(root, 'tests/e2e/case_files.txt'), 'latin1'));
  }
  if (!caseFiles.has(key)) throw new Error(`tests/e2e/case_files.txt gives no ${key}`);
  return caseFiles.get(key);
}

function caseInputs() {
  const folder = path.join(root, 'tests/e2e/cases');
  const names = fs.readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && !entry.name.startsWith('.')).map((entry) => entry.name).sort();
  if (names.length === 0) fail('cases', `no case in ${folder}`);
  const inputs = [];
  for (const name of names) {
    const has = (key) => fs.existsSync(path.join(folder, name, caseFile(key)));
    // A case with its own arguments (options among them), standard input,
    // a setup script or an earlier output file tests the command line and
    // the file system, not an input.
    if (!has('input') || has('args') || has('stdin') || has('setup') || has('output_before')) {
      console.log(`skip case ${name}: needs arguments, standard input or files that a page cannot have`);
      continue;
    }
    inputs.push({ what: `case ${name}`, bytes: fs.readFileSync(path.join(folder, name, caseFile('input'))) });
  }
  if (names.length > 0 && inputs.length === 0) fail('cases', `no case in ${folder} is one input`);
  return inputs;
}

function exampleNames() {
  const folder = path.join(root, 'examples');
  return fs.readdirSync(folder).filter((name) => fs.existsSync(path.join(folder, name, 'input.txt')))
    .sort();
}

// Two relations sharing `id`, 20,000 rows each, with a few duplicates and
// misses so that the join is not one to one.
function largeInput() {
  const lines = ['q(Left,Right)', 'Left(id int, name char(12))'];
  for (let i = 0; i < 20000; ++i) lines.push(`${(i * 7919) % 20011},left${i}`);
  lines.push('', 'Right(id int, score int, city char(9))');
  for (let i = 0; i < 20000; ++i) lines.push(`${(i * 104729) % 20021},${i % 97},city${i % 13}`);
  return Buffer.from(lines.join('\n') + '\n', 'latin1');
}

// --- the site and the browser -------------------------------------------

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'application/octet-stream',
};

function serve(folder) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.join(folder, decodeURIComponent(url.pathname));
    if (!file.startsWith(folder + path.sep) && file !== folder) {
      response.writeHead(403).end();
      return;
    }
    if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function siteBytes(folder) {
  let total = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    total += entry.isDirectory() ? siteBytes(full) : fs.statSync(full).size;
  }
  return total;
}

async function runOnPage(page) {
  const clicked = Date.now();
  await page.click('#run');
  await page.waitForSelector('#status[data-exit]', { timeout: 60000 });
  const milliseconds = Date.now() - clicked;
  const shown = await page.evaluate(async () => {
    const downloaded = async (id) => {
      const link = document.getElementById(id);
      if (link.hidden || !link.href) return null;
      // One character per byte: a string crosses to the test far faster
      // than an array of numbers.
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    };
    const texts = (selector) => Array.from(document.querySelectorAll(selector), (e) => e.textContent);
    return {
      statusText: document.getElementById('status').textContent,
      status: Number(document.getElementById('status').dataset.exit),
      output: document.getElementById('output').textContent,
      console: document.getElementById('console').textContent,
      warnings: document.getElementById('warnings').textContent,
      download: await downloaded('download'),
      csv: await downloaded('download-csv'),
      table: {
        names: texts('#result thead th'),
        rows: Array.from(document.querySelectorAll('#result tbody tr'),
          (row) => Array.from(row.cells, (cell) => cell.textContent)),
        count: document.getElementById('result-count').textContent,
      },
      steps: texts('#steps li'),
      csvNotice: !document.getElementById('csv-notice').hidden,
    };
  });
  if (shown.download !== null) shown.download = Buffer.from(shown.download, 'latin1');
  if (shown.csv !== null) shown.csv = Buffer.from(shown.csv, 'latin1');
  return { ...shown, milliseconds };
}

function compare(what, shown, expected) {
  const problems = [];
  if (shown.status !== expected.status) problems.push(`status ${shown.status}, native ${expected.status}`);
  if (expected.output === null) {
    if (shown.download !== null) problems.push('a download where the native run wrote no output');
  } else if (shown.download === null) {
    problems.push('no download');
  } else if (!shown.download.equals(expected.output)) {
    problems.push('downloaded bytes differ from the output file');
  }
  const expectedOutput = expected.output === null ? '' : latin1(expected.output);
  if (shown.output !== expectedOutput) problems.push('shown output differs');
  if (shown.console !== latin1(expected.stdout)) {
    problems.push(`console differs: ${JSON.stringify(shown.console)} vs ${JSON.stringify(latin1(expected.stdout))}`);
  }
  if (shown.warnings !== latin1(expected.stderr)) {
    problems.push(`warnings differ: ${JSON.stringify(shown.warnings)} vs ${JSON.stringify(latin1(expected.stderr))}`);
  }
  if (!shown.statusText.endsWith(', ' + expectedWarnings(expected.stderr))) {
    problems.push(`the status "${shown.statusText}" does not say ${expectedWarnings(expected.stderr)}`);
  }
  if (expected.csv === null) {
    if (shown.csv !== null) problems.push('a CSV download where the native run wrote no CSV');
  } else if (shown.csv === null) {
    problems.push('no CSV download');
  } else if (!shown.csv.equals(expected.csv)) {
    problems.push('downloaded CSV differs from the native --csv file');
  }
  const table = expectedTable(expected.csv);
  if (JSON.stringify(shown.table.names) !== JSON.stringify(table.names)) {
    problems.push(`result headers ${JSON.stringify(shown.table.names)}, CSV header ${JSON.stringify(table.names)}`);
  }
  if (JSON.stringify(shown.table.rows) !== JSON.stringify(table.rows)) problems.push('result rows differ from the CSV');
  if (shown.table.count !== table.count) {
    problems.push(`result count "${shown.table.count}", expected "${table.count}"`);
  }
  // The notice beside the CSV download: shown when a value or name of the
  // CSV starts as a spreadsheet's formula does.
  const formulaLike = expected.csv !== null &&
    parseCsv(latin1(expected.csv)).some((record) => record.some((value) => /^[=+\-@]/.test(value)));
  if (shown.csvNotice !== formulaLike) {
    problems.push(`the CSV notice is ${shown.csvNotice ? 'shown' : 'hidden'} for a CSV ` +
      `${formulaLike ? 'with' : 'without'} cells that start with =, +, - or @`);
  }
  if (JSON.stringify(shown.steps) !== JSON.stringify(expected.steps)) {
    problems.push(`steps ${JSON.stringify(shown.steps)}, native ${JSON.stringify(expected.steps)}`);
  }
  if (problems.length > 0) {
    fail(what, problems.join('; '));
    return false;
  }
  return true;
}

async function checkWarningClicks(page, what, expected, text) {
  const want = expectedSelections(expected.stderr, text);
  const got = await page.evaluate(() => {
    const input = document.getElementById('input');
    return Array.from(document.querySelectorAll('#warnings button')).map((button) => {
      input.setSelectionRange(0, 0);
      button.click();
      return [input.selectionStart, input.selectionEnd, document.activeElement === input];
    });
  });
  const gotText = JSON.stringify(got.map(([start, end]) => [start, end]));
  if (gotText !== JSON.stringify(want) || got.some(([, , focused]) => !focused)) {
    fail(what, `warning clicks select ${gotText}, the warnings' lines are ${JSON.stringify(want)}`);
  }
}

// Waits until the editor shows `text`; false, with a failure, when it does
// not within a few seconds.
async function editorShows(page, what, text) {
  try {
    await page.waitForFunction((want) => document.getElementById('input').value === want,
      { timeout: 10000 }, text);
    return true;
  } catch {
    const shown = await page.$eval('#input', (input) => input.value);
    fail(what, `the editor shows ${JSON.stringify(shown.slice(0, 200))}, ` +
      `not ${JSON.stringify(text.slice(0, 200))}`);
    return false;
  }
}

async function setEditorFromFile(page, what, bytes) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'reljoin-web-upload-'));
  const file = path.join(work, 'input.txt');
  fs.writeFileSync(file, bytes);
  const chooser = await page.$('#file');
  await chooser.uploadFile(file);
  const text = editorText(bytes);
  const shown = await editorShows(page, what, text);
  fs.rmSync(work, { recursive: true, force: true });
  return shown ? text : null;
}

// The drawn carriage-return signs over the editor and in the note under
// it: each in its row's cell, of a nonzero size, drawn by an SVG that uses
// the page's own glyph, on a background that hides the character beneath,
// and none of them text that a font would have to draw.
async function checkSigns(page, what, text) {
  const rows = [];
  text.split('\n').forEach((line, row) => {
    for (let at = line.indexOf('\u240D'); at !== -1; at = line.indexOf('\u240D', at + 1)) rows.push(row);
  });
  try {
    await page.waitForFunction((n) => document.querySelectorAll('#input-signs .cell').length === n,
      { timeout: 10000 }, rows.length);
  } catch {
    const n = await page.$$eval('#input-signs .cell', (cells) => cells.length);
    fail(what, `${n} drawn signs over the editor, the text has ${rows.length} in view`);
    return;
  }
  const drawn = await page.evaluate(() => {
    const input = document.getElementById('input');
    const box = input.getBoundingClientRect();
    const style = getComputedStyle(input);
    const glyph = document.querySelector('#cr-glyph path');
    const sign = (svg) => {
      const r = svg.getBoundingClientRect();
      const use = svg.querySelector('use');
      return { width: r.width, height: r.height, uses: use ? use.getAttribute('href') : null };
    };
    return {
      glyph: glyph ? glyph.getAttribute('d').length : 0,
      rowsStart: box.top + input.clientTop + parseFloat(style.paddingTop) - input.scrollTop,
      rowHeight: parseFloat(style.lineHeight),
      box: { top: box.top, bottom: box.bottom, left: box.left, right: box.right },
      text: document.getElementById('input-signs').textContent + document.querySelector('.note').textContent,
      cells: Array.from(document.querySelectorAll('#input-signs .cell'), (cell) => {
        const r = cell.getBoundingClientRect();
        const svg = cell.querySelector('svg.cr-sign');
        return {
          top: r.top, bottom: r.bottom, left: r.left, right: r.right,
          background: getComputedStyle(cell).backgroundColor,
          sign: svg ? sign(svg) : null,
        };
      }),
      note: Array.from(document.querySelectorAll('.note svg.cr-sign'), sign),
    };
  });
  const problems = [];
  if (drawn.glyph === 0) problems.push('no drawn glyph #cr-glyph');
  if (drawn.text.includes('\u240D')) problems.push('the sign is written as text');
  if (drawn.note.length !== 1) problems.push(`${drawn.note.length} signs in the note`);
  const drawnBy = (sign) => sign && sign.width > 0 && sign.height > 0 && sign.uses === '#cr-glyph';
  if (!drawn.note.every(drawnBy)) problems.push(`the note's sign is not drawn: ${JSON.stringify(drawn.note)}`);
  drawn.cells.forEach((cell, i) => {
    const top = drawn.rowsStart + rows[i] * drawn.rowHeight;
    if (!drawnBy(cell.sign)) problems.push(`sign ${i} is not drawn: ${JSON.stringify(cell.sign)}`);
    if (Math.abs(cell.top - top) > 0.5 || Math.abs(cell.bottom - cell.top - drawn.rowHeight) > 0.5) {
      problems.push(`sign ${i} spans ${cell.top}-${cell.bottom}, its row ${top}-${top + drawn.rowHeight}`);
    }
    if (cell.left <= drawn.box.left || cell.right > drawn.box.right || cell.right <= cell.left) {
      problems.push(`sign ${i} lies at ${cell.left}-${cell.right}, outside the editor`);
    }
    if (!/^rgb\(/.test(cell.background)) problems.push(`sign ${i} has a see-through background ${cell.background}`);
  });
  if (problems.length > 0) fail(what, problems.join('; '));
}

// Where the first warning lies in the window after a run at `width` x
// `height`, the page scrolled to its top.
async function checkWarningsInView(page, what, width, height) {
  await page.setViewport({ width, height });
  await page.evaluate(() => window.scrollTo(0, 0));
  const shown = await runOnPage(page);
  const place = await page.evaluate(() => {
    const first = document.querySelector('#warnings li');
    if (!first) return null;
    const r = first.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, height: window.innerHeight, scrolled: window.scrollY };
  });
  if (!/, \d+ warnings?$/.test(shown.statusText)) fail(what, `the status "${shown.statusText}" counts no warnings`);
  if (place === null) {
    fail(what, 'no warning shown');
  } else if (place.scrolled !== 0 || place.top < 0 || place.bottom > place.height) {
    fail(what, `the first warning lies at ${place.top}-${place.bottom} of a window ${place.height} high, ` +
      `scrolled by ${place.scrolled}`);
  }
}

// The scroll positions of the views that a run fills.
const kViews = ['#output', '#console', '#warnings', '#result-box', '#steps'];

async function scrollViewsToEnd(page) {
  await page.evaluate((views) => {
    for (const view of views.map((id) => document.querySelector(id))) {
      view.scrollTop = view.scrollHeight;
      view.scrollLeft = view.scrollWidth;
    }
  }, kViews);
}

async function viewScrolls(page) {
  return page.evaluate((views) => views.map((id) => {
    const view = document.querySelector(id);
    return [id, view.scrollTop, view.scrollLeft];
  }), kViews);
}

// What of a run the page shows and offers: all of it empty, and the
// earlier run's download URLs no longer giving anything, while a run lasts
// and after a Stop.
function shownNow(oldUrls) {
  const links = ['download', 'download-csv'].map((id) => document.getElementById(id))
    .filter((link) => link.hasAttribute('href') || !link.hidden).map((link) => link.id);
  return {
    output: document.getElementById('output').textContent,
    console: document.getElementById('console').textContent,
    warnings: document.getElementById('warnings').textContent,
    result: document.querySelectorAll('#result th, #result td').length,
    count: document.getElementById('result-count').textContent,
    steps: document.getElementById('steps').textContent,
    links,
    oldUrls,
  };
}

async function checkNothingShown(page, what, state) {
  const left = Object.entries(state).filter(([key, value]) =>
    key !== 'oldUrls' && (Array.isArray(value) ? value.length > 0 : value !== '' && value !== 0));
  if (left.length > 0) fail(what, `shows ${JSON.stringify(Object.fromEntries(left)).slice(0, 300)}`);
  askingForGoneDownloads = true;
  const gone = await page.evaluate(async (urls) => {
    const answers = [];
    for (const url of urls) {
      answers.push(await fetch(url).then(() => `${url} still downloads`, () => null));
    }
    return answers.filter((answer) => answer !== null);
  }, state.oldUrls);
  askingForGoneDownloads = false;
  if (gone.length > 0) fail(what, gone.join('; '));
}

async function main() {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`${site}: no index.html (run web/build.sh)`);
  const size = siteBytes(site);
  console.log(`site: ${size} bytes`);
  if (size >= kSiteLimit) fail('site', `${size} bytes, more than ${kSiteLimit}`);

  const server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'reljoin-web-profile-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    page.on('pageerror', (error) => fail('page', `script error: ${error.message}`));
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:')) {
        fail('page', `asked another host for ${url}`);
      }
    });
    page.on('console', (message) => {
      if (askingForGoneDownloads && message.text().includes('ERR_FILE_NOT_FOUND')) return;
      if (message.type() === 'error') fail('page', `console error: ${message.text()}`);
    });
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('input').value !== '');

    let passed = 0;
    let total = 0;
    const check = async (what, bytes, text) => {
      total += 1;
      const expected = runNative(bytes);
      const shown = await runOnPage(page);
      // Shown for the record; speed is judged by bench/, not here.
      if (bytes.length > 100000) {
        console.log(`${what}: ${bytes.length} bytes of input; page says "${shown.statusText}", ` +
          `${shown.milliseconds} ms from the click to the shown result`);
      }
      if (compare(what, shown, expected)) passed += 1;
      await checkWarningClicks(page, what, expected, text);
    };

    // The carriage-return signs of a CR LF input, drawn over the editor.
    {
      const bytes = fs.readFileSync(path.join(root, 'examples/crlf-line-ends/input.txt'));
      await page.select('#example', 'crlf-line-ends');
      const text = editorText(bytes);
      if (!text.includes('\u240D')) fail('carriage-return sign', 'the CR LF example has no CR');
      if (await editorShows(page, 'carriage-return sign', text)) await checkSigns(page, 'carriage-return sign', text);
    }

    // The examples, through the selector.
    const names = exampleNames();
    const offered = await page.$$eval('#example option', (options) => options.map((o) => o.value));
    for (const name of names) {
      if (!offered.includes(name)) {
        fail(`example ${name}`, 'not offered by #example');
        continue;
      }
      const bytes = fs.readFileSync(path.join(root, 'examples', name, 'input.txt'));
      await page.select('#example', '');
      await page.select('#example', name);
      const text = editorText(bytes);
      if (await editorShows(page, `example ${name}`, text)) await check(`example ${name}`, bytes, text);
    }

    // Every case that is one input, and a large join, through a file.
    const everyByte = Buffer.concat([
      Buffer.from('q(R,S)\nR(a int, b char(300))\n'),
      Buffer.from(Array.from({ length: 256 }, (_, i) => (i + 1) % 256)),
      Buffer.from('\n\nS(b char(300))\nx\n'),
    ]);
    const inputs = [
      ...caseInputs(),
      { what: 'every byte value', bytes: everyByte },
      // Cells that start as a formula does: plain values, a value the CSV
      // quotes, a name; and a value whose quote in front makes it none.
      { what: 'formula-like cells', bytes: fs.readFileSync(path.join(root, 'tests/e2e/cases/csv-formula-cells', caseFile('input'))) },
      { what: 'formula-like quoted value', bytes: Buffer.from('q(R)\nR(a int, b int)\n1,2\n3,@x"y\n', 'latin1') },
      { what: 'quote before a formula sign', bytes: Buffer.from('q(R)\nR(a int, b int)\n1,"=x\n', 'latin1') },
      { what: 'formula-like name', bytes: Buffer.from('q(R)\nR(a int, -b int)\n1,2\n', 'latin1') },
      { what: '20,000-row join', bytes: largeInput() },
    ];
    for (const { what, bytes } of inputs) {
      const text = await setEditorFromFile(page, what, bytes);
      if (text !== null) await check(what, bytes, text);
    }

    // A run starts at the top of every view: the 20,000-row join again,
    // with each view scrolled to its end before.
    {
      await scrollViewsToEnd(page);
      const before = await viewScrolls(page);
      if (!before.some(([, top]) => top > 0)) fail('scroll reset', 'no view could be scrolled');
      await runOnPage(page);
      const after = (await viewScrolls(page)).filter(([, top, left]) => top !== 0 || left !== 0);
      if (after.length > 0) fail('scroll reset', `views not at their start: ${JSON.stringify(after)}`);
    }

    // Long header lines and long values are cut nowhere: the views that
    // hold them scroll sideways, and each cell is as wide as its text.
    {
      const names = Array.from({ length: 14 }, (_, i) => `attribute_with_a_long_name_${i}`);
      const header = `Long(${names.map((name) => `${name} char(300)`).join(', ')})`;
      const row = names.map((_, i) => `${'value'.repeat(12)}${i}`).join(',');
      const bytes = Buffer.from(`q(Long)\n${header}\n${row}\n`, 'latin1');
      const what = 'long lines';
      const text = await setEditorFromFile(page, what, bytes);
      if (text !== null) {
        await runOnPage(page);
        const views = await page.evaluate(() => ['output', 'result-box', 'console', 'input'].map((id) => {
          const view = document.getElementById(id);
          const style = getComputedStyle(view);
          return {
            id,
            wide: view.scrollWidth > view.clientWidth,
            scrolls: ['auto', 'scroll'].includes(style.overflowX),
            wraps: style.whiteSpace === 'pre-wrap' || style.whiteSpace === 'break-spaces',
          };
        }));
        for (const view of views) {
          if (view.wide && !view.scrolls && !view.wraps) fail(what, `#${view.id} cuts its long lines`);
        }
        if (!views.find((view) => view.id === 'output').wide) fail(what, 'the output is not wider than its view');
        const cells = await page.$$eval('#result th, #result td', (all) => all.map((cell) => {
          const style = getComputedStyle(cell);
          return { text: cell.textContent, cut: cell.scrollWidth > cell.clientWidth || style.textOverflow !== 'clip' };
        }));
        if (cells.length !== names.length * 2) fail(what, `${cells.length} cells, not ${names.length * 2}`);
        const cut = cells.filter((cell) => cell.cut);
        if (cut.length > 0) fail(what, `cells cut: ${JSON.stringify(cut.map((cell) => cell.text))}`);
      }
    }

    // The warnings are in view at once, on a desktop's screen and on a
    // phone's.
    {
      const bytes = fs.readFileSync(path.join(root, 'tests/e2e/cases/warn-value-count', caseFile('input')));
      if (await setEditorFromFile(page, 'warnings in view', bytes) !== null) {
        await checkWarningsInView(page, 'warnings in view at 1280x800', 1280, 800);
        await checkWarningsInView(page, 'warnings in view at 390x844', 390, 844);
        await page.setViewport({ width: 1280, height: 800 });
      }
    }

    // A file too large for the editor runs as it was opened.
    {
      const lines = ['q(Big,Small)', 'Big(id int, name char(20))'];
      for (let i = 0; i < 200000; ++i) lines.push(`${i % 5000},name-of-row-${i}`);
      lines.push('', 'Small(id int, tag char(4))', '17,a', '4999,b', '5000,c', '');
      const bytes = Buffer.from(lines.join('\r\n'), 'latin1');
      const work = fs.mkdtempSync(path.join(os.tmpdir(), 'reljoin-web-upload-'));
      fs.writeFileSync(path.join(work, 'big.txt'), bytes);
      await (await page.$('#file')).uploadFile(path.join(work, 'big.txt'));
      const what = `held file of ${bytes.length} bytes`;
      // The page reads the chosen file after the change event, in its own
      // time, so the file stays on disk until the run is over.
      try {
        await page.waitForFunction(() => document.getElementById('input').placeholder.startsWith('big.txt:'),
          { timeout: 10000 });
        total += 1;
        if (compare(what, await runOnPage(page), runNative(bytes))) passed += 1;
      } catch (error) {
        fail(what, `the editor does not say that it holds the file (${error.message})`);
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    }

    // A chosen file that cannot be read (gone, or not readable) is named
    // in the status line, and the editor keeps what it had.
    {
      const before = await page.$eval('#input', (input) => input.value);
      await page.evaluate(() => {
        const file = document.getElementById('file');
        const chosen = new File(['q(R)\n'], 'gone.txt');
        chosen.arrayBuffer = () => Promise.reject(new Error('the file is gone'));
        const list = new DataTransfer();
        list.items.add(chosen);
        file.files = list.files;
        file.dispatchEvent(new Event('change'));
      });
      try {
        await page.waitForFunction(
          () => document.getElementById('status').textContent.startsWith('Cannot read'),
          { timeout: 10000 });
      } catch {
        // The status check below tells what the page said instead.
      }
      const status = await page.$eval('#status', (s) => s.textContent);
      if (status !== 'Cannot read gone.txt: the file is gone') {
        fail('unreadable file', `the status says ${JSON.stringify(status)}`);
      }
      if ((await page.$eval('#input', (input) => input.value)) !== before) {
        fail('unreadable file', 'the editor changed');
      }
    }

    // Stop ends a long run; the next run works as before. Neither while
    // the run lasts nor after the Stop does the page show or offer what
    // the run before gave.
    {
      await page.select('#example', 'students');
      await editorShows(page, 'stop', editorText(fs.readFileSync(path.join(root, 'examples/students/input.txt'))));
      await runOnPage(page);
      const lines = ['q(A,B)', 'A(a int)'];
      for (let i = 0; i < 20000; ++i) lines.push(String(i));
      lines.push('', 'B(b int)');
      for (let i = 0; i < 20000; ++i) lines.push(String(i));
      await page.$eval('#input', (input, text) => {
        input.value = text;
        input.dispatchEvent(new Event('input'));
      }, lines.join('\n'));
      // The click and the look at the page in one task, so that no answer
      // of the worker can come between them.
      const during = await page.evaluate(`(() => {
        const oldUrls = ['download', 'download-csv'].map((id) => document.getElementById(id).href);
        document.getElementById('run').click();
        return (${shownNow.toString()})(oldUrls);
      })()`);
      if (during.oldUrls.some((url) => !url.startsWith('blob:'))) {
        fail('running', `the run before offered no downloads: ${JSON.stringify(during.oldUrls)}`);
      }
      await checkNothingShown(page, 'running', during);
      const stoppedState = await page.evaluate(`(() => {
        document.getElementById('run').click();
        return (${shownNow.toString()})([]);
      })()`);
      await checkNothingShown(page, 'stopped', stoppedState);
      const stopped = await page.$eval('#status', (s) => [s.textContent, s.hasAttribute('data-exit')]);
      if (stopped[0] !== 'Stopped.' || stopped[1]) {
        fail('stop', `after Stop the status is ${JSON.stringify(stopped)}`);
      }
    }

    // Typed text: a character of Latin-1 is its byte, one beyond it UTF-8,
    // the carriage-return sign a CR.
    const typed = 'q(R,S)\nR(n\u00e9v char(9), id int)\n\u00c1d\u00e1m,1\nZs\u0151fi,2\u240d\n\nS(id int)\n1\n';
    await page.$eval('#input', (input) => {
      input.value = '';
    });
    await page.type('#input', typed);
    const typedBytes = Buffer.concat([
      Buffer.from('q(R,S)\nR(n\u00e9v char(9), id int)\n\u00c1d\u00e1m,1\nZs', 'latin1'),
      Buffer.from('\u0151', 'utf8'),
      Buffer.from('fi,2\r\n\nS(id int)\n1\n', 'latin1'),
    ]);
    await check('typed input', typedBytes, typed);

    console.log(`${passed} of ${total} inputs gave the native program's bytes`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(
  () => {
    if (failures > 0) {
      console.log(`web page test: ${failures} failure(s)`);
      process.exit(1);
    }
    console.log('web page test: passed');
  },
  (error) => {
    console.log(`web page test: ${error.stack || error}`);
    process.exit(1);
  },
);
