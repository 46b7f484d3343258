// What the browser tests and the measurements share: a static file server for the page folder,
// the system's Chromium driven by Playwright, and the page's test hook.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { readIndexedPng } from './png.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '../..');

// The page folder, as the web build leaves it.
export const pageDir = process.env.TUNNEL_PAGE_DIR || path.join(root, 'build-web/page');
export const referenceDir = path.join(root, 'tests/data/conformance');

// Every program, in their order: the list the build writes beside its page folder, one a line.
export const programs = fs.readFileSync(path.join(pageDir, '..', 'programs.txt'), 'utf8').trim().split('\n');

const types = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves `dir` on a free port of 127.0.0.1 and remembers every path asked for. isolated: with the
// headers that make the page cross-origin isolated, where performance.now() has 5 us steps, not
// 100 us (for measurements).
const isolation = { 'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp' };
export async function serve(dir, { isolated = false } = {}) {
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
        response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream',
                                  ...(isolated ? isolation : {}) }).end(data);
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
// would only knock on refused doors. With no GPU, as on a machine or a VM without one: the
// compositor works in software, and WebGL runs on SwiftShader.
const launchOptions = () => ({
  executablePath: findChromium(),
  args: ['--headless', '--disable-gpu',
         '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
export const launch = () => chromium.launch(launchOptions());
// The same with a profile of its own in `dir`, not off the record as the contexts of launch() are.
export const launchWithProfile = (dir) => chromium.launchPersistentContext(dir, launchOptions());

// The WebGL renderer as the page is told it, in place of this Chromium's (SwiftShader, on the CPU),
// set before the page's script runs: `unmasked` from WEBGL_debug_renderer_info (null: a browser
// without that extension), and RENDERER (undefined: the browser's own, "WebKit WebGL").
export const rendererNamed = (unmasked, renderer) => `{
  const unmasked = ${JSON.stringify(unmasked)};
  const renderer = ${JSON.stringify(renderer ?? null)};
  for (const Context of [WebGLRenderingContext, WebGL2RenderingContext]) {
    const { getExtension, getParameter } = Context.prototype;
    Context.prototype.getExtension = function(name, ...rest) {
      return unmasked === null && name === 'WEBGL_debug_renderer_info' ? null : getExtension.call(this, name, ...rest);
    };
    Context.prototype.getParameter = function(parameter, ...rest) {
      if (parameter === 0x9246 && unmasked !== null) return unmasked;  // UNMASKED_RENDERER_WEBGL
      if (parameter === this.RENDERER && renderer !== null) return renderer;
      return getParameter.call(this, parameter, ...rest);
    };
  }
}`;
// A GPU's name, for the tests of the WebGL path: the canvas draws through SwiftShader all the same.
export const onAGpu = rendererNamed('ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002503) Direct3D11 vs_5_0 ps_5_0, D3D11)');

// Whether the program has reference frames (a new one may have none yet).
export const hasReference = (program) => fs.existsSync(path.join(referenceDir, `crc-${program}.txt`));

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

// The test hook's settings for the first run of every page and frame of a context, set before the
// page's script runs, so that the very first frames are caught: the CRCs of the frames to watch, a
// hold after a frame, and a WebGL canvas that keeps its picture to be read back.
export function setUp(context, { watch = [], holdAfter = 0, preserveDrawingBuffer = false } = {}) {
  return context.addInitScript((setup) => { window.tunnelTestSetup = setup; }, { watch, holdAfter, preserveDrawingBuffer });
}

// Opens the page (or `file`) on a program, with the test hook's settings.
export async function openProgram(context, url, program, setup = {}, file = '') {
  await setUp(context, setup);
  const page = await context.newPage();
  await page.goto(`${url}${file}#${program}`);
  return page;
}

// A fresh browser context for one case, on a desktop window unless told otherwise. init: a script
// run before the page's own in every frame; fakeClock: the page's timers and clocks on Playwright's
// clock, stopped before the page loads (at an hour past its start, far beyond the moment the two
// calls take) and moved only as the test moves it. The page's errors, and requests to anywhere but
// the servers `local` names (URL prefixes), fail the case.
export async function inContext(browser, local, contextOptions, body) {
  const { init, fakeClock, ...settings } = { viewport: { width: 1000, height: 800 }, ...contextOptions };
  const context = await browser.newContext(settings);
  if (init) await context.addInitScript(init);
  if (fakeClock) {
    await context.clock.install({ time: 0 });
    await context.clock.pauseAt(3600 * 1000);
  }
  const errors = [];
  const foreign = [];
  context.on('request', (request) => {
    const url = request.url();
    if (!local.some((prefix) => url.startsWith(prefix)) && !url.startsWith('data:')) foreign.push(url);
  });
  context.on('weberror', (error) => errors.push(error.error().message));
  context.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  try {
    await body(context);
    assert.deepEqual(errors, [], 'errors on the page');
    assert.deepEqual(foreign, [], 'requests beyond the local servers');
  } finally {
    await context.close();
  }
}

// How many of a canvas's RGBA pixels (the hook's `pixels`, top row first) are not the reference
// frame's colour indices through the reference palette (6-bit components widened as
// (c << 2) | (c >> 4), as the PNG holds them), opaque.
export function pixelsUnlikeReference(pixels, program, frame) {
  const png = readIndexedPng(path.join(referenceDir, `${program}-frame${String(frame).padStart(4, '0')}.png`));
  let wrong = 0;
  for (let i = 0; i < 320 * 200; i++) {
    const c = png.indices[i] * 3;
    if (pixels[i * 4] !== png.palette[c] || pixels[i * 4 + 1] !== png.palette[c + 1] ||
        pixels[i * 4 + 2] !== png.palette[c + 2] || pixels[i * 4 + 3] !== 255) wrong++;
  }
  return wrong;
}

// The picture's box and its room, and whether the picture is the largest 4:3 box the room allows.
export const box = (page) => page.evaluate(() => {
  const picture = document.getElementById('picture').getBoundingClientRect();
  const stage = document.getElementById('stage').getBoundingClientRect();
  return {
    picture: [picture.width, picture.height], stage: [stage.width, stage.height],
    rendering: getComputedStyle(document.getElementById('picture')).imageRendering,
    fullscreen: document.fullscreenElement && document.fullscreenElement.id,
    focus: document.activeElement.id,
  };
});
export const fits = ({ picture: [width, height], stage: [roomWidth, roomHeight] }) => {
  assert.ok(Math.abs(width * 3 - height * 4) <= 4, `picture ${width} x ${height} is not 4:3`);
  assert.ok(width <= roomWidth + 0.5 && height <= roomHeight + 0.5, 'the picture overflows its room');
  assert.ok(Math.abs(width - roomWidth) <= 1 || Math.abs(height - roomHeight) <= 1, 'the picture leaves room unused');
};

// The text screen a program leaves behind (in a page or an embed's frame), as it is laid out: its
// box, its letters' size, the width of a column and the height of a row of its first line, the room
// within its border, and whether its text overflows that room.
export const textScreen = (page) => page.evaluate(() => {
  const screen = document.getElementById('text');
  const style = getComputedStyle(screen);
  const line = screen.firstChild;
  const range = document.createRange();
  range.setStart(line, 0);
  range.setEnd(line, line.data.indexOf('\n'));
  const { left, top, width, height } = screen.getBoundingClientRect();
  return {
    box: [left, top, width, height],
    fontSize: parseFloat(style.fontSize),
    inner: [width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
            height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)],
    column: range.getBoundingClientRect().width / range.toString().length,
    row: parseFloat(style.lineHeight),
    overflows: screen.scrollWidth > screen.clientWidth || screen.scrollHeight > screen.clientHeight,
  };
});

// The text screen is readable and whole: letters at least 12 px, none of its text beyond its
// border; and where 80 columns of such letters fit, it is the 80 x 25 screen of the PC, 80 columns
// and 25 rows filling it within a thin border.
export const readableLetters = 12;
export function textScreenIsReadable(text, where) {
  assert.ok(text.fontSize >= readableLetters - 0.01, `${where}: letters of ${text.fontSize} px`);
  assert.ok(!text.overflows, `${where}: the text overflows the screen`);
  assert.ok(text.inner[0] >= 0.95 * text.box[2] && text.inner[1] >= 0.95 * text.box[3], `${where}: the border is thick`);
  if (text.inner[0] / 80 >= readableLetters * text.column / text.fontSize) {
    assert.ok(Math.abs(text.column * 80 - text.inner[0]) <= 1, `${where}: 80 columns of ${text.column} px in ${text.inner[0]} px`);
    assert.ok(Math.abs(text.row * 25 - text.inner[1]) <= 1, `${where}: 25 rows of ${text.row} px in ${text.inner[1]} px`);
  }
}
