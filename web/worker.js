// Runs reljoin for the page, off its main thread. Each run gets a fresh
// instance of the program (its own memory and files), as a command line
// gets a fresh process; the compiled code is shared between runs.
//
// Message in:  {input: Uint8Array}  the bytes of input.txt
// Message out: {status, stdout, stderr, output, milliseconds, csv, table, steps}
//   status  the exit status of `reljoin input.txt output.txt`; stdout,
//   stderr: every byte it wrote to them; output: the bytes of output.txt,
//   or null when there is none. When there is an output file, the program
//   runs a second time as `reljoin --csv input.txt result.csv` with
//   RELJOIN_STATS=1: csv holds that file's bytes (null when there is none),
//   table {names, rows, count} the first rows of it and the number of all,
//   and steps the text of each `stats: step` line of its standard error.

/* global createReljoin */
importScripts('reljoin.js');

// The rows of the result that the page shows; the count covers them all.
const kShownRows = 1000;
const STEP_LINE = /^reljoin: stats: (step \d+: [^\n]*)$/gm;

let compiled = null;

function compiledProgram() {
  if (compiled === null) {
    compiled = fetch('reljoin.wasm').then((response) => {
      if (!response.ok) throw new Error('reljoin.wasm: HTTP ' + response.status);
      return WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(response)
        : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    });
    // The next run tries again.
    compiled.catch(() => {
      compiled = null;
    });
  }
  return compiled;
}

// Bytes as text, one character per byte.
function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

// Collects a standard stream byte by byte: the console's texts are bytes of
// a single-byte code page, which line-wise printing would take as UTF-8.
function byteSink() {
  let bytes = new Uint8Array(4096);
  let size = 0;
  return {
    put(byte) {
      if (size === bytes.length) {
        const grown = new Uint8Array(bytes.length * 2);
        grown.set(bytes);
        bytes = grown;
      }
      bytes[size++] = byte & 0xff;
    },
    bytes() {
      return bytes.slice(0, size);
    },
  };
}

// Runs the program once on `input` with the command line `args` and the
// environment variables `env`; `file` names the output file to read back.
async function runOnce(input, args, env, file) {
  const wasm = await compiledProgram();
  const stdout = byteSink();
  const stderr = byteSink();
  const program = await createReljoin({
    noInitialRun: true,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    },
    preRun: [
      (module) => {
        module.FS.init(() => null, stdout.put, stderr.put);
        Object.assign(module.ENV, env);
      },
    ],
    print() {},
    printErr() {},
  });
  const fs = program.FS;
  fs.mkdir('/run');
  fs.chdir('/run');
  fs.writeFile('input.txt', input);
  const started = performance.now();
  const status = program.callMain(args);
  const milliseconds = performance.now() - started;
  let output = null;
  try {
    output = fs.readFile(file);
  } catch {
    output = null;
  }
  return { status, stdout: stdout.bytes(), stderr: stderr.bytes(), output, milliseconds };
}

// The header and the first `limit` records of the program's CSV (RFC 4180,
// LF line ends), and the number of records after the header. Values are
// one character per byte, as the page shows every file.
function readCsv(bytes, limit) {
  const n = bytes.length;
  let names = null;
  const rows = [];
  let count = 0;
  let i = 0;
  while (i < n) {
    // Past the shown rows, the fields are only walked through to count.
    const keep = names === null || rows.length < limit;
    const record = [];
    for (;;) {
      let value = '';
      if (bytes[i] === 0x22) {
        let start = ++i;
        for (;;) {
          const quote = bytes.indexOf(0x22, i);
          if (quote === -1) {
            if (keep) value += latin1(bytes.subarray(start, n));
            i = n;
            break;
          }
          if (keep) value += latin1(bytes.subarray(start, quote));
          if (bytes[quote + 1] === 0x22) {
            if (keep) value += '"';
            i = quote + 2;
            start = i;
            continue;
          }
          i = quote + 1;
          break;
        }
      }
      let end = i;
      while (end < n && bytes[end] !== 0x2c && bytes[end] !== 0x0a) ++end;
      if (keep) {
        value += latin1(bytes.subarray(i, end));
        record.push(value);
      }
      i = end;
      if (i < n && bytes[i] === 0x2c) {
        ++i;
        continue;
      }
      ++i;
      break;
    }
    if (names === null) {
      names = record;
    } else {
      ++count;
      if (keep) rows.push(record);
    }
  }
  return { names: names || [], rows, count };
}

async function runForPage(input) {
  const result = await runOnce(input.slice(), ['input.txt', 'output.txt'], {}, 'output.txt');
  result.csv = null;
  result.table = null;
  result.steps = [];
  if (result.output === null) return result;
  const csv = await runOnce(input, ['--csv', 'input.txt', 'result.csv'], { RELJOIN_STATS: '1' },
    'result.csv');
  if (csv.status === 0 && csv.output !== null) {
    result.csv = csv.output;
    result.table = readCsv(csv.output, kShownRows);
  }
  result.steps = Array.from(latin1(csv.stderr).matchAll(STEP_LINE), (found) => found[1]);
  return result;
}

// What the page shows of a failure.
function failureText(error) {
  return String(error && error.message ? error.message : error);
}

// Compiled while the page loads, so that the first run does not wait for
// it. A failure is told to the page at once, as a run's would be, and the
// next run tries again.
compiledProgram().catch((error) => self.postMessage({ failed: failureText(error) }));

self.onmessage = (event) => {
  runForPage(event.data.input).then(
    (result) => {
      const moved = [result.stdout.buffer, result.stderr.buffer];
      if (result.output) moved.push(result.output.buffer);
      if (result.csv) moved.push(result.csv.buffer);
      self.postMessage(result, moved);
    },
    (error) => self.postMessage({ failed: failureText(error) }),
  );
};
