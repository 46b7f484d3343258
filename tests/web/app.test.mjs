// The page as an app: its folder within the weight goal, a manifest that Chromium would install, and
// a service worker that keeps every file of it, so that after one visit the page and the embed run
// with the network off, their frames the reference frames; a new version of the files is taken up
// whole on a later visit, or not at all, also from a server updated file by file, so that no cache
// ever holds a file of another version.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { inContext, launch, launchWithProfile, openProgram, pageDir, referenceCrcs, serve, waitForState } from './browser.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const serviceWorkerScript = path.resolve(here, '../../platforms/web/service_worker.cmake');

let server;
let browser;

before(async () => {
  server = await serve(pageDir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const files = ['embed.html', 'icon-192.png', 'icon-512.png', 'index.html', 'manifest.webmanifest', 'monitor.css', 'stills.bin',
               'sw.js', 'tunnel.js', 'tunnel.wasm'];

test('the page folder is the page, the embed, their style sheet, one script, the wasm, the stills, the manifest, its icons and the service worker, within 150 KB', () => {
  assert.deepEqual(fs.readdirSync(pageDir).sort(), files);
  const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(pageDir, file)).size, 0);
  assert.ok(bytes <= 150 * 1000, `the page folder weighs ${bytes} bytes`);
});

// The service worker's cache, once it is active: the files it holds, by name.
const cached = (page) => page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  const names = await caches.keys();
  const held = {};
  for (const name of names) {
    held[name] = (await (await caches.open(name)).keys()).map((request) => new URL(request.url).pathname.slice(1)).sort();
  }
  return held;
});

// The program runs, and its first frames are its own.
async function runsItsFrames(page, program) {
  await waitForState(page, 'state.running && state.frames >= 3');
  const reference = referenceCrcs(program);
  assert.deepEqual(await page.evaluate(() => tunnelTest.crcs()), { 1: reference[1], 2: reference[2], 3: reference[3] }, program);
}

// Off the record, as Playwright's contexts are, Chromium installs no app: this one has a profile.
test('Chromium would install the page: a manifest with its name, icons of 192 and 512 pixels, full screen and a dark theme', async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tunnel-profile-'));
  const context = await launchWithProfile(profile);
  try {
    const page = await openProgram(context, server.url, 'glowtunnel');
    await waitForState(page, 'state.running');
    const cdp = await context.newCDPSession(page);
    const { errors, data } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'tunnel');
    assert.equal(manifest.display, 'fullscreen');
    assert.match(manifest.theme_color, /^#[0-3][0-9a-f]{5}$/i, 'a dark theme colour');
    // Each icon is a PNG of the size it says.
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(pageDir, icon.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    }
    assert.deepEqual(manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512']);
    assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('after one visit, the page and the embed open and run with the network off', () =>
  inContext(browser, [server.url], {}, async (context) => {
    const page = await openProgram(context, server.url, 'glowtunnel', { watch: [1, 2, 3] });
    await runsItsFrames(page, 'glowtunnel');
    assert.deepEqual(Object.values(await cached(page)), [files.filter((file) => file !== 'sw.js')],
                     'every file of the folder but the service worker itself, in one cache');

    await context.setOffline(true);
    await page.reload();
    await runsItsFrames(page, 'glowtunnel');
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    const embed = await context.newPage();
    await embed.goto(`${server.url}embed.html#bandtunnel`);
    await runsItsFrames(embed, 'bandtunnel');
  }));

// A copy of the page folder (or of another), to change as a new version would, with its service
// worker made again by the build's own step.
function copyOfPage(from = pageDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tunnel-page-'));
  for (const file of files) fs.copyFileSync(path.join(from, file), path.join(dir, file));
  return dir;
}
function newVersion(dir, change) {
  change();
  execFileSync(process.env.TUNNEL_CMAKE || 'cmake', [`-DPAGE_DIR=${dir}`, '-P', serviceWorkerScript]);
}
// A change of a version: index.html marked with a meta element, which `version` reads back.
const marked = (dir, mark) => () => {
  const index = path.join(dir, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', `<head>\n<meta name="version" content="${mark}">`));
};
// Waits until the worker of a new version found by the page's visit has installed, and says so, or
// has been thrown away.
const newWorker = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  if (registration.waiting) return 'installed';
  const worker = registration.installing || await new Promise((resolve) =>
    registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true }));
  while (worker.state === 'installing') await new Promise((resolve) => worker.addEventListener('statechange', resolve, { once: true }));
  return worker.state;
});
const version = (page) => page.evaluate(() => document.querySelector('meta[name=version]')?.content || 'first');

test('changed files are a new version, taken up whole on a later visit, or not at all', async () => {
  const dir = copyOfPage();
  const copy = await serve(dir);
  try {
    await inContext(browser, [copy.url], {}, async (context) => {
      let page = await openProgram(context, copy.url, 'twintunnel', { watch: [1, 2, 3] });
      await runsItsFrames(page, 'twintunnel');
      const [first] = Object.keys(await cached(page));

      // A version with a file missing on the server: its service worker is thrown away, and the
      // first version stays whole, also offline.
      newVersion(dir, marked(dir, 'broken'));
      fs.renameSync(path.join(dir, 'tunnel.wasm'), path.join(dir, 'tunnel.wasm.away'));
      assert.equal(await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        const installed = new Promise((resolve) => registration.addEventListener('updatefound', () => {
          const worker = registration.installing;
          worker.addEventListener('statechange', () => {
            if (worker.state === 'installed' || worker.state === 'redundant') resolve(worker.state);
          });
        }));
        await registration.update();
        return installed;
      }), 'redundant');
      assert.deepEqual(Object.keys(await cached(page)), [first]);
      await context.setOffline(true);
      await page.reload();
      await runsItsFrames(page, 'twintunnel');
      assert.equal(await version(page), 'first');
      await context.setOffline(false);

      // The files whole again, as a new version: the next visit still runs the first and fetches
      // the new one; the visit after that, once no tab holds the first, runs the new one, and the
      // first one's cache is gone.
      fs.renameSync(path.join(dir, 'tunnel.wasm.away'), path.join(dir, 'tunnel.wasm'));
      fs.copyFileSync(path.join(pageDir, 'index.html'), path.join(dir, 'index.html'));
      newVersion(dir, marked(dir, 'second'));
      await page.reload();
      await runsItsFrames(page, 'twintunnel');
      assert.equal(await version(page), 'first');
      assert.equal(await newWorker(page), 'installed');
      await page.close();

      page = await context.newPage();
      await page.goto(`${copy.url}#twintunnel`);
      await runsItsFrames(page, 'twintunnel');
      assert.equal(await version(page), 'second');
      const now = await cached(page);
      assert.equal(Object.keys(now).length, 1, 'one version kept');
      assert.notEqual(Object.keys(now)[0], first);
      await context.setOffline(true);
      await page.reload();
      await runsItsFrames(page, 'twintunnel');
      assert.equal(await version(page), 'second');
    });
  } finally {
    await copy.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A version of the folder as its service worker names it, and each file's SHA-256, as the folder
// holds them now.
function versionOf(dir) {
  const [, name] = /var version = '(\w+)'/.exec(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8'));
  const digests = Object.fromEntries(files.filter((file) => file !== 'sw.js').map((file) =>
    [file, crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, file))).digest('hex')]));
  return { name, digests };
}

// Every cache of the page's service worker, named by its version (the last word of its name), with
// the SHA-256 of each file it holds.
const cachedDigests = (page) => page.evaluate(async () => {
  const held = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    const digests = {};
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      digests[new URL(request.url).pathname.slice(1)] = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', body)),
                                                                 (byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    held[name.split(' ').at(-1)] = digests;
  }
  return held;
});

// Every service worker that a page's visit finds, with its state as it goes (installing, then
// installed or redundant), kept in the page from before the page's own script runs.
const watchWorkers = () => {
  window.workers = [];
  navigator.serviceWorker?.getRegistration().then((registration) => {  // none in about:blank
    registration?.addEventListener('updatefound', () => {
      const worker = registration.installing;
      const found = { state: worker.state };
      workers.push(found);
      worker.addEventListener('statechange', () => { found.state = worker.state; });
    });
  });
};
const foundWorker = async (page) => {
  await page.waitForFunction(() => workers.length === 1 && workers[0].state !== 'installing', null, { timeout: 15000 });
  return page.evaluate(() => workers[0].state);
};

test('a server updated file by file, the service worker first: no cache holds a file of another version, and the visit after the update has ended fetches the new one', async () => {
  const dir = copyOfPage();
  const copy = await serve(dir);
  const staging = copyOfPage();
  try {
    await inContext(browser, [copy.url], { init: watchWorkers }, async (context) => {
      const first = versionOf(dir);
      newVersion(staging, marked(staging, 'second'));
      const second = versionOf(staging);
      assert.notEqual(second.name, first.name);
      const held = async (page, expected) => {
        const caches = await cachedDigests(page);
        assert.deepEqual(caches, Object.fromEntries(expected.map((version) => [version.name, version.digests])),
                         'each cache holds exactly the files of its version');
      };

      let page = await openProgram(context, copy.url, 'bandtunnel', { watch: [1, 2, 3] });
      await runsItsFrames(page, 'bandtunnel');
      await page.evaluate(() => navigator.serviceWorker.ready);
      await held(page, [first]);

      // The new sw.js is on the server, the other files not yet: each visit meanwhile finds the new
      // version, cannot fetch it whole and throws it away, and runs the first.
      fs.copyFileSync(path.join(staging, 'sw.js'), path.join(dir, 'sw.js'));
      for (let visit = 0; visit < 2; visit++) {
        await page.reload();
        await runsItsFrames(page, 'bandtunnel');
        assert.equal(await version(page), 'first');
        const found = await foundWorker(page);
        await held(page, [first]);
        assert.equal(found, 'redundant', 'the new version, half on the server, is not taken');
      }

      // The update has ended: the next visit fetches the new version whole, the visit after that
      // (once no tab holds the first) runs it, and the first one's cache is gone.
      for (const file of files) fs.copyFileSync(path.join(staging, file), path.join(dir, file));
      await page.reload();
      await runsItsFrames(page, 'bandtunnel');
      assert.equal(await foundWorker(page), 'installed');
      await held(page, [first, second]);
      await page.close();

      page = await context.newPage();
      await page.goto(`${copy.url}#bandtunnel`);
      await runsItsFrames(page, 'bandtunnel');
      assert.equal(await version(page), 'second');
      await held(page, [second]);
      await context.setOffline(true);
      await page.reload();
      await runsItsFrames(page, 'bandtunnel');
      assert.equal(await version(page), 'second');
    });
  } finally {
    await copy.close();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(staging, { recursive: true, force: true });
  }
});
