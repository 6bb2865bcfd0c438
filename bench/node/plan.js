'use strict';
// The join that both runners compute, read off the header lines of the
// relations' CSV files as given on the command line (query order): each
// relation joins the result so far on the names they share, or forms the
// product with it when they share none. Result columns come in reljoin's
// order: the result's, then the relation's own ones.

const fs = require('fs');
const path = require('path');

// headerOf(file): the column names on the first line of FILE.
function headerOf(file) {
  const fd = fs.openSync(file, 'r');
  try {
    const buf = Buffer.alloc(4096);
    const n = fs.readSync(fd, buf, 0, buf.length, 0);
    const text = buf.subarray(0, n).toString('latin1');
    const end = text.indexOf('\n');
    if (end < 0) throw new Error(`${file}: no header line in its first ${buf.length} bytes`);
    return text.slice(0, end).replace(/\r$/, '').split(',');
  } finally {
    fs.closeSync(fd);
  }
}

// planOf(files): [{name, file, columns, shared}], where shared are the names
// the relation has in common with the ones before it (empty for the first).
function planOf(files) {
  if (files.length === 0) throw new Error('no relations given');
  const seen = new Set();
  return files.map((file) => {
    const columns = headerOf(file);
    const shared = columns.filter((c) => seen.has(c));
    columns.forEach((c) => seen.add(c));
    return { name: path.basename(file, '.csv'), file, columns, shared };
  });
}

// elapsedUs(start): microseconds since START, a process.hrtime.bigint().
function elapsedUs(start) {
  return Number((process.hrtime.bigint() - start) / 1000n);
}

// fail(tool, err): reports ERR on stderr and ends the process with status 1.
function fail(tool, err) {
  process.stderr.write(`${tool}: ${err && err.message ? err.message : err}\n`);
  process.exit(1);
}

module.exports = { planOf, elapsedUs, fail };
