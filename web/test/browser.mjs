// Starts Debian's chromium through playwright-core and `blockmap serve` on
// a workspace, for the browser tests and the benchmark.
import { spawn, execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

// The chromium on PATH (Debian installs /usr/bin/chromium).
export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('chromium is not installed (Debian package chromium)');
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    // The machine has no network: keep the browser from trying it.
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--disable-gpu'],
    chromiumSandbox: false,
  });
}

// Runs `blockmap serve DIR --no-open`; resolves with the printed address
// and a stop function once the server listens.
export function serve(cli, dir, extra = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(cli, ['serve', dir, '--no-open', ...extra], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`serve did not start: ${err}`)), 120000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/(http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/);
      if (m) {
        clearTimeout(timer);
        resolve({
          address: m[1], port: Number(m[2]), token: m[3], child,
          stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); }),
        });
      }
    });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`serve exited ${code}: ${err}`)); });
  });
}

export function blockmap(cli, args) {
  return execFileSync(cli, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}
