// Runs reljoin for the page, off its main thread. Each run gets a fresh
// instance of the program (its own memory and files), as a command line
// gets a fresh process; the compiled code is shared between runs.
//
// Message in:  {input: Uint8Array}  the bytes of input.txt
// Message out: {status, stdout, stderr, output, milliseconds}
//   status  the exit status; stdout, stderr: every byte the program wrote
//   to them; output: the bytes of output.txt, or null when there is none.

/* global createReljoin */
importScripts('reljoin.js');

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

async function runOnce(input) {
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
  const status = program.callMain(['input.txt', 'output.txt']);
  const milliseconds = performance.now() - started;
  let output = null;
  try {
    output = fs.readFile('output.txt');
  } catch (missing) {
    output = null;
  }
  return { status, stdout: stdout.bytes(), stderr: stderr.bytes(), output, milliseconds };
}

// Compiled while the page loads, so that the first run does not wait for
// it; a failure shows when a run needs the program.
compiledProgram().catch(() => {});

self.onmessage = (event) => {
  runOnce(event.data.input).then(
    (result) => {
      const moved = [result.stdout.buffer, result.stderr.buffer];
      if (result.output) moved.push(result.output.buffer);
      self.postMessage(result, moved);
    },
    (error) => self.postMessage({ failed: String(error && error.message ? error.message : error) }),
  );
};
