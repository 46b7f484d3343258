// The page as an app: its folder within the weight goal, a manifest that Chromium would install, and
// a service worker that keeps every file of it, so that after one visit the page and the embed run
// with the network off, their frames the reference frames; a new version of the files is taken up
// whole on a later visit, or not at all.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

const files = ['embed.html', 'icon-192.png', 'icon-512.png', 'index.html', 'manifest.webmanifest', 'monitor.css', 'sw.js',
               'tunnel.js', 'tunnel.wasm'];

test('the page folder is the page, the embed, their style sheet, one script, the wasm, the manifest, its icons and the service worker, within 150 KB', () => {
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

// A copy of the page folder, to change as a new version would, with its service worker made again
// by the build's own step.
function copyOfPage() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tunnel-page-'));
  for (const file of files) fs.copyFileSync(path.join(pageDir, file), path.join(dir, file));
  return dir;
}
function newVersion(dir, change) {
  change();
  execFileSync(process.env.TUNNEL_CMAKE || 'cmake', [`-DPAGE_DIR=${dir}`, '-P', serviceWorkerScript]);
}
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
      const marked = (mark) => () => {
        const index = path.join(dir, 'index.html');
        fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', `<head>\n<meta name="version" content="${mark}">`));
      };
      newVersion(dir, marked('broken'));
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
      newVersion(dir, marked('second'));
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
