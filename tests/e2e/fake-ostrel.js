// The fake Ostrel server for browser tests: `startFakeOstrel()` runs tests/fakes/ostrel/main.js,
// reads the line with its ports and CA file, and gives `control(method, path, body)` for its
// control listener, `pem(name)` for its certificates, and `stop()`, which closes its input so
// that it ends.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const MAIN = path.join(__dirname, '..', 'fakes', 'ostrel', 'main.js');

function startFakeOstrel() {
  const child = spawn(process.execPath, [MAIN], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the fake Ostrel server exited (${code}) before it was ready`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const info = JSON.parse(line);
      resolve({
        ...info,
        authority: `127.0.0.1:${info.ostrel}`,
        async control(method, route, body) {
          const res = await fetch(`http://127.0.0.1:${info.control}${route}`, {
            method, body: body === undefined ? undefined : JSON.stringify(body),
          });
          if (!res.ok) throw new Error(`fake control ${method} ${route}: ${res.status}`);
          return res.json();
        },
        pem: (name) => fs.readFileSync(path.join(info.dir, name + '.pem')),
        async stop() {
          child.stdin.end();
          await exited;
        },
      });
    });
  });
}

module.exports = { startFakeOstrel };
