// What the browser test and the measurements share: a static file server for the page folder and
// the system's Chromium driven by Playwright.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '../..');

// The page folder, as the web build leaves it.
export const pageDir = process.env.TUNNEL_PAGE_DIR || path.join(root, 'build-web/page');
export const referenceDir = path.join(root, 'tests/data/conformance');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves `dir` on a free port of 127.0.0.1 and remembers every path asked for.
export async function serve(dir) {
  const asked = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    asked.push(name);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
      } else {
        response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' }).end(data);
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    asked,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Chromium as $CHROMIUM names it, or the first chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// Headless Chromium that stays off the network: on a closed network its background services
// would only knock on refused doors.
export function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The reference CRC-32 of every frame of a program: crcs[k] is frame k's.
export function referenceCrcs(program) {
  const crcs = [];
  for (const line of fs.readFileSync(path.join(referenceDir, `crc-${program}.txt`), 'utf8').split('\n')) {
    const [frame, crc] = line.trim().split(/\s+/);
    if (crc) crcs[Number(frame)] = crc;
  }
  return crcs;
}

// Waits in the page until the test hook's state passes `test` (a function source over `state`).
export async function waitForState(page, test, timeout = 15000) {
  await page.waitForFunction(`(state => ${test})(window.tunnelTest && window.tunnelTest.state())`, null,
                             { timeout, polling: 5 });
  return page.evaluate(() => window.tunnelTest.state());
}

// Opens the page on a program; the hook watches the given frames' CRCs and holds after a frame.
export async function openProgram(context, url, program, { watch = [], holdAfter = 0 } = {}) {
  const page = await context.newPage();
  // Set before the page's script runs, so that the very first frames are caught.
  await page.addInitScript(({ watch, holdAfter }) => {
    window.tunnelTestSetup = { watch, holdAfter };
  }, { watch, holdAfter });
  await page.goto(`${url}#${program}`);
  return page;
}
