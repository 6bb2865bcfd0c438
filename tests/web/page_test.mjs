// Runs inputs through the browser page in headless Chromium and compares
// everything the page shows with what the native program gives for the
// same bytes: the exit status, the downloaded output file, the output as
// shown, the console and the warnings. Also checks that a click on a
// warning selects its line in the editor, that typed text becomes the
// bytes it stands for, and that the page asks no other host for anything.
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
function fail(what, message) {
  failures += 1;
  console.log(`FAIL ${what}: ${message}`);
}

// --- what the page should show, worked out here ------------------------

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const editorText = (bytes) => latin1(bytes).replaceAll('\r', '\u240D');

function runNative(input) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'reljoin-web-'));
  try {
    fs.writeFileSync(path.join(work, 'input.txt'), input);
    const run = spawnSync(native, ['input.txt', 'output.txt'], {
      cwd: work,
      stdio: ['ignore', 'pipe', 'pipe'],
      maxBuffer: 1 << 30,
    });
    if (run.error) throw run.error;
    const outputPath = path.join(work, 'output.txt');
    return {
      status: run.status,
      stdout: run.stdout,
      stderr: run.stderr,
      output: fs.existsSync(outputPath) ? fs.readFileSync(outputPath) : null,
    };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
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

function caseInputs() {
  const folder = path.join(root, 'tests/e2e/cases');
  const inputs = [];
  for (const name of fs.readdirSync(folder).sort()) {
    const has = (file) => fs.existsSync(path.join(folder, name, file));
    // A case with its own arguments (options among them), standard input,
    // a setup script or an earlier output file tests the command line and
    // the file system, not an input.
    if (!has('input') || has('args') || has('stdin') || has('setup.sh') || has('output.before')) {
      console.log(`skip case ${name}: needs arguments, standard input or files that a page cannot have`);
      continue;
    }
    inputs.push({ what: `case ${name}`, bytes: fs.readFileSync(path.join(folder, name, 'input')) });
  }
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
    const link = document.getElementById('download');
    let download = null;
    if (!link.hidden && link.href) {
      // One character per byte: a string crosses to the test far faster
      // than an array of numbers.
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      download = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        download += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
    }
    return {
      statusText: document.getElementById('status').textContent,
      status: Number(document.getElementById('status').dataset.exit),
      output: document.getElementById('output').textContent,
      console: document.getElementById('console').textContent,
      warnings: document.getElementById('warnings').textContent,
      download,
    };
  });
  if (shown.download !== null) shown.download = Buffer.from(shown.download, 'latin1');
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
  } catch (error) {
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
    page.on('pageerror', (error) => fail('page', `script error: ${error.message}`));
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:')) {
        fail('page', `asked another host for ${url}`);
      }
    });
    page.on('console', (message) => {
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
      { what: '20,000-row join', bytes: largeInput() },
    ];
    for (const { what, bytes } of inputs) {
      const text = await setEditorFromFile(page, what, bytes);
      if (text !== null) await check(what, bytes, text);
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
      } catch (error) {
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

    // Stop ends a long run; the next run works as before.
    {
      const lines = ['q(A,B)', 'A(a int)'];
      for (let i = 0; i < 20000; ++i) lines.push(String(i));
      lines.push('', 'B(b int)');
      for (let i = 0; i < 20000; ++i) lines.push(String(i));
      await page.$eval('#input', (input, text) => {
        input.value = text;
        input.dispatchEvent(new Event('input'));
      }, lines.join('\n'));
      await page.click('#run');
      await page.click('#run');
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
